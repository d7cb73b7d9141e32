/*
 * These tests check how the message dialog splits its text, which buttons it shows, how clicks and
 * keys end it, and how it grows with its text. Since a modal call returns only when the box ends,
 * the action on the box is put on a timer first and runs inside the modal loop. Most of the work
 * goes through RunWith, which returns the id the box ended with. The last two tests install the
 * dialog as the program's message box, reach it through AfxMessageBox, and clear the handler again
 * at the end.
 */
#include "controls/SkinButton.h"
#include "dialogs/MessageDialog.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Static.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// Runs the dialog modally and acts on it once it is up; returns the result.
int RunWith(CMessageDialog& dlg, std::function<void(CMessageDialog&)> act)
{
    // Armed before DoModal, which blocks until the box ends. The action therefore has to end the
    // box itself, or the call would not return.
    QTimer::singleShot(0, &dlg, [&dlg, act] { act(dlg); });
    return int(dlg.DoModal());
}

// A button as the user meets it: its caption, with the & that marks its letter, and the id it
// answers with. The defaulted comparison lets whole button rows be compared at once.
struct Shown {
    std::string text;
    int id;
    bool operator==(const Shown&) const = default;
};

// The visible buttons, left to right.
std::vector<Shown> VisibleButtons(CMessageDialog& dlg)
{
    // The x position is kept beside each button because the order of the child windows need not be
    // their order on the screen.
    std::vector<std::pair<int, Shown>> found;
    for (CWnd* c : dlg.GetChildWindows())
        if (c->GetClassName() == "Button" && c->isVisible())
            found.push_back({c->x(), {c->GetWindowText(), c->GetDlgCtrlID()}});
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Shown> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

} // namespace

TEST(MessageDialog, SplitsHeadingAndBodyAtTheFirstLineBreak)
{
    struct Case {
        const char* text;
        const char* heading;
        const char* body;
    };
    // Without a break, or with one at the very start, there is no heading to take, so the caption
    // becomes the heading and the text stays whole, its leading break included. Only the first
    // break splits: "One\nTwo\nThree" keeps "Two\nThree" as its body.
    const Case cases[] = {
        {"Error opening file\nThis isn't Corvala Project file", "Error opening file", "This isn't Corvala Project file"},
        {"No line break", "Corvala 3D", "No line break"},
        {"\nLeading break", "Corvala 3D", "\nLeading break"},
        {"One\nTwo\nThree", "One", "Two\nThree"},
    };
    for (const Case& c : cases) {
        std::string heading, body;
        CMessageDialog::SplitText(c.text, "Corvala 3D", heading, body);
        EXPECT_EQ(heading, c.heading);
        EXPECT_EQ(body, c.body);
    }
}

TEST(MessageDialog, ButtonSetsAndTheirResults)
{
    QWidget parent;
    struct Case {
        UINT type;
        std::vector<Shown> buttons;
    };
    // Buttons are listed from left to right as shown, which is not the order in the type's name:
    // MB_ABORTRETRYIGNORE starts with Retry. The number 7 names no button set and gets the single
    // OK.
    const Case cases[] = {
        {MB_OK, {{"OK", IDOK}}},
        {MB_OKCANCEL, {{"&Cancel", IDCANCEL}, {"&Ok", IDOK}}},
        {MB_ABORTRETRYIGNORE, {{"&Retry", IDRETRY}, {"&Abort", IDABORT}, {"&Ignore", IDIGNORE}}},
        {MB_YESNOCANCEL, {{"&Cancel", IDCANCEL}, {"&No", IDNO}, {"&Yes", IDYES}}},
        {MB_YESNO, {{"&No", IDNO}, {"&Yes", IDYES}}},
        {MB_RETRYCANCEL, {{"&Cancel", IDCANCEL}, {"&Retry", IDRETRY}}},
        {7, {{"OK", IDOK}}},
    };
    for (const Case& c : cases) {
        // Pressing a button ends the box, so each button of a set needs a dialog of its own;
        // MB_YESNOCANCEL takes three runs.
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            // The icon flag shares the number with the button set. It must not disturb the choice
            // of buttons, and Sound gives back just that part.
            CMessageDialog dlg(&parent, "Heading\nBody", "", c.type | MB_ICONWARNING, 0);
            std::vector<Shown> seen;
            const int result = RunWith(dlg, [&](CMessageDialog& d) {
                seen = VisibleButtons(d);
                if (auto* b = i < seen.size() ? qobject_cast<CSkinButton*>(d.GetDlgItem(seen[i].id)) : nullptr)
                    b->Click();
            });
            EXPECT_EQ(seen, c.buttons) << "type " << c.type;
            EXPECT_EQ(result, c.buttons[i].id) << "type " << c.type;
            EXPECT_EQ(dlg.Sound(), int(MB_ICONWARNING));
        }
    }
}

