#include "DocviewFixture.h"

#include "composition/ObjectList.h"
#include "controls/SkinButton.h"
#include "controls/SkinSlider.h"
#include "controls/ThumbStrip.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "panes/SourcePanelDlg.h"
#include "platform/qt/KeyMap.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>

namespace {

std::string Samples()
{
    const char* folder = std::getenv("CORVALA_SAMPLES");
    return folder ? folder : "data/Samples";
}

// A document that records what the pane asks of it.
class CRecordingDocument : public IPaneDocument {
public:
    CDocumentNotifier& Changes() override { return m_changes; }
    CDocumentPublisher& Publisher() { return m_changes; }
    EditMode GetEditMode() const override { return m_mode; }
    bool IsEditingKnockOutMask() const override { return false; }
    int GetCurveSubtractMode() const override { return m_subtract; }
    int GetCurveOutsideMode() const override { return m_outside; }
    int GetLiveTolerance() const override { return m_tolerance; }
    CObjectList* GetPaneObjects() override { return &m_objects; }
    const CToolOptions& GetToolOptions() const override { return m_options; }
    // The options changed by hand, published as the document does.
    void PublishOptions(ToolOptionsPart part) { m_changes.Publish(CDocumentChange::ToolOptions{part}); }
    void SetEditMode(EditMode mode) override { Log("edit " + std::to_string(static_cast<int>(mode))), m_mode = mode; }
    int ToggleMaskDisplay() override { return 1; }
    void SaveSourcePng32() override { Log("save"); }
    void DeleteSelected() override { Log("delete"); }
    void FocusView() override { Log("focus"); }
    void ApplyMaskOperation(maskops::MaskOperation op) override
    {
        Log("mask " + std::to_string(static_cast<int>(op)));
    }
    int CurveCommand(CurveAction action) override
    {
        Log("curve " + std::to_string(static_cast<int>(action)));
        if (action == CurveAction::ToggleSubtract)
            m_subtract ^= 1;
        return 1;
    }
    void SetBrushParameters(int size, double softness, int opacity, int tracking) override
    {
        Log("brush " + std::to_string(size) + " " + std::to_string(softness) + " " + std::to_string(opacity) + " " +
            std::to_string(tracking));
    }
    void SetLiveCurvature(int value) override { Log("curvature " + std::to_string(value)); }
    void SetPushPullSize(int size, int tracking) override
    {
        Log("pushpull " + std::to_string(size) + " " + std::to_string(tracking));
    }
    void SetLiveTolerance(int tolerance) override { m_tolerance = tolerance; }
    void ApplyLiveTolerance(int tolerance) override { Log("tolerance " + std::to_string(tolerance)); }
    void SelectSourceByIndex(int index) override { Log("source " + std::to_string(index)); }
    void SelectObjectByIndex(int index) override { Log("object " + std::to_string(index)); }
    void ShowPointerArrow(int, int) override { Log("arrow"); }
    void RestoreTempOriginal() override { Log("restore"); }
    void UpdateAllViews() override { Log("views"); }

    void Log(const std::string& s) { calls.push_back(s); }
    std::vector<std::string> calls;
    CObjectList m_objects;
    EditMode m_mode = EditMode::Composition;
    int m_subtract = 0, m_outside = 0, m_tolerance = 20;
    CToolOptions m_options;

private:
    CDocumentPublisher m_changes;
};

// An object of the size with its alpha filled by `alpha(x, y)` (y from the bottom row up).
template <class Alpha> int AddObject(CObjectList& list, int w, int h, Alpha alpha)
{
    const int id = list.AddNewObject();
    CCompObject* o = list.FindObjectById(id);
    o->m_source.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = o->m_source.GetBits() + (static_cast<std::size_t>(y) * w + x) * 4;
            p[0] = 40, p[1] = 120, p[2] = 200, p[3] = alpha(x, y);
        }
    return id;
}

