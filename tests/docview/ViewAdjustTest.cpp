/*
 * Tests the colour adjustment commands end to end: they run through the main frame's command
 * router, open real modal dialogs and are judged by the pixels, stored values, undo count and
 * modified flag they leave. SetUp builds a document with one selected object. Run queues the work
 * to do inside a dialog and then executes the command, which blocks until that work closes the
 * dialog. Object and backdrop commands are tested in composition editing, the temporary ones in
 * source editing, where they change the source image itself and keep its former colours.
 */
#include "DocviewFixture.h"
#include "platform/base/CommandIds.h"

#include "composition/Composition.h"
#include "composition/UndoList.h"
#include "controls/LevelsSlider.h"
#include "controls/SkinTabCtrl.h"
#include "platform/qt/Button.h"
#include "platform/qt/Edit.h"
#include "dialogs/BrightnessContrastDlg.h"
#include "dialogs/HueSatDlg.h"
#include "dialogs/LevelsDlg.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "masking/SourceWorkspace.h"
#include "imaging/GrayBuffer.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// Copies the pixels out, width * height * 4 bytes, so a snapshot stays as it is while the program
// goes on drawing into the same image. An invalid image gives an empty vector.
std::vector<std::uint8_t> Bytes(const CDib32& dib)
{
    if (!dib.IsValid())
        return {};
    return {dib.GetBits(), dib.GetBits() + static_cast<std::size_t>(dib.GetWidth()) * dib.GetHeight() * 4};
}

// The whole program with a graded backdrop and one selected object made from a coloured
// source with an elliptic mask, in composition editing.
struct ViewAdjustTest : DocviewFixture {
    CCorvalaApp app;
    CCorvalaDoc* doc = nullptr;
    CCorvalaView* view = nullptr;
    const CCommandRouter* router = nullptr;
    CCompObject* object = nullptr;
    int dialogsSeen = 0;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        ASSERT_TRUE(app.InitInstance({}, true));
        doc = app.GetDocument();
        view = app.GetView();
        router = &app.GetMainFrame()->Router();
        QApplication::processEvents();

        QImage backdrop(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                backdrop.setPixel(x, y, qRgb(x, y, 90));
        ASSERT_TRUE(backdrop.save(QString::fromStdString(Path("backdrop.png"))));
        ASSERT_TRUE(doc->SetBackdrop(Path("backdrop.png")));

        QImage source(80, 60, QImage::Format_ARGB32);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                // Distance from the centre in units of the ellipse's half axes: at (40, 30) the
                // sum is 0 and the pixel is opaque; at (0, 30) dx is -1, the sum is 1 and the
                // pixel is transparent.
                const double dx = (x - 40) / 40.0, dy = (y - 30) / 30.0;
                source.setPixel(x, y, qRgba(200, 60 + x, 40, dx * dx + dy * dy < 1 ? 255 : 0));
            }
        ASSERT_TRUE(source.save(QString::fromStdString(Path("source.png"))));
        ASSERT_EQ(doc->AddSource(Path("source.png")), 1);
        // The id is taken while the new object is current in the workspace; the selection in the
        // composition needs it after the tool change.
        const int id = doc->m_workspace.GetCurrentObjectId();
        ASSERT_TRUE(router->Execute(ID_TOOL_ARROW));
        doc->m_composition.SelectById(id);
        doc->m_composition.RenderDraft();
        object = doc->m_composition.GetSelectedObject();
        ASSERT_TRUE(object && object->m_rendered.IsValid());
        // Building the scene must not count as a change, because the tests read this flag to see
        // what a dialog did.
        doc->SetModifiedFlag(FALSE);
    }

    // Runs the command; `act` works in the dialog of type D once it is up (and must close it).
    template <class D>
    void Run(unsigned command, std::function<void(D&)> act)
    {
        // Queued before the command runs, because Execute returns only once the modal dialog has
        // closed; the dialog's own event loop fires this timer. `act` is captured by copy, so the
        // callback does not depend on Run's parameter.
        QTimer::singleShot(0, [this, act] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no dialog of the expected kind";
                // A dialog of another type is cancelled, or Execute would wait for it forever.
                if (auto* other = qobject_cast<CDialog*>(QApplication::activeModalWidget()))
                    other->EndDialog(IDCANCEL);
                return;
            }
            ++dialogsSeen;
            act(*dialog);
        });
        // A failed assertion here leaves only Run; the calling test goes on with its own checks.
        ASSERT_TRUE(router->Execute(command));
    }
    int UndoCount() const { return doc->m_composition.GetUndoList().GetUndoCount(); }
};

} // namespace

