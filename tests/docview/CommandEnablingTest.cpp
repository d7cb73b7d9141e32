#include "DocviewFixture.h"

#include "composition/Composition.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cstdlib>
#include <set>

namespace {

using CommandEnablingTest = DocviewFixture;

std::string Samples()
{
    const char* folder = std::getenv("CORVALA_SAMPLES");
    return folder ? folder : "data/Samples";
}

void CollectMenu(QMenu* menu, std::map<unsigned, std::string>& ids)
{
    for (QAction* a : menu->actions()) {
        if (a->menu())
            CollectMenu(a->menu(), ids);
        else if (!a->isSeparator() && a->data().toUInt() != 0)
            ids.emplace(a->data().toUInt(), a->text().toStdString());
    }
}

} // namespace

// A command the program shows is either enabled and handled, or greyed: with a project loaded, in
// both edit modes, no enabled command of a menu or a tool bar may fall through every handler.
TEST_F(CommandEnablingTest, NoEnabledMenuOrToolBarCommandIsInert)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CMainFrame& frame = *app.GetMainFrame();
    QApplication::processEvents();
    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/rocket.jpg"));
    ASSERT_GT(doc.AddSource(Samples() + "/chelsea.png"), 0);

    std::map<unsigned, std::string> ids;
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu())
            CollectMenu(a->menu(), ids);
    for (const char* name : {"Standard", "Tools"}) {
        QToolBar* bar = frame.ToolBar(name);
        ASSERT_NE(bar, nullptr) << name;
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && a->data().toUInt() != 0)
                ids.emplace(a->data().toUInt(), a->toolTip().toStdString());
    }
    ASSERT_GT(ids.size(), 100u);

    for (int mode : {CCorvalaDoc::EditSource, CCorvalaDoc::EditComposition}) {
        doc.SetEditMode(mode);
        if (mode == CCorvalaDoc::EditComposition)
            doc.m_composition.m_nSelectedId = doc.m_workspace.GetCurrentObjectId(); // object commands apply
        ASSERT_EQ(doc.m_nEditMode, mode);
        for (const auto& [id, text] : ids) {
            CCmdUI ui(id);
            frame.Router().Update(ui);
            EXPECT_FALSE(ui.IsEnabled() && !frame.Router().Handles(id))
                << "enabled without a handler: " << id << " \"" << text << "\" in edit mode " << mode;
        }
    }
}