// The pane on its own, bound to the recording document.
struct SourcePanelUnitTest : DocviewFixture {
    CRecordingDocument doc;
    QWidget host;
    CSourcePanelDlg pane;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        host.resize(260, 700);
        pane.SetDocument(&doc);
        ASSERT_TRUE(pane.Create(&host));
        pane.show();
        host.show();
    }
    CSkinButton* Button(int id) { return qobject_cast<CSkinButton*>(pane.GetDlgItem(id)); }
    CSkinSlider* Slider(int id) { return qobject_cast<CSkinSlider*>(pane.GetDlgItem(id)); }
    void Scroll(int code, int value, CWnd* sender) { static_cast<CWnd&>(pane).OnHScroll(code, value, sender); }
    void ClickButton(int id, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        CSkinButton* b = Button(id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton, m, b->rect().center());
    }
};

TEST_F(SourcePanelUnitTest, MaskButtonsRunTheirOperationsShiftChoosesTheVariant)
{
    const struct {
        int id;
        Qt::KeyboardModifiers mods;
        const char* call;
    } cases[] = {
        {CSourcePanelDlg::IDC_CLEAR, Qt::NoModifier, "mask 0"},
        {CSourcePanelDlg::IDC_FEATHER, Qt::NoModifier, "mask 1"},
        {CSourcePanelDlg::IDC_FEATHER, Qt::ShiftModifier, "mask 5"},
        {CSourcePanelDlg::IDC_INVERT, Qt::NoModifier, "mask 2"},
        {CSourcePanelDlg::IDC_SHRINK, Qt::NoModifier, "mask 3"},
        {CSourcePanelDlg::IDC_SHRINK, Qt::ShiftModifier, "mask 8"},
        {CSourcePanelDlg::IDC_EXPAND, Qt::NoModifier, "mask 4"},
        {CSourcePanelDlg::IDC_EXPAND, Qt::ShiftModifier, "mask 7"},
        {CSourcePanelDlg::IDC_SHARPEN, Qt::NoModifier, "mask 6"},
    };
    for (const auto& c : cases) {
        doc.calls.clear();
        ClickButton(c.id, c.mods);
        // The mask buttons leave the focus where it is.
        EXPECT_EQ(doc.calls, std::vector<std::string>{c.call}) << c.id;
    }
    EXPECT_EQ(Button(CSourcePanelDlg::IDC_FEATHER)->m_altCaption, "Blur");
    EXPECT_EQ(Button(CSourcePanelDlg::IDC_EXPAND)->m_altCaption, "Fuzzy.E");
    EXPECT_EQ(Button(CSourcePanelDlg::IDC_SHRINK)->m_altCaption, "Fuzzy.S");

    // Without a document the buttons do nothing.
    pane.SetDocument(nullptr);
    doc.calls.clear();
    ClickButton(CSourcePanelDlg::IDC_CLEAR);
    EXPECT_TRUE(doc.calls.empty());
}