TEST_F(ViewAdjustTest, ObjectOkKeepsOnlyTheDialogsValuesWithOneUndoStep)
{
    // Brightness and the white point belong to other dialogs. They are set beforehand so that
    // losing or overwriting them shows up below.
    object->m_adjust.m_nBrightness = 20;
    object->m_adjust.m_nInWhite[1] = 200;
    const std::vector<std::uint8_t> rendered = Bytes(object->m_rendered);
    const std::vector<std::uint8_t> composite = Bytes(doc->m_composition.m_main);
    const int undo = UndoCount();

    Run<CHueSatDlg>(ID_OBJECT_HUE_SATURATION, [&](CHueSatDlg& dlg) {
        EXPECT_EQ(dlg.m_adjust.m_nBrightness, 20); // all values handed in
        dlg.SetSliderPos(CHueSatDlg::kHueSlider, 210);
        dlg.SetSliderPos(CHueSatDlg::kLightnessSlider, 75);
        // Plays the end of a slider drag, so that the preview has run before the object's pixels
        // are compared.
        dlg.OnHScroll(SB_ENDSCROLL, 210, nullptr);
        // Ticked after the last scroll call; OK must still store it, as the check of m_bColorize
        // expects.
        qobject_cast<CButton*>(dlg.GetControl(CHueSatDlg::kColorize))->SetCheck(BST_CHECKED);
        // The preview works on the object's own image.
        EXPECT_NE(Bytes(object->m_rendered), rendered);
        dlg.m_adjust.m_nBrightness = 99; // not the dialog's own value: not copied back
        dlg.OnOK();
    });
    EXPECT_EQ(dialogsSeen, 1);
    // The sliders are neutral at 180 for hue and 100 for lightness: 210 - 180 = 30, and 75 - 100 =
    // -25.
    EXPECT_EQ(object->m_adjust.m_nHue, 30);
    EXPECT_EQ(object->m_adjust.m_nLightness, -25);
    EXPECT_EQ(object->m_adjust.m_bColorize, 1);
    EXPECT_EQ(object->m_adjust.m_nBrightness, 20);
    EXPECT_EQ(object->m_adjust.m_nInWhite[1], 200);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(Bytes(doc->m_composition.m_main), composite);

    // OK without a change still makes one undo step.
    Run<CBrightnessContrastDlg>(ID_OBJECT_BRIGHTNESS_CONTRAST, [](CBrightnessContrastDlg& dlg) { dlg.OnOK(); });
    EXPECT_EQ(UndoCount(), undo + 2);
    EXPECT_EQ(object->m_adjust.m_nBrightness, 20);
}

TEST_F(ViewAdjustTest, ObjectCancelRestoresThePixelsAndChangesNothing)
{
    const std::vector<std::uint8_t> rendered = Bytes(object->m_rendered);
    const std::vector<std::uint8_t> composite = Bytes(doc->m_composition.m_main);
    const int undo = UndoCount();
    Run<CBrightnessContrastDlg>(ID_OBJECT_BRIGHTNESS_CONTRAST, [&](CBrightnessContrastDlg& dlg) {
        dlg.SetSliderPos(CBrightnessContrastDlg::kBrightnessSlider, 200);
        dlg.OnHScroll(SB_ENDSCROLL, 200, nullptr);
        // Shows that the preview really touched the object's pixels; otherwise finding them
        // unchanged after Cancel would prove nothing.
        EXPECT_NE(Bytes(object->m_rendered), rendered);
        dlg.OnCancel();
    });
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(object->m_adjust, CColorAdjustment());
    EXPECT_EQ(Bytes(object->m_rendered), rendered);
    EXPECT_EQ(Bytes(doc->m_composition.m_main), composite);
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ViewAdjustTest, ObjectResetAllIsOneUndoStepAndBlendsTheOriginalColoursAgain)
{
    const std::vector<std::uint8_t> composite = Bytes(doc->m_composition.m_main);
    Run<CBrightnessContrastDlg>(ID_OBJECT_BRIGHTNESS_CONTRAST, [](CBrightnessContrastDlg& dlg) {
        // No scroll call here: OK takes the value from the slider's position by itself. Brightness
        // is neutral at 127, so 200 stands for 73.
        dlg.SetSliderPos(CBrightnessContrastDlg::kBrightnessSlider, 200);
        dlg.OnOK();
    });
    ASSERT_NE(Bytes(doc->m_composition.m_main), composite);
    // Counted after the dialog's own undo step, so the one step more expected below belongs to the
    // reset.
    const int undo = UndoCount();
    ASSERT_TRUE(router->Execute(ID_OBJECT_COLOR_RESET));
    EXPECT_EQ(object->m_adjust, CColorAdjustment());
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(Bytes(doc->m_composition.m_main), composite);
}

