#include "DocviewFixture.h"

#include "docview/KeyPreRouter.h"
#include "frame/IFrameView.h"
#include "frame/MainFrame.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/KeyMap.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// The view's side: records each key offered (with Ctrl and Shift as GetKeyState reads them) and answers
// with the result set for that key (0 by default).
class CFakeKeys : public IFrameView {
public:
    struct Call {
        UINT key;
        bool ctrl;
        bool shift = false;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::map<UINT, int> results;
    int HandleKey(UINT key, UINT, UINT) override
    {
        calls.push_back({key, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0});
        return results.count(key) ? results[key] : 0;
    }
};

// A focusable client that records the key presses that reach it and lets them travel on.
class CKeyRecorder : public QWidget {
public:
    std::vector<int> pressed;
    CKeyRecorder() { setFocusPolicy(Qt::StrongFocus); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            pressed.push_back(static_cast<QKeyEvent*>(e)->key());
        return QWidget::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
};

// Handles Undo and counts it, so the Ctrl+Z accelerator is live.
class CUndoTarget : public CCmdTarget {
public:
    int undos = 0;
    CUndoTarget() { OnCommand(ID_EDIT_UNDO, [this](unsigned) { ++undos; }); }
};

struct KeyPreRouterTest : DocviewFixture {
    CMainFrame frame;
    CFakeKeys keys;
    CKeyRecorder* client = new CKeyRecorder;
    CUndoTarget app;
    CKeyPreRouter router{&frame, [this](UINT key) { return frame.HandleViewKey(key); }};

    void SetUp() override
    {
        DocviewFixture::SetUp();
        frame.SetAppCommands(&app);
        ASSERT_TRUE(frame.LoadFrame());
        frame.SetView(client, &keys, nullptr);
        frame.ShowFrame();
        QApplication::setActiveWindow(&frame);
        testkit::RunEventsUntil([&] { return frame.isActiveWindow(); });
        qApp->installEventFilter(&router);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&router);
        DocviewFixture::TearDown();
    }
    // Gives the widget the focus and types the key into it.
    void Type(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w->setFocus(Qt::OtherFocusReason);
        keys.calls.clear();
        QTest::keyClick(w, key, mods);
    }
};

} // namespace

TEST_F(KeyPreRouterTest, TheFiveKeysReachTheViewFirstAndAUsedKeyGoesNoFurther)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        UINT vk;
    };
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE}, {Qt::Key_Tab, Qt::NoModifier, VK_TAB},
        // Shift+Tab comes as a key of its own: the view gets it as Tab with Shift down.
        {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
        {Qt::Key_Return, Qt::NoModifier, VK_RETURN}, {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
        {Qt::Key_Delete, Qt::NoModifier, VK_DELETE}, {Qt::Key_Z, Qt::NoModifier, 'Z'},
    };
    for (const Case& c : cases) {
        for (int result : {0, 1}) {
            keys.results = {{c.vk, result}};
            client->pressed.clear();
            Type(client, c.key, c.mods);
            // Offered exactly once, even while the ignored press travels up to the main window.
            EXPECT_EQ(keys.calls, (std::vector<CFakeKeys::Call>{{c.vk, false, c.mods.testFlag(Qt::ShiftModifier)}}))
                << c.vk << " result " << result;
            EXPECT_EQ(std::count(client->pressed.begin(), client->pressed.end(), c.key), result ? 0 : 1)
                << c.vk << " result " << result;
        }
    }
    // Other keys never reach the view's key handler.
    for (Qt::Key other : {Qt::Key_A, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Left}) {
        Type(client, other);
        EXPECT_TRUE(keys.calls.empty()) << other;
    }
}