TEST_F(SourcePanelUnitTest, SlidersByModeWithTheirCaptionsAndWhatTheyChange)
{
    EXPECT_EQ(pane.GetSliderMode(), CSourcePanelDlg::Brush);
    EXPECT_TRUE(Slider(CSourcePanelDlg::IDC_BRUSH_SIZE)->isVisible());
    EXPECT_FALSE(Slider(CSourcePanelDlg::IDC_MODE_SLIDER)->isVisible());
    EXPECT_EQ(Slider(CSourcePanelDlg::IDC_BRUSH_SIZE)->GetPos(), 80);
    EXPECT_EQ(Slider(CSourcePanelDlg::IDC_BRUSH_OPACITY)->GetPos(), 100);

    const struct {
        SourcePanelMode mode;
        const char* caption;
        bool curveButtons;
    } modes[] = {{CSourcePanelDlg::LiveTolerance, "Live Tolerance", false},
                 {CSourcePanelDlg::LiveCurvature, "Live Curvature", true},
                 {CSourcePanelDlg::PushPullSize, "Push/Pull Size", false}};
    for (const auto& m : modes) {
        pane.SetMode(m.mode, 30);
        EXPECT_EQ(pane.GetDlgItem(CSourcePanelDlg::IDC_MODE_CAPTION)->GetWindowText(), m.caption);
        EXPECT_TRUE(Slider(CSourcePanelDlg::IDC_MODE_SLIDER)->isVisible());
        EXPECT_EQ(Slider(CSourcePanelDlg::IDC_MODE_SLIDER)->GetPos(), 30);
        EXPECT_FALSE(Slider(CSourcePanelDlg::IDC_BRUSH_SIZE)->isVisible());
        EXPECT_EQ(Button(CSourcePanelDlg::IDC_FROM_CURVE)->isVisible(), m.curveButtons) << m.caption;
    }
    EXPECT_EQ(doc.m_tolerance, 30) << "the tolerance mode hands its value on";
    pane.SetMode(CSourcePanelDlg::NoSliders, 0);
    EXPECT_FALSE(Slider(CSourcePanelDlg::IDC_MODE_SLIDER)->isVisible());
    EXPECT_FALSE(Slider(CSourcePanelDlg::IDC_BRUSH_SIZE)->isVisible());

    // A released slider changes the document and gives the focus back to the view.
    const struct {
        SourcePanelMode mode;
        int id;
        int pos;
        int code;
        std::vector<std::string> calls;
    } changes[] = {
        {CSourcePanelDlg::Brush, CSourcePanelDlg::IDC_BRUSH_SOFTNESS, 150, 8, {"brush 80 50.000000 100 0", "focus"}},
        {CSourcePanelDlg::Brush, CSourcePanelDlg::IDC_BRUSH_SIZE, 120, 5, {"brush 120 50.000000 100 1"}},
        {CSourcePanelDlg::LiveTolerance, CSourcePanelDlg::IDC_MODE_SLIDER, 45, 8, {"tolerance 45", "focus"}},
        {CSourcePanelDlg::LiveTolerance, CSourcePanelDlg::IDC_MODE_SLIDER, 45, 8, {"focus"}},
        {CSourcePanelDlg::LiveCurvature, CSourcePanelDlg::IDC_MODE_SLIDER, 70, 8, {"curvature 70", "focus"}},
        {CSourcePanelDlg::PushPullSize, CSourcePanelDlg::IDC_MODE_SLIDER, 60, 5, {"pushpull 60 1"}},
    };
    for (const auto& c : changes) {
        pane.SetMode(c.mode, c.id == CSourcePanelDlg::IDC_MODE_SLIDER ? c.pos : 0);
        doc.m_tolerance = c.calls.size() == 1 && c.mode == CSourcePanelDlg::LiveTolerance ? 45 : 0;
        Slider(c.id)->SetPos(c.pos);
        doc.calls.clear();
        Scroll(c.code, c.pos, Slider(c.id));
        EXPECT_EQ(doc.calls, c.calls) << static_cast<int>(c.mode) << " " << c.id;
    }

    // The wheel turns a brush slider under the pointer, never the mode slider.
    pane.SetMode(CSourcePanelDlg::LiveTolerance, 40);
    CSkinSlider* mode = Slider(CSourcePanelDlg::IDC_MODE_SLIDER);
    const QPoint centre = mode->rect().center();
    QWheelEvent wheel(QPointF(centre), mode->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(mode, &wheel);
    EXPECT_EQ(mode->GetPos(), 40);
}

TEST_F(SourcePanelUnitTest, CurveButtonsToggleAndShowTheirModes)
{
    pane.SetMode(CSourcePanelDlg::LiveCurvature, 50);
    CSkinButton* add = Button(CSourcePanelDlg::IDC_ADD_MODE);
    EXPECT_EQ(add->GetWindowText(), "Add Mode");
    ClickButton(CSourcePanelDlg::IDC_ADD_MODE);
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"curve 0", "focus"}));
    EXPECT_EQ(add->GetWindowText(), "Subtract");
    EXPECT_TRUE(add->m_active);
    doc.m_outside = 1;
    pane.UpdateCurveModeButtons();
    EXPECT_EQ(Button(CSourcePanelDlg::IDC_INSIDE)->GetWindowText(), "Outside");
    doc.calls.clear();
    ClickButton(CSourcePanelDlg::IDC_FROM_CURVE);
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"curve 2", "focus"}));
}