TEST_F(ViewAdjustTest, BackdropDialogShowsTheBackdropAloneAndRerendersEitherWay)
{
    const std::vector<std::uint8_t> composite = Bytes(doc->m_composition.m_main);
    Run<CHueSatDlg>(ID_BACKDROP_HUE_SATURATION, [&](CHueSatDlg& dlg) {
        // What the main image must hold while the dialog is up: the 24-bit backdrop converted as
        // it stands, with no object blended in.
        CDib32 plain;
        plain.SetFrom24Bit(doc->m_composition.m_pBackdrop, doc->m_composition.m_main.GetWidth(),
                           doc->m_composition.m_main.GetHeight());
        EXPECT_EQ(Bytes(doc->m_composition.m_main), Bytes(plain));
        dlg.SetSliderPos(CHueSatDlg::kLightnessSlider, 160);
        dlg.OnHScroll(SB_ENDSCROLL, 160, nullptr);
        EXPECT_NE(Bytes(doc->m_composition.m_main), Bytes(plain));
        dlg.OnCancel();
    });
    // The composite was taken with the object in it, so Cancel has to blend the object in again as
    // well as drop the preview.
    EXPECT_EQ(Bytes(doc->m_composition.m_main), composite);
    EXPECT_FALSE(doc->IsModified());

    const int undo = UndoCount();
    Run<CBrightnessContrastDlg>(ID_BACKDROP_BRIGHTNESS_CONTRAST, [](CBrightnessContrastDlg& dlg) {
        dlg.SetSliderPos(CBrightnessContrastDlg::kContrastSlider, 150);
        dlg.OnOK();
    });
    // The contrast slider is neutral at 127 too: 150 - 127 = 23.
    EXPECT_EQ(doc->m_composition.m_backdropAdjust.m_nContrast, 23);
    // Unlike an object's adjustment, a confirmed backdrop adjustment adds no undo step, though it
    // does mark the document as modified.
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(Bytes(doc->m_composition.m_main), composite);

    ASSERT_TRUE(router->Execute(ID_BACKDROP_COLOR_RESET));
    EXPECT_EQ(doc->m_composition.m_backdropAdjust, CColorAdjustment());
    EXPECT_EQ(Bytes(doc->m_composition.m_main), composite);
}

