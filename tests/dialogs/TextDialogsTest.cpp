#include "tests/frame/FrameFixture.h"

#include "composition/CompObject.h"
#include "controls/ColorSelect.h"
#include "controls/FontCombo.h"
#include "dialogs/ObjectInfoDlg.h"
#include "dialogs/QuickTextDlg.h"
#include "dialogs/TextInputDlg.h"
#include "platform/qt/Button.h"
#include "platform/qt/Edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs `act` on the dialog once it is up and modal, then returns DoModal's result.
template <class Dialog>
INT_PTR RunWith(Dialog& dialog, std::function<void(Dialog&)> act)
{
    QTimer::singleShot(0, &dialog, [&dialog, act] { act(dialog); });
    return dialog.DoModal();
}

// Once what the key posted has been handled, a dialog that is still open is ended with -2: the key
// did nothing, and the suite never hangs on it.
void EndUnlessEnded(CDialog& dialog)
{
    QPointer<CDialog> d(&dialog);
    QTimer::singleShot(0, &dialog, [d] {
        if (d && d->IsModal() && d->Result() != IDOK)
            d->EndDialog(-2);
    });
}

int Checked(CSkinDialog& d, int id) { return qobject_cast<CButton*>(d.GetControl(id))->GetCheck(); }

} // namespace

TEST_F(FrameFixture, QuickTextStartsWithTheDefaultsAndReadsTheChoicesBack)
{
    CQuickTextDlg dialog;
    const INT_PTR result = RunWith<CQuickTextDlg>(dialog, [](CQuickTextDlg& d) {
        EXPECT_EQ(d.GetWindowText(), "Quick Text");
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText(), "");
        EXPECT_EQ(d.ColorChooser()->m_color, 0u);
        EXPECT_EQ(Checked(d, CQuickTextDlg::kBold), 0);
        EXPECT_EQ(Checked(d, CQuickTextDlg::kItalic), 0);
        EXPECT_EQ(Checked(d, CQuickTextDlg::kOverlay), 1);
        EXPECT_EQ(Checked(d, CQuickTextDlg::kBackgroundBlend), 0);
        ASSERT_GT(d.FontCombo()->GetCount(), 0);
        // "Arial" is picked when installed (the entry beginning with it), else the first face.
        const std::string face = d.FontCombo()->GetLBText(d.FontCombo()->GetCurSel());
        EXPECT_TRUE(QString::fromStdString(face).startsWith("Arial", Qt::CaseInsensitive) ||
                    d.FontCombo()->GetCurSel() == 0)
            << face;
        auto* edit = qobject_cast<CEdit*>(d.GetControl(CQuickTextDlg::kText));
        EXPECT_EQ(edit->LineEdit()->font().pixelSize(), CQuickTextDlg::kTextFontHeight);

        edit->SetWindowText("Hello");
        qobject_cast<CButton*>(d.GetControl(CQuickTextDlg::kBold))->SetCheck(BST_CHECKED);
        qobject_cast<CButton*>(d.GetControl(CQuickTextDlg::kOverlay))->SetCheck(BST_UNCHECKED);
        qobject_cast<CButton*>(d.GetControl(CQuickTextDlg::kBackgroundBlend))->SetCheck(BST_CHECKED);
        d.ColorChooser()->SetColor(RGB(10, 20, 30));
        d.FontCombo()->SetCurSel(d.FontCombo()->GetCount() - 1);
        d.OnOK();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_strText, "Hello");
    EXPECT_EQ(dialog.m_bBold, 1);
    EXPECT_EQ(dialog.m_bItalic, 0);
    EXPECT_EQ(dialog.m_nBlendType, 1);
    EXPECT_EQ(dialog.m_color, RGB(10, 20, 30));
    EXPECT_EQ(dialog.m_strFontFace, dialog.m_logFont.lfFaceName);
    EXPECT_FALSE(dialog.m_strFontFace.empty());
}

// The edit takes a line up to the longest text a text object has: an object's text at the limit
// shows whole, and what is typed beyond it is not taken.
TEST_F(FrameFixture, QuickTextTakesALineUpToTheLongestTextObject)
{
    const std::size_t limit = CCompObject::kMaxTextLength;
    CQuickTextDlg dialog;
    dialog.m_strText = std::string(limit, 'w');
    RunWith<CQuickTextDlg>(dialog, [limit](CQuickTextDlg& d) {
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText().size(), limit);
        d.GetControl(CQuickTextDlg::kText)->SetWindowText(std::string(limit + 300, 'x'));
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText(), std::string(limit, 'x'));
        d.EndDialog(IDCANCEL);
    });
}