TEST(MessageDialog, KeysEndItWithTheDialogManagersIds)
{
    QWidget parent;
    // Esc answers IDCANCEL even though this set has no Cancel button.
    CMessageDialog esc(&parent, "Delete object?", "", MB_YESNO, 0);
    EXPECT_EQ(RunWith(esc, [](CMessageDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }), IDCANCEL);
    CMessageDialog enter(&parent, "Delete object?", "", MB_YESNO, 0);
    // The key goes to the dialog itself here, and Enter takes the default button, Yes.
    EXPECT_EQ(RunWith(enter, [](CMessageDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }), IDYES);
    EXPECT_EQ(esc.Caption(), "Corvala 3D");

    // The highlighted (focused) button is the one Enter chooses: first the default, "&Yes";
    // after Tab moves the highlight, the button it moved to.
    CMessageDialog yes(&parent, "Save changes?", "", MB_YESNOCANCEL, 0);
    // 0 stands for no focused control, so a missing focus fails the check on the id below.
    int focused = 0;
    EXPECT_EQ(RunWith(yes,
                      [&](CMessageDialog& d) {
                          auto* now = qobject_cast<CWnd*>(d.focusWidget());
                          focused = now ? now->GetDlgCtrlID() : 0;
                          // Sent to the focused button and not to the dialog, as a real key press
                          // would be.
                          QTest::keyClick(d.focusWidget(), Qt::Key_Return);
                      }),
              IDYES);
    EXPECT_EQ(focused, IDYES);
    CMessageDialog tabbed(&parent, "Save changes?", "", MB_YESNOCANCEL, 0);
    int highlighted = 0;
    const int chosen = RunWith(tabbed, [&](CMessageDialog& d) {
        QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
        auto* now = qobject_cast<CWnd*>(d.focusWidget());
        // Noted before Enter is sent, to be compared with the result. The test does not fix which
        // button Tab reaches, only that it has left Yes and that Enter chooses the one reached.
        highlighted = now ? now->GetDlgCtrlID() : 0;
        QTest::keyClick(d.focusWidget(), Qt::Key_Return);
    });
    EXPECT_NE(highlighted, IDYES);
    EXPECT_EQ(chosen, highlighted);
    // The caption argument is the same as for the boxes above; what differs is the missing parent.
    CMessageDialog noParent(nullptr, "Text", "", MB_OK, 0);
    EXPECT_EQ(noParent.Caption(), "");
}

// A letter answers the box as its button's marked letter does ("&No": N), in either case and with
// Alt, at the focused button; Ctrl with it, or a letter no shown button marks, leaves the box open
// (the Esc that follows then ends it with IDCANCEL).
TEST(MessageDialog, AButtonsMarkedLetterPressesIt)
{
    struct Case {
        UINT type;
        char key;
        Qt::KeyboardModifiers modifiers;
        int result;
        bool textless = false; // Alt with a letter may come with no text, only the key
    };
    const Case cases[] = {
        {MB_YESNOCANCEL, 'n', Qt::NoModifier, IDNO},
        {MB_YESNOCANCEL, 'y', Qt::NoModifier, IDYES},
        {MB_YESNOCANCEL, 'N', Qt::ShiftModifier, IDNO},
        {MB_YESNOCANCEL, 'c', Qt::NoModifier, IDCANCEL},
        {MB_YESNO, 'n', Qt::NoModifier, IDNO},
        {MB_YESNO, 'n', Qt::ControlModifier, IDCANCEL},
        {MB_YESNO, 'n', Qt::AltModifier, IDNO},
        {MB_YESNOCANCEL, 'Y', Qt::AltModifier | Qt::ShiftModifier, IDYES},
        {MB_YESNO, 'x', Qt::AltModifier, IDCANCEL},
        {MB_YESNO, 'n', Qt::AltModifier, IDNO, true},
        {MB_ABORTRETRYIGNORE, 'r', Qt::AltModifier, IDRETRY, true},
        {MB_YESNO, 'x', Qt::NoModifier, IDCANCEL},
        {MB_ABORTRETRYIGNORE, 'i', Qt::NoModifier, IDIGNORE},
        {MB_ABORTRETRYIGNORE, 'r', Qt::NoModifier, IDRETRY},
        {MB_OKCANCEL, 'o', Qt::NoModifier, IDOK},
        {MB_OK, 'c', Qt::NoModifier, IDCANCEL}, // no Cancel button shows
    };
    QWidget parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " '" + c.key + "' " + std::to_string(int(c.modifiers)));
        CMessageDialog dlg(&parent, "Save changes to beach.cvl?", "", c.type, 0);
        EXPECT_EQ(RunWith(dlg,
                          [&c](CMessageDialog& d) {
                              if (c.textless) {
                                  // Counts on from Key_A, so 'n' gives Key_A + 13, which is Key_N.
                                  // This holds for small letters only, and the textless rows use
                                  // just those.
                                  const int key = Qt::Key_A + (c.key - 'a');
                                  // The event carries no text, so the dialog has to recognise the
                                  // letter by its key code.
                                  QKeyEvent press(QEvent::KeyPress, key, c.modifiers, QString());
                                  QKeyEvent release(QEvent::KeyRelease, key, c.modifiers, QString());
                                  QApplication::sendEvent(d.focusWidget(), &press);
                                  QApplication::sendEvent(d.focusWidget(), &release);
                              } else {
                                  QTest::keyClick(d.focusWidget(), c.key, c.modifiers);
                              }
                              // Ends a box the letter left open; a box already ended never runs it.
                              QTimer::singleShot(0, &d, [&d] { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); });
                          }),
                  c.result);
    }
}

