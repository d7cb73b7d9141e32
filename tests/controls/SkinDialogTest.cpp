#include "Recorder.h"
#include "controls/SkinButton.h"
#include "controls/SkinDialog.h"
#include "controls/SkinSlider.h"
#include "controls/SliderEdit.h"
#include "platform/qt/Static.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

constexpr unsigned kDialogId = 9001;

// A dialog of 200 x 150 dialog units: two push buttons at the bottom, a check box, a slider with
// its framed edit box, a plain edit box, a group box and a label.
const char* kTemplate = R"({
  "id": 9001, "caption": "Sample", "rect": [0, 0, 200, 150], "font": ["MS Sans Serif", 8],
  "style": ["WS_POPUP", "WS_CAPTION", "WS_SYSMENU", "DS_MODALFRAME"],
  "controls": [
    {"class": "Static", "id": -1, "text": "&Amount:", "rect": [7, 7, 40, 8]},
    {"class": "msctls_trackbar32", "id": 1001, "rect": [50, 5, 100, 15], "style": ["WS_TABSTOP"]},
    {"class": "Edit", "id": 1002, "rect": [155, 5, 30, 12], "exStyle": ["WS_EX_CLIENTEDGE"], "style": ["WS_TABSTOP"]},
    {"class": "Edit", "id": 1003, "rect": [155, 25, 30, 12]},
    {"class": "Button", "id": 1004, "text": "Keep aspect", "rect": [7, 25, 80, 10], "style": ["BS_AUTOCHECKBOX", "WS_TABSTOP"]},
    {"class": "Button", "id": 1005, "text": "Options", "rect": [5, 40, 190, 40], "style": ["BS_GROUPBOX"]},
    {"class": "Button", "id": 1, "text": "OK", "rect": [90, 130, 50, 14], "style": ["BS_DEFPUSHBUTTON", "WS_TABSTOP"]},
    {"class": "Button", "id": 2, "text": "Cancel", "rect": [145, 130, 50, 14], "style": ["WS_TABSTOP"]}
  ]
})";

void RegisterTemplates()
{
    CDialogTemplate t;
    std::string error;
    ASSERT_TRUE(CDialogTemplate::Parse(kTemplate, t, &error)) << error;
    CDialogTemplate::Register(t);
}

// Records what the dialog's handlers see.
class CSampleDialog : public CSkinDialog {
public:
    explicit CSampleDialog(QWidget* parent = nullptr) : CSkinDialog(kDialogId, parent) {}
    std::vector<Note> notes;
    int okCount = 0;

    BOOL OnInitDialog() override
    {
        CSkinDialog::OnInitDialog();
        LinkSliderToEdit(1001, 1002, 2.0, 100);
        SetSliderRange(1001, 0, 200, 100, 0);
        return TRUE;
    }
    void OnHScroll(int code, int value, CWnd* sender) override
    {
        notes.push_back({WM_HSCROLL, code, value, sender});
    }
    void OnOK() override
    {
        ++okCount;
        CSkinDialog::OnOK();
    }
};

struct DialogFixture : ::testing::Test {
    void SetUp() override { RegisterTemplates(); }

    // Shows the dialog with the focus in the slider's box; the box's line editor.
    static QLineEdit* ShowWithTheBoxFocused(CSampleDialog& dlg)
    {
        EXPECT_TRUE(dlg.Create(kDialogId, nullptr));
        dlg.show();
        QLineEdit* line = static_cast<CSliderEdit*>(dlg.GetControl(1002))->LineEdit();
        line->setFocus();
        return line;
    }
    // A key pressed and released on the widget, as the platform sends it.
    static void SendKey(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(to, &release);
    }
};

} // namespace