// A paste that goes past the limit is cut to whole characters: never half of a surrogate pair,
// never a letter without the accent that follows it, wherever the cursor stands; and never into
// what the box held: an accent typed or pasted after the last letter of a full box is refused.
TEST_F(FrameFixture, QuickTextCutsAPasteAtTheLimitToWholeCharacters)
{
    const int limit = CCompObject::kMaxTextLength;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString accent = QString::fromUtf8("\xCC\x81");       // combining acute
    auto as = [](int n) { return QString(n, 'a'); };
    const struct {
        const char* what;
        QString before; // the text before the cursor
        int after;      // letters 'z' after it
        QString pasted;
        QString kept; // what of the paste stays
    } cases[] = {
        {"emoji across the limit", as(limit - 1), 0, emoji + emoji, ""},
        {"emoji across the limit, text after the cursor", as(limit - 11), 10, "b" + emoji, "b"},
        {"emoji that fits", as(limit - 2), 0, emoji + "c", emoji},
        {"accent beyond the limit", as(limit - 2), 0, "xe" + accent, "x"},
        {"letter and accent that fit", as(limit - 2), 0, "e" + accent + "x", "e" + accent},
        {"accent after the last letter of a full box", as(limit - 1) + "e", 0, accent, ""},
        {"accent and letter after a full box's letter", as(limit - 2) + "e", 0, accent + "x", accent},
        {"accent before the text after the cursor", as(limit - 11) + "e", 10, accent + accent, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQuickTextDlg dialog;
        const INT_PTR result = RunWith<CQuickTextDlg>(dialog, [&c](CQuickTextDlg& d) {
            QLineEdit* line = qobject_cast<CEdit*>(d.GetControl(CQuickTextDlg::kText))->LineEdit();
            const int at = static_cast<int>(c.before.size());
            line->setText(c.before + QString(c.after, 'z'));
            line->setCursorPosition(at);
            QApplication::clipboard()->setText(c.pasted);
            line->paste();
            // Compared whole; shown from just before the cut.
            const QString expected = c.before + c.kept + QString(c.after, 'z');
            EXPECT_TRUE(line->text() == expected) << line->text().mid(at - 2).toStdString() << " instead of "
                                                  << expected.mid(at - 2).toStdString();
            d.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }

    // Typed, the accent is refused alike.
    CQuickTextDlg dialog;
    RunWith<CQuickTextDlg>(dialog, [&](CQuickTextDlg& d) {
        QLineEdit* line = qobject_cast<CEdit*>(d.GetControl(CQuickTextDlg::kText))->LineEdit();
        const QString full = as(limit - 1) + "e";
        line->setText(full);
        line->setFocus();
        line->end(false);
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, accent);
        QApplication::sendEvent(line, &typed);
        EXPECT_TRUE(line->text() == full) << line->text().right(3).toStdString();
        d.EndDialog(IDCANCEL);
    });
}

TEST_F(FrameFixture, QuickTextShowsTheObjectsValuesAndFallsBackToTheFirstFace)
{
    CQuickTextDlg dialog;
    dialog.m_strText = "Sale";
    dialog.m_bItalic = 1;
    dialog.m_nBlendType = 1;
    dialog.m_color = RGB(200, 0, 0);
    dialog.m_strFontFace = "No Such Face Anywhere";
    const INT_PTR result = RunWith<CQuickTextDlg>(dialog, [](CQuickTextDlg& d) {
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText(), "Sale");
        EXPECT_EQ(Checked(d, CQuickTextDlg::kItalic), 1);
        EXPECT_EQ(Checked(d, CQuickTextDlg::kBackgroundBlend), 1);
        EXPECT_EQ(Checked(d, CQuickTextDlg::kOverlay), 0);
        EXPECT_EQ(d.ColorChooser()->m_color, RGB(200, 0, 0));
        EXPECT_EQ(d.FontCombo()->GetCurSel(), 0);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_strText, "Sale");
}

TEST_F(FrameFixture, TextInputKeepsTheTemplateCaptionUnlessGivenOne)
{
    CTextInputDlg plain;
    plain.m_strText = "Preset 1";
    EXPECT_EQ(RunWith<CTextInputDlg>(plain, [](CTextInputDlg& d) {
                  EXPECT_EQ(d.GetWindowText(), "Dialog");
                  EXPECT_EQ(d.GetControl(CTextInputDlg::kEdit)->GetWindowText(), "Preset 1");
                  d.GetControl(CTextInputDlg::kEdit)->SetWindowText("Warm evening");
                  d.OnOK();
              }),
              IDOK);
    EXPECT_EQ(plain.m_strText, "Warm evening");

    CTextInputDlg named;
    named.m_strCaption = "Preset Name";
    RunWith<CTextInputDlg>(named, [](CTextInputDlg& d) {
        EXPECT_EQ(d.GetWindowText(), "Preset Name");
        d.GetControl(CTextInputDlg::kEdit)->SetWindowText("ignored");
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(named.m_strText, "");
}

// The offered text starts selected: what the user types replaces it.
TEST_F(FrameFixture, TextInputTypingReplacesTheOfferedText)
{
    CTextInputDlg dialog;
    dialog.m_strText = "new preset";
    EXPECT_EQ(RunWith<CTextInputDlg>(dialog, [](CTextInputDlg& d) {
                  QLineEdit* line = qobject_cast<CEdit*>(d.GetControl(CTextInputDlg::kEdit))->LineEdit();
                  QTest::keyClicks(line, "Warm");
                  QTest::keyClick(line, Qt::Key_Return);
                  EndUnlessEnded(d);
              }),
              IDOK);
    EXPECT_EQ(dialog.m_strText, "Warm");
}

// Enter presses the default button wherever the focus is when the dialog opens, also when it is
// in a text line or in a read-only listing.
TEST_F(FrameFixture, EnterPressesTheDefaultButton)
{
    CCompObject object;
    object.m_strName = "A";
    const struct {
        const char* name;
        std::function<std::unique_ptr<CDialog>()> make;
    } dialogs[] = {
        {"Object Info", [&object] {
             auto d = std::make_unique<CObjectInfoDlg>();
             d->m_pObject = &object;
             return std::unique_ptr<CDialog>(std::move(d));
         }},
        {"Quick Text", [] { return std::unique_ptr<CDialog>(std::make_unique<CQuickTextDlg>()); }},
        {"Text input", [] { return std::unique_ptr<CDialog>(std::make_unique<CTextInputDlg>()); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        std::unique_ptr<CDialog> dialog = d.make();
        CDialog* shown = dialog.get();
        QTimer::singleShot(0, shown, [shown] {
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : shown, Qt::Key_Return);
            EndUnlessEnded(*shown);
        });
        EXPECT_EQ(dialog->DoModal(), IDOK);
    }
}