TEST_F(SourcePanelUnitTest, ThumbnailClicksSelectByObjectAndShowTheArrowOnce)
{
    for (int i = 0; i < 3; ++i)
        AddObject(doc.m_objects, 40, 30, [](int, int) { return 255; });
    ASSERT_EQ(pane.RebuildThumbnails(&doc.m_objects), 3);
    CThumbStrip* strip = pane.Strip();
    EXPECT_EQ(strip->GetSelection(), 2);

    // Composition editing: a click selects the object and asks for one arrow; 800 ms later the
    // views are drawn again without it.
    doc.calls.clear();
    const CPoint cell = strip->CellRect(1).CenterPoint();
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(cell.x, cell.y));
    QApplication::processEvents();
    ASSERT_GE(doc.calls.size(), 2u);
    EXPECT_EQ(doc.calls[0], "object 1");
    EXPECT_EQ(doc.calls[1], "arrow");
    EXPECT_TRUE(pane.IsTimerRunning(CSourcePanelDlg::kArrowTimer));
    doc.calls.clear();
    static_cast<CWnd&>(pane).OnTimer(CSourcePanelDlg::kArrowTimer);
    EXPECT_EQ(doc.calls, std::vector<std::string>{"views"});
    EXPECT_FALSE(pane.IsTimerRunning(CSourcePanelDlg::kArrowTimer));

    // Source editing: the tried colours go back, then that source becomes current.
    doc.m_mode = EditMode::Source;
    doc.calls.clear();
    Scroll(8, 0, strip);
    ASSERT_GE(doc.calls.size(), 3u);
    EXPECT_EQ(doc.calls[0], "restore");
    EXPECT_EQ(doc.calls[1], "source 0");
    EXPECT_EQ(doc.calls[2], "focus");

    // Items stay tied to their objects: after an object left the list, item 2 is still the third
    // object, which is now at list index 1; a redraw of every item neither misaligns nor overruns.
    doc.m_objects.RemoveObject(doc.m_objects.GetAt(1)->m_nId);
    pane.RedrawThumbnails(&doc.m_objects, 0, 0);
    doc.m_mode = EditMode::Composition;
    doc.calls.clear();
    Scroll(8, 2, strip);
    ASSERT_FALSE(doc.calls.empty());
    EXPECT_EQ(doc.calls[0], "object 1");
    pane.SelectThumbnail(1);
    EXPECT_EQ(strip->GetSelection(), 2);
}

// No frame: the pane follows what the document publishes, by itself.
TEST_F(SourcePanelUnitTest, FollowsPublishedChangesWithoutAFrame)
{
    CDocumentPublisher& changes = doc.Publisher();
    for (int i = 0; i < 3; ++i)
        AddObject(doc.m_objects, 40, 30, [](int, int) { return 255; });
    changes.Publish(CDocumentChange::Sources{&doc.m_objects});
    ASSERT_EQ(pane.Strip()->GetItemCount(), 3);
    EXPECT_EQ(pane.Strip()->GetItemName(1), "Source 2");
    changes.Publish(CDocumentChange::ThumbnailSelection{0});
    EXPECT_EQ(pane.Strip()->GetSelection(), 0);

    // The brush options come back in the units they left in: softness 12.5 is slider position 37.
    doc.m_options.brushSize = 60;
    doc.m_options.brushSoftness = 12.5;
    doc.m_options.brushOpacity = 90;
    doc.PublishOptions(ToolOptionsPart::Brush);
    EXPECT_EQ(Slider(CSourcePanelDlg::IDC_BRUSH_SIZE)->GetPos(), 60);
    EXPECT_EQ(Slider(CSourcePanelDlg::IDC_BRUSH_SOFTNESS)->GetPos(), 37);
    EXPECT_EQ(Slider(CSourcePanelDlg::IDC_BRUSH_OPACITY)->GetPos(), 90);
    doc.calls.clear();
    Scroll(8, 37, Slider(CSourcePanelDlg::IDC_BRUSH_SOFTNESS));
    ASSERT_FALSE(doc.calls.empty());
    EXPECT_EQ(doc.calls[0], "brush 60 12.333333 90 0");

    // A tool's panel and its slider, the curve modes, the edit mode and the shown mask.
    doc.m_options.panelMode = SourcePanelMode::PushPullSize;
    doc.m_options.panelValue = 25;
    doc.PublishOptions(ToolOptionsPart::Panel);
    EXPECT_EQ(pane.GetSliderMode(), CSourcePanelDlg::PushPullSize);
    EXPECT_EQ(Slider(CSourcePanelDlg::IDC_MODE_SLIDER)->GetPos(), 25);
    doc.m_options.pushPullSize = 33;
    doc.PublishOptions(ToolOptionsPart::PushPullSize);
    EXPECT_EQ(Slider(CSourcePanelDlg::IDC_MODE_SLIDER)->GetPos(), 33);
    // The curvature is not what the panel shows: the slider stays.
    doc.m_options.liveCurvature = 70;
    doc.PublishOptions(ToolOptionsPart::LiveCurvature);
    EXPECT_EQ(Slider(CSourcePanelDlg::IDC_MODE_SLIDER)->GetPos(), 33);
    doc.m_subtract = 1;
    changes.Publish(CDocumentChange::CurveModes{});
    EXPECT_EQ(Button(CSourcePanelDlg::IDC_ADD_MODE)->GetWindowText(), "Subtract");
    doc.m_mode = EditMode::Source;
    changes.Publish(CDocumentChange::EditModeSet{EditMode::Source, true});
    EXPECT_EQ(Button(CSourcePanelDlg::IDC_EDIT_SOURCE)->GetWindowText(), "Editing Clone Source");
    ClickButton(CSourcePanelDlg::IDC_HIDE_MASK);
    ASSERT_TRUE(Button(CSourcePanelDlg::IDC_HIDE_MASK)->m_active);
    changes.Publish(CDocumentChange::MaskShown{});
    EXPECT_FALSE(Button(CSourcePanelDlg::IDC_HIDE_MASK)->m_active);

    // Detached: the pane lets the document go, and has it back when it is attached again.
    changes.Publish(CDocumentChange::Detached{});
    EXPECT_EQ(pane.GetDocument(), nullptr);
    changes.Publish(CDocumentChange::Attached{});
    EXPECT_EQ(pane.GetDocument(), &doc);
}