TEST_F(DialogFixture, TemplateControlsAreReplacedBySkinnedOnesAndFoundById)
{
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
    EXPECT_NE(qobject_cast<CSkinButton*>(dlg.GetControl(IDOK)), nullptr);
    EXPECT_NE(qobject_cast<CSkinButton*>(dlg.GetControl(1004)), nullptr);
    EXPECT_NE(qobject_cast<CSkinSlider*>(dlg.GetControl(1001)), nullptr);
    EXPECT_NE(qobject_cast<CSliderEdit*>(dlg.GetControl(1002)), nullptr);
    // An edit box without a client edge and a group box stay standard.
    EXPECT_EQ(dlg.FindSkinnedControl(1003), nullptr);
    EXPECT_NE(dlg.GetControl(1003), nullptr);
    EXPECT_EQ(dlg.FindSkinnedControl(1005), nullptr);
    EXPECT_EQ(dlg.GetSliderPos(1003), -1);
    EXPECT_EQ(dlg.GetControlSize(4242), CSize(100, 100));
    // Asking for a control the template lacks is reported, not passed over.
    static QString warned;
    warned.clear();
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warned = text; });
    EXPECT_EQ(dlg.GetControl(4242), nullptr);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warned.contains("no control 4242")) << warned.toStdString();
    EXPECT_EQ(dlg.GetDlgItem(1001), dlg.GetControl(1001)); // one window per id

    // The check box keeps its click logic; the parent still hears BN_CLICKED.
    auto* check = static_cast<CSkinButton*>(dlg.GetControl(1004));
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(check->GetCheck(), 1);
    check->SetCheck(BST_INDETERMINATE);
    EXPECT_EQ(check->GetCheck(), 1);

    // The buttons near the bottom form the bottom row; the others moved below the title band.
    auto* ok = static_cast<CSkinButton*>(dlg.GetControl(IDOK));
    EXPECT_TRUE(ok->m_bottomRow);
    EXPECT_FALSE(check->m_bottomRow);
    const CRect okRect = ok->GetRectInParent();
    EXPECT_EQ(okRect.top, dlg.height() - okRect.Height() / 2 - 19);
    const CRect want = dlg.MapDialogRect(CRect(7, 25, 87, 35));
    EXPECT_EQ(check->GetRectInParent().top, want.top + 30);

    // Enter presses the default button.
    QTest::keyClick(dlg.GetControl(1003), Qt::Key_Return);
    EXPECT_EQ(dlg.okCount, 1);

    // Text and visibility by id reach skinned and plain controls alike.
    for (int id : {1002, 1003}) {
        SCOPED_TRACE(id);
        dlg.SetControlText(id, "42");
        EXPECT_EQ(dlg.GetControl(id)->GetWindowText(), "42");
        dlg.ShowControl(id, SW_HIDE);
        EXPECT_TRUE(dlg.GetControl(id)->isHidden());
        dlg.ShowControl(id, SW_SHOW);
        EXPECT_FALSE(dlg.GetControl(id)->isHidden());
    }
    dlg.DestroyWindow();
}

