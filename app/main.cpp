// Starts Corvala: the application, the program's fonts and message box, and the main window.
#include "composition/Composition.h"
#include "docview/CorvalaView.h"
#include "docview/IViewDocument.h"
#include "frame/MainFrame.h"
#include "frame/MessageDialog.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/MessageBox.h"

#include <QApplication>

namespace {

// The application's own commands until the application object takes them over.
class CAppCommands : public CCmdTarget {
public:
    explicit CAppCommands(QWidget* mainWindow)
    {
        OnCommand(ID_APP_EXIT, [mainWindow](unsigned) { mainWindow->close(); });
    }
};

// The empty composition the view shows until the document takes its place.
class CEmptyDocument : public IViewDocument {
public:
    CEmptyDocument() { m_composition.RenderDraft(); }
    int GetEditMode() const override { return EditComposition; }
    void SetEditMode(int) override {}
    CDib32* GetViewImage() override { return &m_composition.m_main; }
    CComposition* GetComposition() override { return &m_composition; }
    void OpenProject(const std::string&) override {}
    void ShowHelpPage(const std::string&) override {}

private:
    CComposition m_composition;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RegisterProgramFonts();
    CMessageDialog::InstallAsMessageBox();
    CMainFrame frame;
    CAppCommands commands(&frame);
    frame.SetAppCommands(&commands);
    if (!frame.LoadFrame()) {
        AfxMessageBox("Failed to create empty document.", MB_ICONERROR);
        return 1;
    }
    CEmptyDocument document;
    auto* view = new CCorvalaView;
    view->SetDocument(&document);
    view->SetMainFrame(&frame);
    frame.SetView(view, view, view);
    frame.ShowFrame();
    view->OnInitialUpdate();
    view->SetTimer(CCorvalaView::kFitTimer, 100); // once the window has its size
    return app.exec();
}
