// Starts Corvala: the application, the program's fonts and message box, and the main window.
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
    frame.ShowFrame();
    return app.exec();
}