TEST_F(KeyPreRouterTest, CtrlZIsOfferedAsZWithCtrlDownBeforeTheUndoAccelerator)
{
    keys.results = {{'Z', 1}};
    Type(client, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(keys.calls, (std::vector<CFakeKeys::Call>{{'Z', true}}));
    EXPECT_EQ(app.undos, 0);
    EXPECT_EQ(std::count(client->pressed.begin(), client->pressed.end(), Qt::Key_Z), 0);

    // Not used by the view: the accelerator runs Undo, and the view was asked once.
    keys.results.clear();
    Type(client, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(keys.calls, (std::vector<CFakeKeys::Call>{{'Z', true}}));
    EXPECT_EQ(app.undos, 1);
}

TEST_F(KeyPreRouterTest, TextFieldsAndDialogsKeepTheirOwnKeys)
{
    for (UINT vk : {VK_ESCAPE, VK_TAB, VK_RETURN, VK_DELETE, UINT('Z')})
        keys.results[vk] = 1;

    // A text field in a pane of the main window edits with Delete and takes Enter.
    auto* dock = new QDockWidget(QStringLiteral("pane"), &frame);
    auto* paneEdit = new QLineEdit(QStringLiteral("abc"), dock);
    dock->setWidget(paneEdit);
    frame.addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->show();
    bool entered = false;
    QObject::connect(paneEdit, &QLineEdit::returnPressed, [&entered] { entered = true; });
    paneEdit->setCursorPosition(0);
    Type(paneEdit, Qt::Key_Delete);
    Type(paneEdit, Qt::Key_Return);
    EXPECT_TRUE(keys.calls.empty());
    EXPECT_EQ(paneEdit->text().toStdString(), "bc");
    EXPECT_TRUE(entered);

    // A button in the same pane is part of the main window: its keys go to the view first.
    auto* paneButton = new QPushButton(QStringLiteral("b"), &frame);
    dock->setWidget(paneButton);
    Type(paneButton, Qt::Key_Delete);
    EXPECT_EQ(keys.calls.size(), 1u);

    // A modal dialog owned by the main window: neither its edit box nor its buttons lose keys.
    QDialog dialog(&frame);
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(QStringLiteral("xyz"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(edit);
    layout->addWidget(ok);
    dialog.setModal(true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    testkit::RunEventsUntil([&] { return dialog.isActiveWindow(); });
    edit->setCursorPosition(3);
    Type(edit, Qt::Key_Z, Qt::ControlModifier); // the edit box's own undo
    EXPECT_TRUE(keys.calls.empty());
    edit->setCursorPosition(0);
    Type(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text().toStdString(), "yz");
    Type(ok, Qt::Key_Escape);
    EXPECT_TRUE(keys.calls.empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A menu of the menu bar closed by Esc, opened by its Alt key or by a click: the first Esc leaves the
// menu bar's title lit for the arrows, the second leaves the menu bar, and the arrow keys are the
// view's again.
TEST_F(KeyPreRouterTest, AMenuBarMenuClosedByEscLeavesTheKeysToTheView)
{
    QMenuBar* bar = frame.menuBar();
    QAction* edit = nullptr;
    for (QAction* a : bar->actions())
        if (a->text().remove(u'&') == QStringLiteral("Edit"))
            edit = a;
    ASSERT_NE(edit, nullptr);
    // The view takes Esc when offered it, as composition editing does.
    keys.results[VK_ESCAPE] = 1;
    for (const bool byMouse : {false, true}) {
        SCOPED_TRACE(byMouse ? "opened by a click" : "opened by Alt+E");
        client->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(client->hasFocus());
        keys.calls.clear();
        if (byMouse)
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit).center());
        else
            QTest::keyClick(client, Qt::Key_E, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(bar->activeAction(), edit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(bar->activeAction(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), client);
        EXPECT_TRUE(keys.calls.empty()) << "the menu bar's Esc is its own";
        client->pressed.clear();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        EXPECT_EQ(client->pressed, std::vector<int>(3, Qt::Key_Right));
        EXPECT_EQ(bar->activeAction(), nullptr);
    }
}