TEST_F(DialogFixture, SliderAndEditAreLinkedBothWays)
{
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
    auto* edit = static_cast<CSliderEdit*>(dlg.GetControl(1002));
    EXPECT_EQ(edit->GetWindowText(), "0"); // (position 100 - offset 100) x scale 2

    // A typed value v moves the slider to v x scale + offset; the slider shows
    // (position - offset) x scale.
    edit->LineEdit()->clear();
    QTest::keyClicks(edit->LineEdit(), "-12");
    EXPECT_EQ(dlg.GetSliderPos(1001), 76);
    QTest::keyClick(edit->LineEdit(), Qt::Key_Backspace);
    QTest::keyClick(edit->LineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(dlg.GetSliderPos(1001), 100); // "" is 0: the offset
    QCoreApplication::processEvents();
    ASSERT_FALSE(dlg.notes.empty());
    EXPECT_EQ(dlg.notes.back().code, SB_ENDSCROLL);
    EXPECT_EQ(dlg.GetControlIdFromHandle(dlg.notes.back().sender), 1001);

    dlg.SetSliderPos(1001, 150);
    EXPECT_EQ(edit->GetWindowText(), "100");

    // A wheel step forwarded to the box moves the slider, though the pointer is not over it.
    const CRect er = edit->GetWindowRect();
    EXPECT_EQ(dlg.ForwardWheelToEdit(1002, 0, 120, CPoint(er.left + 2, er.top + 2)), 1);
    EXPECT_EQ(dlg.GetSliderPos(1001), 149);
    EXPECT_EQ(dlg.ForwardWheelToEdit(1002, 0, 120, CPoint(er.right + 50, er.top)), 0);
    EXPECT_EQ(dlg.GetSliderPos(1001), 149);
    dlg.DestroyWindow();
}

// Every character message reaches the slider: a paste with Ctrl+V and a cut with Ctrl+X too, as
// X11 sends them (the control character as the text) and without a text. Enter and the focus
// leaving keep the box as typed, beyond the slider's range too.
TEST_F(DialogFixture, PastedAndCutNumbersMoveTheSliderAndTheTextStaysAsTyped)
{
    CSampleDialog dlg;
    QLineEdit* line = ShowWithTheBoxFocused(dlg);
    auto* edit = static_cast<CSliderEdit*>(dlg.GetControl(1002));
    auto ctrl = [line](Qt::Key key, const QString& text) { SendKey(line, key, Qt::ControlModifier, text); };
    const struct {
        const char* what;
        Qt::Key key;
        QString text;
        const char* clipboard;
        const char* shown;
        int position; // typed value x 2 + 100
    } cases[] = {
        {"paste with its control character", Qt::Key_V, QString(QChar(0x16)), "30", "30", 160},
        {"cut with its control character", Qt::Key_X, QString(QChar(0x18)), "", "", 100},
        {"paste without a text", Qt::Key_V, QString(), "-20", "-20", 60},
        {"cut without a text", Qt::Key_X, QString(), "", "", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.clipboard)
            QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        line->selectAll();
        ctrl(c.key, c.text);
        EXPECT_EQ(edit->GetWindowText(), c.shown);
        EXPECT_EQ(dlg.GetSliderPos(1001), c.position);
    }

    // Past the range: the slider stops at its end, the box keeps what was typed.
    QTest::keyClicks(line, "75");
    EXPECT_EQ(dlg.GetSliderPos(1001), 200);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(edit->GetWindowText(), "75");
    line->home(false);
    QTest::keyClicks(line, "-");
    EXPECT_EQ(dlg.GetSliderPos(1001), 0);
    dlg.GetControl(IDCANCEL)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(line->hasFocus());
    EXPECT_EQ(edit->GetWindowText(), "-75");
    EXPECT_EQ(dlg.GetSliderPos(1001), 0);
    dlg.DestroyWindow();
}

// Only character messages move the slider at once: typed characters and Backspace do; Delete
// does not, though X11 gives it the text U+007F, on the main block or the keypad, and neither do
// the keys that carry no text. Each key is pressed at the start of "25" (slider at 150).
TEST_F(DialogFixture, OnlyCharacterKeysMoveTheSlider)
{
    CSampleDialog dlg;
    QLineEdit* line = ShowWithTheBoxFocused(dlg);
    auto* edit = static_cast<CSliderEdit*>(dlg.GetControl(1002));
    const QString del(QChar(0x7F));
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int cursor;
        const char* shown;
        int position; // 150 when the slider stays, else typed value x 2 + 100
    } cases[] = {
        {"Delete", Qt::Key_Delete, Qt::NoModifier, del, 0, "5", 150},
        {"Delete on the keypad", Qt::Key_Delete, Qt::KeypadModifier, del, 0, "5", 150},
        {"Delete without a text", Qt::Key_Delete, Qt::NoModifier, QString(), 0, "5", 150},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QString(QChar(0x08)), 1, "5", 110},
        {"a digit", Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), 0, "125", 200},
        {"a digit on the keypad", Qt::Key_3, Qt::KeypadModifier, QStringLiteral("3"), 2, "253", 200},
        {"a minus", Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"), 0, "-25", 50},
        {"the right arrow", Qt::Key_Right, Qt::NoModifier, QString(), 0, "25", 150},
        {"End", Qt::Key_End, Qt::NoModifier, QString(), 0, "25", 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dlg.SetSliderPos(1001, 150);
        dlg.SetControlText(1002, "25");
        ASSERT_EQ(dlg.GetSliderPos(1001), 150);
        line->setCursorPosition(c.cursor);
        SendKey(line, c.key, c.modifiers, c.text);
        EXPECT_EQ(edit->GetWindowText(), c.shown);
        EXPECT_EQ(dlg.GetSliderPos(1001), c.position);
    }
    dlg.DestroyWindow();
}