TEST(SourcePanelThumbnail, CropsToTheMaskOnACheckerboardAndKeepsAtLeastOneRow)
{
    CObjectList list;
    // An empty mask: the plain colours, scaled to 200 wide, not cropped.
    const int empty = AddObject(list, 400, 300, [](int, int) { return 0; });
    // A full mask: not cropped either, the colours themselves.
    const int full = AddObject(list, 400, 300, [](int, int) { return 255; });
    // A mask in the top half of the left quarter: cropped to it, then padded to a 0.7 height/width
    // ratio.
    const int part = AddObject(list, 400, 300, [](int x, int y) { return x < 100 && y >= 150 ? 255 : 0; });
    // A very wide source still gets one row.
    const int wide = AddObject(list, 4000, 2, [](int, int) { return 255; });

    CImageFile t;
    CSourcePanelDlg::RenderThumbnail(*list.FindObjectById(empty), 0, 0, 0, t);
    EXPECT_EQ(t.GetWidth(), 200);
    EXPECT_EQ(t.GetHeight(), 150);
    EXPECT_NEAR(t.GetBits()[0], 200, 2); // red first, the source's own colour
    EXPECT_NEAR(t.GetBits()[2], 40, 2);

    CSourcePanelDlg::RenderThumbnail(*list.FindObjectById(full), 0, 0, 0, t);
    EXPECT_EQ(t.GetWidth(), 200);
    EXPECT_EQ(t.GetHeight(), 150);
    EXPECT_NEAR(t.GetBits()[0], 200, 2);

    CSourcePanelDlg::RenderThumbnail(*list.FindObjectById(part), 0, 0, 0, t);
    EXPECT_EQ(t.GetWidth(), static_cast<int>(75 / 0.6999999));
    EXPECT_EQ(t.GetHeight(), 75);
    // The padding is transparent: it shows the grey checkerboard; the middle is the masked part.
    const std::uint8_t* corner = t.GetBits();
    EXPECT_EQ(corner[0], corner[2]);
    EXPECT_TRUE(corner[0] == 189 || corner[0] == 219) << int(corner[0]);
    const std::uint8_t* middle = t.GetBits() + t.GetRowBytes() * 37 + 3 * (t.GetWidth() / 2);
    EXPECT_NEAR(middle[0], 200, 2);
    EXPECT_NEAR(middle[1], 120, 2);

    // A clone's look: grey with a blue cast on the blue-grey board.
    CSourcePanelDlg::RenderThumbnail(*list.FindObjectById(full), 1, 0, 0, t);
    const std::uint8_t* p = t.GetBits() + t.GetRowBytes() * 50 + 3 * 50;
    EXPECT_EQ(p[0], p[1]);
    EXPECT_GT(p[2], p[0]);

    CSourcePanelDlg::RenderThumbnail(*list.FindObjectById(wide), 0, 0, 0, t);
    EXPECT_EQ(t.GetWidth(), 200);
    EXPECT_EQ(t.GetHeight(), 1);

    // No source image: the 2 x 2 error thumbnail.
    CCompObject* lost = list.FindObjectById(list.AddNewObject());
    CSourcePanelDlg::RenderThumbnail(*lost, 0, 0, 0, t);
    EXPECT_EQ(t.GetWidth(), 2);
    EXPECT_EQ(t.GetHeight(), 2);
}