// Two adjustments in a row must not add up: hue 30 followed by hue 60 has to leave the colours
// turned by 60, not by 90, because each dialog works from the colours saved before the first one.
// The mask is treated differently: a change made to it in between stays.
TEST_F(ViewAdjustTest, TemporaryAdjustmentsApplyOnceToTheSavedColours)
{
    doc->SetEditMode(CCorvalaDoc::EditSource);
    CSourceWorkspace& ws = doc->m_workspace;
    // A reference, so the later checks see what the commands did to this very image; `original` is
    // a separate copy.
    CDib32& source = *ws.GetCurrentSourceImage();
    CDib32 original;
    original.Copy(source);
    auto hue = [&](int value) {
        Run<CHueSatDlg>(ID_TEMP_HUE_SATURATION, [&ws, value](CHueSatDlg& dlg) {
            const std::vector<std::uint8_t> plain = Bytes(ws.GetDisplayImage());
            dlg.SetSliderPos(CHueSatDlg::kHueSlider, 180 + value);
            dlg.OnHScroll(SB_ENDSCROLL, 0, nullptr);
            EXPECT_NE(Bytes(ws.GetDisplayImage()), plain); // previewed on the source shown
            dlg.OnOK();
        });
    };
    // The view rebuilt as it stands: what it must already show.
    auto shownAfresh = [&] {
        // Taken before the rebuild: a difference means that the last command left an outdated
        // picture on the display.
        const std::vector<std::uint8_t> shown = Bytes(ws.GetDisplayImage());
        ws.UpdateWholeDisplay();
        return shown == Bytes(ws.GetDisplayImage());
    };
    // A mask change between two adjustments stays: rows 20-29 unmasked.
    auto unmaskRows = [](CDib32& dib) {
        // Alpha is the fourth byte of each pixel. In an image 80 pixels wide the first byte
        // cleared is (20 * 80 + 0) * 4 + 3 = 6403; the colour bytes are left alone.
        for (int y = 20; y < 30; ++y)
            for (int x = 0; x < dib.GetWidth(); ++x)
                dib.GetBits()[(static_cast<std::size_t>(y) * dib.GetWidth() + x) * 4 + 3] = 0;
    };
    hue(30);
    unmaskRows(source);
    // The reference copy gets the same mask change, since the commands must restore colours
    // without bringing an old mask back.
    unmaskRows(original);
    hue(60);
    EXPECT_EQ(ws.GetTempAdjustment().m_nHue, 60);
    CDib32 expected;
    expected.Copy(original);
    CColorAdjustment sixty;
    sixty.m_nHue = 60;
    // The expected result is a single application of hue 60 to colours that never saw hue 30.
    sixty.Apply(expected.GetBits(), nullptr, expected.GetWidth(), expected.GetHeight());
    EXPECT_EQ(Bytes(source), Bytes(expected));
    // The saved colours stay as long as an adjustment is in force; the next dialog, a reset and
    // leaving source editing all rely on them.
    EXPECT_NE(ws.GetTempOriginal(), nullptr);
    EXPECT_EQ(doc->m_strHelpPage, "tempadjust.htm");

    // Reset All brings the saved colours back under the current mask, and the view shows them.
    ASSERT_TRUE(router->Execute(ID_TEMP_COLOR_RESET));
    EXPECT_EQ(Bytes(source), Bytes(original));
    EXPECT_EQ(ws.GetTempOriginal(), nullptr);
    EXPECT_FALSE(ws.GetTempAdjustment().HasAny());
    EXPECT_TRUE(shownAfresh());

    // Back to neutral through the dialog: the saved colours return and the copy goes.
    hue(30);
    Run<CHueSatDlg>(ID_TEMP_HUE_SATURATION, [](CHueSatDlg& dlg) {
        dlg.OnReset();
        dlg.OnOK();
    });
    EXPECT_EQ(Bytes(source), Bytes(original));
    EXPECT_EQ(ws.GetTempOriginal(), nullptr);
    EXPECT_TRUE(shownAfresh());
}

// Levels previews a typed value only 400 ms after the last keystroke; an OK before then still
// gives the source the values it confirms, as its temporary adjustment records them.
TEST_F(ViewAdjustTest, TemporaryLevelsConfirmedBeforeTheirPreviewReachTheSource)
{
    doc->SetEditMode(CCorvalaDoc::EditSource);
    CSourceWorkspace& ws = doc->m_workspace;
    CDib32& source = *ws.GetCurrentSourceImage();
    CDib32 expected;
    // Taken before the dialog opens, so the expected result is computed from unadjusted colours.
    expected.Copy(source);
    Run<CLevelsDlg>(ID_TEMP_LEVELS, [](CLevelsDlg& dlg) {
        auto* edit = qobject_cast<CEdit*>(dlg.GetControl(CLevelsDlg::kInBlackEdit));
        ASSERT_TRUE(edit && edit->LineEdit());
        // Selects the old text so that the typed digits replace it instead of being added to it.
        edit->LineEdit()->selectAll();
        QTest::keyClicks(edit->LineEdit(), "50");
        // Delivers the events the typing caused without waiting for the preview delay to pass.
        QApplication::processEvents();
        dlg.OnOK();
    });
    const CColorAdjustment confirmed = ws.GetTempAdjustment();
    // The value was typed on the tab the dialog opens with, and it reaches more than one channel:
    // indexes 0 and 2 both hold 50.
    EXPECT_EQ(confirmed.m_nInBlack[0], 50);
    EXPECT_EQ(confirmed.m_nInBlack[2], 50);
    CGrayBuffer mask;
    // The source's alpha is written over the expected image after Apply, so the comparison rests
    // on the colours, whatever Apply does to alpha.
    mask.FromAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
    confirmed.Apply(expected.GetBits(), nullptr, expected.GetWidth(), expected.GetHeight());
    mask.ToAlpha(expected.GetBits(), expected.GetWidth(), expected.GetHeight());
    EXPECT_EQ(Bytes(source), Bytes(expected));
}