TEST_F(DialogFixture, CloseBoxCancelsAModalDialog)
{
    CSampleDialog dlg;
    QTimer::singleShot(0, &dlg, [&dlg] {
        const CPoint c = dlg.CloseBoxRect().CenterPoint();
        QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, c.y));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.IsCreated());
}

TEST_F(DialogFixture, CloseBoxDestroysAModelessDialogMarkedSo)
{
    CSampleDialog dlg;
    dlg.m_modeless = TRUE;
    ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
    const CPoint c = dlg.CloseBoxRect().CenterPoint();
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, c.y));
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(dlg.Result(), IDCANCEL);
}

TEST_F(DialogFixture, FramePaintsTheLookWithoutADisplay)
{
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
    const QImage img = dlg.grab().toImage();
    const int w = img.width(), h = img.height();
    EXPECT_EQ(img.pixel(0, 0), Rgb(0x000000));            // window outline
    EXPECT_EQ(img.pixel(4, 10), Rgb(0x645550));           // title band, not highlighted
    EXPECT_EQ(img.pixel(4, 20), Rgb(0x493B35));           // first line of the strip gradient
    EXPECT_EQ(img.pixel(8, 33), Rgb(0x000000));           // content panel edge
    EXPECT_EQ(img.pixel(9, 33), Rgb(0x69615C));           // its middle border
    EXPECT_EQ(img.pixel(10, 33), Rgb(0x887E78));          // its inner border
    EXPECT_EQ(img.pixel(8, 30), Rgb(0x645550));           // rounded corner: left unpainted
    EXPECT_EQ(img.pixel(w / 2, h - 44), Rgb(0x968984));   // content panel
    EXPECT_EQ(img.pixel(3, h - 3), Rgb(0x645550));        // bottom band
    // The close box cross (two pixels wide) in its normal colour.
    const CPoint c = dlg.CloseBoxRect().CenterPoint();
    EXPECT_EQ(img.pixel(c.x - 4, c.y - 3), Rgb(0xE2DCD9));
    EXPECT_EQ(img.pixel(c.x - 3, c.y - 3), Rgb(0xE2DCD9));

    // A push button in the bottom row: dark band around a face with its borders.
    auto* cancel = static_cast<CSkinButton*>(dlg.GetControl(IDCANCEL));
    const QImage b = cancel->grab().toImage();
    EXPECT_EQ(b.pixel(b.width() / 2, 1), Rgb(0x645550));
    EXPECT_EQ(b.pixel(b.width() / 2, 3), Rgb(0x201F1E));
    EXPECT_EQ(b.pixel(1, b.height() / 2), Rgb(0xB0A39F));
    dlg.DestroyWindow();
}

namespace {

// A skinned push button that notes the caption of its last paint.
class CCaptionProbe : public CSkinButton {
public:
    using CSkinButton::CSkinButton;
    std::string painted;
    int paints = 0;

protected:
    void DrawButtonText(CDC& dc, const std::string& text, CRect rect, bool pressed, bool disabled) override
    {
        painted = text;
        ++paints;
        CSkinButton::DrawButtonText(dc, text, rect, pressed, disabled);
    }
};

} // namespace