// A sliver of a source, cropped to its mask and padded to the thumbnail's aspect, stays a small
// picture (at 200 wide a 1 x 300 sliver was 60,000 rows, gigabytes once padded) and still shows
// the masked colours in its middle.
TEST(SourcePanelThumbnail, ASliverOfASourceStaysSmall)
{
    struct Case {
        int w, h;
        bool cropped;   // the mask covers a part of the source only
        int tw = 0, th = 0; // the thumbnail's size when the mask covers it all
    } cases[] = {{3, 300, false, 4, 400},  {100, 300, false, 133, 400}, {1, 300, true}, {2, 300, true},
                 {3, 300, true},          {300, 1, true},              {300, 3, false, 200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CObjectList list;
        // Cropped: the mask covers the top two thirds of a tall source, the left two thirds of a
        // wide one.
        const int id = AddObject(list, c.w, c.h, [&](int x, int y) {
            return !c.cropped || (c.h > c.w ? y >= c.h / 3 : x < 2 * c.w / 3) ? 255 : 0;
        });
        CImageFile t;
        CSourcePanelDlg::RenderThumbnail(*list.FindObjectById(id), 0, 0, 0, t);
        ASSERT_GT(t.GetWidth(), 0);
        ASSERT_LE(t.GetWidth(), 571);
        ASSERT_LE(t.GetHeight(), 400);
        // Scaled to 400 rows when tall (200 columns when wide) with the source's aspect, and
        // cropped when masked in part.
        if (c.cropped)
            EXPECT_TRUE(c.h > c.w ? t.GetHeight() < 400 : t.GetWidth() < 200) << t.GetWidth() << "x" << t.GetHeight();
        else
            EXPECT_EQ(std::make_pair(t.GetWidth(), t.GetHeight()), std::make_pair(c.tw, c.th));
        const std::uint8_t* middle = t.GetBits() + t.GetRowBytes() * (t.GetHeight() / 2) + 3 * (t.GetWidth() / 2);
        EXPECT_NEAR(middle[0], 200, 2);
        EXPECT_NEAR(middle[1], 120, 2);
        EXPECT_NEAR(middle[2], 40, 2);
    }
}

TEST(SourcePanelThumbnail, BadgesSitOnePixelAboveTheBottomEdge)
{
    CImageFile sprite;
    ASSERT_EQ(sprite.Create(59, 11, 24), 0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 59; ++x) {
            std::uint8_t* p = sprite.GetBits() + y * sprite.GetRowBytes() + x * 3;
            // Each cell filled with its own red value; column 0 of every cell transparent.
            const bool hole = x % 13 == 0;
            p[0] = hole ? 255 : static_cast<std::uint8_t>(10 + x / 13);
            p[1] = 0;
            p[2] = hole ? 255 : 0;
        }
    CImageFile thumb;
    ASSERT_EQ(thumb.Create(40, 20, 24), 0);
    std::memset(thumb.GetBits(), 128, thumb.GetRowBytes() * 20);
    CSourcePanelDlg::DrawBadges(thumb, sprite, 1, 2);
    auto red = [&](int x, int y) { return thumb.GetBits()[y * thumb.GetRowBytes() + x * 3]; };
    EXPECT_EQ(red(1, 18), 11);  // the crossed eye, bottom left
    EXPECT_EQ(red(1, 8), 11);   // its top row
    EXPECT_EQ(red(1, 7), 128);
    EXPECT_EQ(red(1, 19), 128); // the last row stays free
    EXPECT_EQ(red(0, 18), 128); // a magenta pixel is skipped
    EXPECT_EQ(red(40 - 13, 18), 13); // the dark red padlock at the right
    EXPECT_EQ(red(39, 18), 128);
    EXPECT_EQ(red(20, 18), 128);

    // A badge that does not fit is not drawn.
    CImageFile small;
    ASSERT_EQ(small.Create(12, 20, 24), 0);
    std::memset(small.GetBits(), 128, small.GetRowBytes() * 20);
    CSourcePanelDlg::DrawBadges(small, sprite, 1, 1);
    EXPECT_EQ(small.GetBits()[18 * small.GetRowBytes() + 3], 128);
}

// The real program: the pane in dock 4002 names the thumbnails and drives the view's brush.
TEST_F(DocviewFixture, SourcePaneInTheMainFrameFollowsTheProject)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CMainFrame& frame = *app.GetMainFrame();
    frame.ShowPane(CMainFrame::kSourcePane);
    QApplication::processEvents();
    auto* pane = dynamic_cast<CSourcePanelDlg*>(frame.GetPaneDialog(CMainFrame::kSourcePane));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->IsCreated());

    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/rocket.jpg"));
    ASSERT_GT(doc.AddSource(Samples() + "/chelsea.png"), 0);
    doc.m_workspace.CreateClone(doc.m_workspace.GetObjectIdAt(0));
    ASSERT_GT(doc.AddSource(Samples() + "/coffee.png"), 0);
    CThumbStrip* strip = pane->Strip();
    ASSERT_EQ(strip->GetItemCount(), 3);
    EXPECT_EQ(strip->GetItemName(0), "Source 1");
    EXPECT_EQ(strip->GetItemName(1), "Clone 2");
    EXPECT_EQ(strip->GetItemName(2), "Source 3");
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(1)->m_strName, "Clone 2");

    // The document's brush options show in the sliders and reach the view's brush; a released
    // slider writes them.
    doc.SetBrushParameters(60, 12.5, 90, 0);
    EXPECT_EQ(pane->GetSliderPos(CSourcePanelDlg::IDC_BRUSH_SOFTNESS), 37);
    EXPECT_DOUBLE_EQ(app.GetView()->SourceInput().GetBrushTip().GetSoftness(), 12.5);
    doc.SetEditMode(CCorvalaDoc::EditSource);
    pane->SetMode(CSourcePanelDlg::Brush, 0);
    auto* softness = qobject_cast<CSkinSlider*>(pane->GetDlgItem(CSourcePanelDlg::IDC_BRUSH_SOFTNESS));
    softness->SetPos(150);
    static_cast<CWnd*>(pane)->OnHScroll(8, 150, softness);
    EXPECT_DOUBLE_EQ(app.GetView()->SourceInput().GetBrushTip().GetSoftness(), 50.0);
    EXPECT_DOUBLE_EQ(doc.GetToolOptions().brushSoftness, 50.0);

    // Shift+Expand on the pane runs the fuzzy expand on the current source, one undo step.
    const int undos = doc.m_workspace.GetMaskUndoCount();
    {
        CKeyStateScope shift(Qt::ShiftModifier);
        qobject_cast<CSkinButton*>(pane->GetDlgItem(CSourcePanelDlg::IDC_EXPAND))->Click();
    }
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), undos + 1);

    // Edit Source reads "Editing Source" while a source is edited, "Edit Source" otherwise.
    EXPECT_EQ(pane->GetDlgItem(CSourcePanelDlg::IDC_EDIT_SOURCE)->GetWindowText(), "Editing Source");
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    EXPECT_EQ(pane->GetDlgItem(CSourcePanelDlg::IDC_EDIT_SOURCE)->GetWindowText(), "Edit Source");
}