// A source whose saved colours no longer have its size gets them dropped without a dialog; what
// the view shows stays as it was (here the source with its mask hidden).
TEST_F(ViewAdjustTest, SavedColoursOfAnotherSizeAreDroppedAndTheViewLeftAsItIs)
{
    doc->SetEditMode(CCorvalaDoc::EditSource);
    CSourceWorkspace& ws = doc->m_workspace;
    Run<CHueSatDlg>(ID_TEMP_HUE_SATURATION, [](CHueSatDlg& dlg) {
        dlg.SetSliderPos(CHueSatDlg::kHueSlider, 180 + 30);
        dlg.OnHScroll(SB_ENDSCROLL, 0, nullptr);
        dlg.OnOK();
    });
    ASSERT_NE(ws.GetTempOriginal(), nullptr);
    // The source is now 60x80, masked on its top half.
    CDib32& source = *ws.GetCurrentSourceImage();
    // 80x60 and 60x80 both take 19200 bytes, so only the width and height tell the two images
    // apart, not the amount of data.
    source.Create(60, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x) {
            std::uint8_t* p = source.GetBits() + (static_cast<std::size_t>(y) * 60 + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 3);
            p[1] = static_cast<std::uint8_t>(y * 2);
            p[2] = 170;
            p[3] = y < 40 ? 255 : 0;
        }
    ws.UpdateWholeDisplay();
    ASSERT_EQ(view->ToggleMaskDisplay(), 1); // hidden
    // Taken with the mask hidden, so a command that redrew the display with the mask would be
    // noticed.
    const std::vector<std::uint8_t> shown = Bytes(ws.GetDisplayImage());
    const std::vector<std::uint8_t> pixels = Bytes(source);

    // Executed without Run, whose callback would report a failure when no dialog appears. A dialog
    // opening here would block the test.
    ASSERT_TRUE(router->Execute(ID_TEMP_HUE_SATURATION));
    // Still the one dialog from the start of the test.
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(ws.GetTempOriginal(), nullptr);
    EXPECT_FALSE(ws.GetTempAdjustment().HasAny());
    EXPECT_EQ(Bytes(source), pixels);
    EXPECT_EQ(Bytes(ws.GetDisplayImage()), shown);
}

// Leaving source editing ends a temporary adjustment with the colours kept from before it.
TEST_F(ViewAdjustTest, LeavingSourceEditingPutsTheUnadjustedColoursBack)
{
    doc->SetEditMode(CCorvalaDoc::EditSource);
    CDib32& source = *doc->m_workspace.GetCurrentSourceImage();
    CDib32 original;
    original.Copy(source);
    Run<CHueSatDlg>(ID_TEMP_HUE_SATURATION, [](CHueSatDlg& dlg) {
        dlg.SetSliderPos(CHueSatDlg::kHueSlider, 180 + 60);
        dlg.OnHScroll(SB_ENDSCROLL, 0, nullptr);
        dlg.OnOK();
    });
    // Makes sure the source itself was changed, so that getting the original back below means
    // something.
    ASSERT_NE(Bytes(source), Bytes(original));
    // The change of mode alone must restore the colours; no reset command is given.
    doc->SetEditMode(CCorvalaDoc::EditComposition);
    EXPECT_EQ(Bytes(source), Bytes(original));
    EXPECT_EQ(doc->m_workspace.GetTempOriginal(), nullptr);
    EXPECT_FALSE(doc->m_workspace.GetTempAdjustment().HasAny());
}