// A caption wider than its push button is centred on the button and cut by its edges alike on
// both sides: the button shows the middle of what a button wide enough for it shows.
TEST(SkinButton, ACaptionWiderThanTheButtonShowsItsMiddle)
{
    CRecorder parent;
    const std::string caption = "Editing Knock-Out Mask";
    auto* narrow = new CSkinButton(&parent);
    narrow->Create("Button", caption, WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 24), &parent, 1005);
    auto* wide = new CSkinButton(&parent);
    wide->Create("Button", caption, WS_CHILD | WS_VISIBLE, CRect(0, 30, 400, 54), &parent, 1006);
    const QImage n = narrow->grab().toImage(), w = wide->grab().toImage();
    // The rows of a column that the text darkens.
    const auto ink = [](const QImage& image, int x) {
        std::string rows;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            rows += std::max({c.red(), c.green(), c.blue()}) < 90 ? '#' : '.';
        }
        return rows;
    };
    // Inside the face's two border columns.
    const int first = 2, last = n.width() - 3;
    ASSERT_NE(ink(n, first).find('#'), std::string::npos) << "the text is cut at the left edge";
    ASSERT_NE(ink(n, last).find('#'), std::string::npos) << "the text is cut at the right edge";
    int matches = 0;
    for (int shift = (w.width() - n.width()) / 2 - 2; shift <= (w.width() - n.width()) / 2 + 2; ++shift) {
        bool same = true;
        for (int x = first; x <= last && same; ++x)
            same = ink(n, x) == ink(w, x + shift);
        matches += same;
    }
    EXPECT_EQ(matches, 1);
}

// The Shift caption shows while Shift is held with the pointer over the button, and goes with the
// key, wherever the key goes and without a mouse move; also after a Shift+click.
TEST(SkinButton, ShiftCaptionFollowsTheKeyWhileThePointerIsOver)
{
    CRecorder parent;
    auto* elsewhere = new CWnd(&parent);
    elsewhere->setGeometry(200, 10, 50, 30);
    auto* button = new CCaptionProbe(&parent);
    button->Create("Button", "Feather", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 90, 40), &parent, 1016);
    button->m_altCaption = "Blur";
    testkit::RunEventsUntil([&] { return button->paints > 0; });
    auto painted = [&] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        return button->painted;
    };
    const QPoint centre = button->rect().center();
    QTest::mouseMove(button, centre);
    EXPECT_EQ(painted(), "Feather");

    QTest::keyPress(elsewhere, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(painted(), "Blur");
    QTest::keyRelease(elsewhere, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(painted(), "Feather");

    // Shift+click: the click runs, the caption stays while Shift does, and goes when it goes.
    QTest::keyPress(elsewhere, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::mouseClick(button, Qt::LeftButton, Qt::ShiftModifier, centre);
    ASSERT_EQ(parent.Take(), (std::vector<Note>{{WM_COMMAND, BN_CLICKED, 1016, button}}));
    EXPECT_EQ(painted(), "Blur");
    QTest::keyRelease(button, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(painted(), "Feather");

    // Away from the button Shift changes nothing.
    QTest::mouseMove(elsewhere, QPoint(5, 5));
    QTest::keyPress(elsewhere, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(painted(), "Feather");
    QTest::keyRelease(elsewhere, Qt::Key_Shift, Qt::NoModifier);
}

// A disabled button that has the focus hands it to the next tab stop. One that does not have it
// leaves the focus where it is: a button disabled while the user types elsewhere (as the panes do
// when the selection changes) must not take the keys away.
TEST_F(DialogFixture, DisablingAButtonMovesTheFocusOnlyWhenItHadIt)
{
    CSampleDialog dlg;
    ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    auto* ok = static_cast<CSkinButton*>(dlg.GetControl(IDOK));
    auto* cancel = static_cast<CSkinButton*>(dlg.GetControl(IDCANCEL));
    CWnd* edit = dlg.GetControl(1003);
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    ok->setEnabled(false);
    EXPECT_TRUE(edit->hasFocus());

    ok->setEnabled(true);
    ok->setFocus();
    ASSERT_TRUE(ok->hasFocus());
    ok->setEnabled(false);
    EXPECT_TRUE(cancel->hasFocus());
    dlg.DestroyWindow();
}