// The magic wand after the pane's Clear, driven as the user does it in the program: W, a click,
// Enter, the Source pane's Clear, W and a click again, at the spot of the first click and at a
// fresh one. Clear leaves every pixel unmasked, so each click fills its colour region again.
TEST_F(DocviewFixture, MagicWandFillsAgainAfterThePanesClear)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CMainFrame& frame = *app.GetMainFrame();
    CCorvalaView& view = *app.GetView();
    frame.ShowPane(CMainFrame::kSourcePane);
    QApplication::setActiveWindow(&frame);
    testkit::RunEventsUntil([&] { return frame.isActiveWindow(); });
    auto* pane = dynamic_cast<CSourcePanelDlg*>(frame.GetPaneDialog(CMainFrame::kSourcePane));
    ASSERT_NE(pane, nullptr);

    // Three colour regions side by side, each 30 columns of a 90 x 50 picture.
    QImage picture(90, 50, QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 90; ++x)
            picture.setPixel(x, y, x < 30 ? qRgb(210, 30, 40) : x < 60 ? qRgb(20, 60, 220) : qRgb(40, 190, 70));
    ASSERT_TRUE(picture.save(dir.filePath("regions.png")));
    QImage back(160, 120, QImage::Format_RGB32);
    back.fill(qRgb(90, 90, 90));
    ASSERT_TRUE(back.save(dir.filePath("back.png")));
    ASSERT_TRUE(doc.SetBackdrop(Path("back.png")));
    ASSERT_GT(doc.AddSource(Path("regions.png")), 0);
    auto button = [&](int id) { return qobject_cast<CSkinButton*>(pane->GetDlgItem(id)); };
    auto click = [](QWidget* w, QPoint p) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p); };
    click(button(CSourcePanelDlg::IDC_EDIT_SOURCE), button(CSourcePanelDlg::IDC_EDIT_SOURCE)->rect().center());
    ASSERT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);

    // Which of the three regions are masked, as a string "LMR" with '-' for an unmasked one and
    // '?' for one partly masked. The program enlarges the picture: the regions' blended borders
    // are left out.
    const CDib32& source = *doc.m_workspace.GetCurrentSourceImage();
    const int w = source.GetWidth(), h = source.GetHeight();
    auto masked = [&] {
        std::string out = "---";
        for (int r = 0; r < 3; ++r) {
            bool all = true, any = false;
            for (int y = 0; y < h; ++y)
                for (int x = r * w / 3 + w / 30; x < (r + 1) * w / 3 - w / 30; ++x) {
                    const std::uint8_t a = source.GetBits()[(static_cast<std::size_t>(y) * w + x) * 4 + 3];
                    all = all && a == 255;
                    any = any || a != 0;
                }
            if (all)
                out[static_cast<std::size_t>(r)] = "LMR"[r];
            else if (any)
                out[static_cast<std::size_t>(r)] = '?';
        }
        return out;
    };
    const auto at = [&](int x, int y) {
        const CPoint v = view.Mapping().ImageToView(CPoint(x * w / 90, y * h / 50));
        return QPoint(v.x, v.y);
    };
    const QPoint left = at(12, 20), middle = at(44, 33);
    CSkinButton* clear = button(CSourcePanelDlg::IDC_CLEAR);
    auto* dial = qobject_cast<CSkinSlider*>(pane->GetDlgItem(CSourcePanelDlg::IDC_MODE_SLIDER));

    QTest::keyClick(&view, Qt::Key_W);
    ASSERT_EQ(view.GetTool(), MagicWand);
    click(&view, left);
    ASSERT_EQ(masked(), "L--");
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    ASSERT_FALSE(doc.m_workspace.GetLiveSelectionMask().IsValid()) << "Enter ends the step, keeping its mask";
    const struct {
        const char* where;
        QPoint point;
        const char* filled;
    } clicks[] = {{"the same spot", left, "L--"}, {"a fresh spot", middle, "-M-"}, {"the first spot again", left, "L--"}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.where);
        click(clear, clear->rect().center());
        EXPECT_EQ(masked(), "---");
        QTest::keyClick(&view, Qt::Key_W);
        click(&view, c.point);
        EXPECT_EQ(masked(), c.filled);
        // The Live Tolerance dial re-runs the new selection; Enter keeps it.
        ASSERT_TRUE(dial->isVisible());
        dial->SetPos(30);
        static_cast<CWnd*>(pane)->OnHScroll(SB_ENDSCROLL, 30, dial);
        EXPECT_EQ(doc.GetLiveTolerance(), 30);
        EXPECT_EQ(masked(), c.filled);
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(masked(), c.filled);
    }
}

} // namespace