// The position is kept relative to the main window and shared between dialogs: where one for the
// object is cancelled, a different one for the backdrop opens.
TEST_F(ViewAdjustTest, DialogsReopenWhereTheLastOneWasClosed)
{
    QWidget* main = view->window();
    Run<CHueSatDlg>(ID_OBJECT_HUE_SATURATION, [main](CHueSatDlg& dlg) {
        dlg.move(main->pos() + QPoint(40, 50));
        dlg.OnCancel();
    });
    EXPECT_EQ(view->Adjustments().GetDialogPosition(), CPoint(40, 50));
    QPoint seen;
    Run<CBrightnessContrastDlg>(ID_BACKDROP_BRIGHTNESS_CONTRAST, [&seen, main](CBrightnessContrastDlg& dlg) {
        // Read while the dialog is still up, and taken as an offset from the main window to match
        // the stored form.
        seen = dlg.pos() - main->pos();
        dlg.OnCancel();
    });
    EXPECT_EQ(seen, QPoint(40, 50));
}

// Three dialogs in a row fill one adjustment, each leaving the values of the others alone, and the
// whole set must come back from the project file.
TEST_F(ViewAdjustTest, AdjustedObjectSurvivesSaveAndReopen)
{
    Run<CHueSatDlg>(ID_OBJECT_HUE_SATURATION, [](CHueSatDlg& dlg) {
        dlg.SetSliderPos(CHueSatDlg::kSaturationSlider, 140);
        dlg.OnOK();
    });
    Run<CBrightnessContrastDlg>(ID_OBJECT_BRIGHTNESS_CONTRAST, [](CBrightnessContrastDlg& dlg) {
        dlg.SetSliderPos(CBrightnessContrastDlg::kBrightnessSlider, 100);
        dlg.OnOK();
    });
    Run<CLevelsDlg>(ID_OBJECT_LEVELS, [](CLevelsDlg& dlg) {
        dlg.Tabs()->SetCurSel(CLevelsDlg::TabBlue);
        // The order matters: choose the tab, load the controls for it, and then change the
        // sliders, so that the new values are stored for blue.
        dlg.LoadChannelControls();
        dlg.InputSlider()->m_black = 20;
        dlg.InputSlider()->m_gamma = 0.5;
        dlg.OutputSlider()->m_black = 15;
        dlg.OutputSlider()->m_white = 230;
        // The slider fields were written directly, so this call has the dialog take them in as it
        // would after a drag.
        dlg.OnHScroll(SB_ENDSCROLL, 0, nullptr);
        dlg.OnOK();
    });
    // A copy, because the document's objects are replaced below and `object` must not be used
    // after that.
    const CColorAdjustment kept = object->m_adjust;
    EXPECT_EQ(kept.m_nInBlack[2], 20);
    // The slider holds the reciprocal of the stored gamma: 0.5 there becomes 1 / 0.5 = 2.0.
    EXPECT_DOUBLE_EQ(kept.m_dGamma[2], 2.0);
    EXPECT_EQ(kept.m_nOutBlack[2], 15);
    EXPECT_EQ(kept.m_nOutWhite[2], 230);
    // Channel 0 keeps its neutral limits, which shows that the edit on the blue tab stayed with
    // index 2.
    EXPECT_EQ(kept.m_nInBlack[0], 0);
    EXPECT_EQ(kept.m_nOutWhite[0], 255);
    // Saturation is neutral at 100, so 140 gives 40; brightness is neutral at 127, so 100 gives
    // -27.
    EXPECT_EQ(kept.m_nSaturation, 40);
    EXPECT_EQ(kept.m_nBrightness, -27);

    const std::string project = Path("adjusted.cvl");
    ASSERT_TRUE(doc->DoSave(project));
    // Clears the document first, so that the adjustment compared below can come only from the
    // saved file.
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_NE(app.OpenDocumentFile(project), nullptr);
    ASSERT_EQ(doc->m_workspace.GetObjectList().GetCount(), 1);
    EXPECT_EQ(doc->m_workspace.GetObjectList().GetAt(0)->m_adjust, kept);
}