TEST(MessageDialog, TextIsPlainAndTheBoxGrowsToShowIt)
{
    QWidget parent;
    // The name holds tags, which would vanish if the text were taken as rich text, and a long run
    // without blanks, which is hard to wrap.
    const std::string name = "/home/user/pictures/<b>holiday</b>/a-very-long-folder-name-without-blanks/and/more/IMG_0001.jpg";
    std::string longBody = "Could not read " + name + ".";
    for (int i = 0; i < 8; ++i)
        longBody += " The file may be damaged or in a format the program does not read.";
    // A box with one short line gives the height that the long one must exceed.
    CMessageDialog small(&parent, "Error\nShort", "", MB_OK, 0);
    int smallHeight = 0;
    RunWith(small, [&](CMessageDialog& d) {
        smallHeight = d.height();
        d.EndDialog(IDOK);
    });
    CMessageDialog big(&parent, "Error reading <i>file</i>\n" + longBody, "", MB_OK, 0);
    RunWith(big, [&](CMessageDialog& d) {
        auto* body = qobject_cast<CStatic*>(d.GetDlgItem(CMessageDialog::kBody));
        auto* heading = qobject_cast<CStatic*>(d.GetDlgItem(CMessageDialog::kHeading));
        ASSERT_TRUE(body && heading);
        // Plain format is what keeps <i> and <b> on the screen as typed characters.
        EXPECT_EQ(heading->Label()->textFormat(), Qt::PlainText);
        EXPECT_EQ(d.Heading(), "Error reading <i>file</i>");
        EXPECT_EQ(d.Body(), longBody);
        EXPECT_GT(d.height(), smallHeight);
        // The whole text fits its control, and the buttons stay below it.
        EXPECT_GE(body->height(), body->Label()->heightForWidth(body->width()));
        EXPECT_GE(d.GetDlgItem(IDOK)->y(), body->y() + body->height());
        d.EndDialog(IDOK);
    });
}

TEST(MessageDialog, MessageBoxesOfTheProgramGoThroughIt)
{
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    CMessageDialog::InstallAsMessageBox();
    std::string heading;
    // The box is made inside AfxMessageBox, so the test has no pointer to it and must look it up:
    // first as the active modal widget, else among the visible top-level windows.
    QTimer::singleShot(0, [&heading] {
        auto* dlg = qobject_cast<CMessageDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<CMessageDialog*>(w); m && m->isVisible())
                    dlg = m;
        ASSERT_NE(dlg, nullptr);
        heading = dlg->Heading();
        // The command ends the box as a press on No would, and its id becomes the result of
        // AfxMessageBox.
        dlg->OnCommand(IDNO, BN_CLICKED, nullptr);
    });
    EXPECT_EQ(AfxMessageBox("Remove object\nRemove the selected object?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(heading, "Remove object");
    // The handler is set for the whole program and would outlast this test, so it is cleared.
    SetMessageBoxHandler({});
}

// A message that ends long work under the wait cursor shows the normal pointer over its buttons;
// once it is answered the wait cursor is back for the rest of the work.
TEST(MessageDialog, AMessageShowsTheNormalPointerAlsoUnderTheWaitCursor)
{
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    CMessageDialog::InstallAsMessageBox();
    // Once the box is up: the pointer over it is noted and OK pressed.
    std::vector<Qt::CursorShape> shown;
    // A repeating timer, because two boxes have to be answered one after the other.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<CMessageDialog*>(w); m && m->isVisible() && m->IsModal()) {
                // No override cursor means that the ordinary pointer shows, so it is noted as an
                // arrow.
                const QCursor* pointer = QGuiApplication::overrideCursor();
                shown.push_back(pointer ? pointer->shape() : Qt::ArrowCursor);
                m->OnCommand(IDOK, BN_CLICKED, nullptr);
            }
    });
    answer.start(5);
    AfxMessageBox("Note\nWithout long work.", MB_OK);
    // The first box must leave no override cursor of its own behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QApplication::setActiveWindow(&window);
    // Plays the part of long work that is still running when the message appears.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    AfxMessageBox("Operation was Stopped\nThe rendering was interrupted by user.", MB_OK);
    // The wait cursor has to be in force again once the box is answered; the pointer is null when
    // no override is set, so this is checked before it is used.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Takes back the wait cursor the test itself set, since Qt keeps override cursors on a stack.
    QGuiApplication::restoreOverrideCursor();
    // Two entries, one for each box: both showed the arrow, and neither was answered twice.
    EXPECT_EQ(shown, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
    SetMessageBoxHandler({});
}
