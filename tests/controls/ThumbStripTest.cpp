#include "Recorder.h"
#include "controls/ThumbStrip.h"
#include "platform/qt/PopupMenu.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>

namespace {

// A 200 x 150 strip of three columns: inner area (2, 2)-(200, 141), cells 63 x 47.
struct StripFixture : ::testing::Test {
    CRecorder parent;
    CThumbStrip* strip = new CThumbStrip(&parent);
    std::vector<std::pair<unsigned, CPoint>> menus;
    PopupMenuHandler oldHandler;

    void SetUp() override
    {
        strip->m_columns = 3;
        strip->m_frame = 1;
        strip->Create("CThumbStrip", "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 160), &parent,
                      CThumbStrip::kControlId);
        oldHandler = SetPopupMenuHandler([this](unsigned id, CPoint p) {
            menus.emplace_back(id, p);
            return true;
        });
    }
    void TearDown() override { SetPopupMenuHandler(std::move(oldHandler)); }
    void Fill(int count)
    {
        CImageFile picture;
        picture.Create(80, 60, 24);
        picture.FillSolid(RGB(30, 60, 90));
        for (int i = 0; i < count; ++i)
            strip->AddItem(&picture, "item " + std::to_string(i), true);
    }
    // Paints once, which also fills in the scroll-bar and grip hit rectangles.
    QImage Shot() { return strip->grab().toImage(); }
    void Timer(UINT_PTR id) { strip->WindowProc(WM_TIMER, id, 0); }
    void Click(int x, int y) { QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); }
};

} // namespace

TEST_F(StripFixture, CellsAndHitTestsInTheClientsCoordinates)
{
    Fill(20);
    EXPECT_EQ(strip->CellWidth(), 63);
    EXPECT_EQ(strip->CellHeight(), 47);
    EXPECT_EQ(strip->MinScrollOffset(), 141 - 7 * 47 - 2);
    EXPECT_EQ(strip->CellRect(4), CRect(65, 49, 129, 97));
    // The hit test takes the client point as it is: the 2-pixel inset is not subtracted, x is
    // limited to the last column and the index is not compared with the item count.
    struct Case {
        int offset, x, y, want;
    };
    for (const Case& c : {Case{0, 2, 2, 0}, Case{0, 62, 10, 0}, Case{0, 63, 10, 1}, Case{0, 10, 46, 0},
                          Case{0, 10, 47, 3}, Case{0, 199, 10, 2}, Case{0, 1, 10, 0}, Case{0, 10, 1, 0},
                          Case{0, 10, 141, 9}, Case{-47, 10, 2, 3}, Case{-10, 10, 40, 3},
                          // pulled down past the top while springing back: row 0 still
                          Case{30, 10, 20, 0}, Case{30, 10, 76, 0}, Case{30, 10, 77, 3}}) {
        strip->SetScrollOffset(c.offset);
        EXPECT_EQ(strip->HitTest(CPoint(c.x, c.y)), c.want) << c.offset << " " << c.x << "," << c.y;
    }
    strip->SetScrollOffset(0);
    strip->SetSelection(19); // row 6 comes up to the bottom edge
    EXPECT_EQ(strip->GetScrollOffset(), 141 - 7 * 47 - 2);
    strip->SetSelection(3);
    EXPECT_EQ(strip->GetScrollOffset(), -47);
}

TEST_F(StripFixture, ClickAndDoubleClickNotifyTheItem)
{
    Fill(7);
    parent.Take();
    Click(70, 60); // cell 4
    EXPECT_EQ(strip->GetSelection(), 4);
    std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 4, strip}));
    EXPECT_FALSE(strip->WasDoubleClicked());

    // The second press of a double-click arrives as a double-click.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(70, 60), strip->mapToGlobal(QPointF(70, 60)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &dbl);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
    notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 4, strip}));
    EXPECT_TRUE(strip->WasDoubleClicked());
}

TEST_F(StripFixture, ClicksOffTheItemsNotifyThePreviousSelection)
{
    // An empty strip with nothing selected: the click tells -1, as it is.
    strip->SetSelection(-1);
    Click(30, 30);
    std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, -1, strip}));

    Fill(7);
    struct Case {
        int offset, x, y;
    };
    // Empty cells after the last item (indices 8 and 7).
    for (const Case& c : {Case{0, 140, 110}, Case{0, 100, 140}}) {
        strip->SetSelection(2);
        strip->SetScrollOffset(c.offset);
        parent.Take();
        Click(c.x, c.y);
        notes = parent.Take();
        ASSERT_EQ(notes.size(), 1u) << c.y;
        EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 2, strip})) << c.y;
        EXPECT_EQ(strip->GetSelection(), 2);
    }
}

TEST_F(StripFixture, RightClickNotifiesAtOnceAndOpensTheMenuOnlyOverAnItem)
{
    Fill(7);
    strip->SetSelection(2);
    parent.Take();
    // No menu set: the right button does nothing.
    QTest::mousePress(strip, Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_TRUE(parent.notes.empty());

    strip->m_contextMenu = 157;
    QTest::mousePress(strip, Qt::RightButton, Qt::NoModifier, QPoint(140, 110)); // empty cell
    ASSERT_EQ(parent.notes.size(), 1u); // sent, not posted
    EXPECT_EQ(parent.notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 2, strip}));
    EXPECT_TRUE(menus.empty());
    parent.Take();

    QTest::mousePress(strip, Qt::RightButton, Qt::NoModifier, QPoint(70, 10)); // item 1
    ASSERT_EQ(parent.notes.size(), 1u);
    EXPECT_EQ(parent.notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 1, strip}));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].first, 157u);
    EXPECT_EQ(menus[0].second, strip->ClientToScreen(CPoint(70, 10)));
    EXPECT_EQ(strip->GetPressedIndex(), 2);
}

TEST_F(StripFixture, DraggingScrollsWithoutSelectingThenSpringsBack)
{
    Fill(20);
    strip->SetSelection(1);
    Shot();
    parent.Take();
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(30, 60));
    QTest::mouseMove(strip, QPoint(30, 64)); // within 4 pixels: nothing moves
    EXPECT_EQ(strip->GetScrollOffset(), 0);
    QTest::mouseMove(strip, QPoint(30, 100));
    QTest::mouseMove(strip, QPoint(30, 110));
    EXPECT_EQ(strip->GetScrollOffset(), 50);
    EXPECT_EQ(strip->GetSelection(), -1);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(30, 110));
    EXPECT_TRUE(parent.Take().empty());
    EXPECT_EQ(strip->GetSelection(), 1); // the press no longer selects

    strip->SetScrollOffset(50);
    Shot();
    EXPECT_TRUE(strip->IsTimerRunning(CThumbStrip::kSpringTimer));
    std::vector<int> steps;
    while (strip->GetScrollOffset() != 0 && steps.size() < 20) {
        Timer(CThumbStrip::kSpringTimer);
        steps.push_back(strip->GetScrollOffset());
    }
    EXPECT_EQ(steps, (std::vector<int>{35, 25, 17, 12, 8, 5, 0}));

    struct Case {
        int offset, minimum, want;
    };
    for (const Case& c : {Case{-300, -190, -278}, Case{-193, -190, -190}, Case{-20, 10, -16}, Case{3, -190, 0},
                          Case{-100, -190, -100}})
        EXPECT_EQ(CThumbStrip::SpringBackStep(c.offset, c.minimum), c.want) << c.offset;
}

TEST_F(StripFixture, GripExpandsOverTheSiblingsBelowAndCollapsesBack)
{
    auto sibling = [this](int top, bool visible) {
        auto* w = new CWnd(&parent);
        w->Create("Static", "", WS_CHILD | (visible ? WS_VISIBLE : 0), CRect(10, top, 100, top + 20), &parent, 0);
        return w;
    };
    CWnd* below = sibling(170, true);
    CWnd* further = sibling(250, true);
    CWnd* outside = sibling(285, true);
    CWnd* hidden = sibling(200, false);
    strip->SetExpandedHeight(270);
    Fill(4);
    Shot();
    const CRect grip = strip->GripRect();
    ASSERT_FALSE(grip.IsRectEmpty());
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(grip.CenterPoint().x, grip.CenterPoint().y));
    ASSERT_TRUE(strip->IsExpanded());
    EXPECT_EQ(strip->GetRectInParent(), CRect(10, 10, 210, 280));
    EXPECT_FALSE(below->isVisible());
    EXPECT_FALSE(further->isVisible());
    EXPECT_TRUE(outside->isVisible());

    strip->ToggleExpanded();
    EXPECT_FALSE(strip->IsExpanded());
    EXPECT_EQ(strip->GetRectInParent(), CRect(10, 10, 210, 160));
    EXPECT_TRUE(below->isVisible());
    EXPECT_TRUE(further->isVisible());
    EXPECT_FALSE(hidden->isVisible()); // was hidden before: stays hidden

    // Never closer than 5 pixels to the parent's bottom edge (the parent is 300 high).
    strip->SetExpandedHeight(1000);
    strip->ToggleExpanded();
    EXPECT_EQ(strip->GetRectInParent().bottom, 295);
}

TEST_F(StripFixture, PaintsTheTrackAndThePoppedOutSelection)
{
    QImage shot = Shot(); // empty: one row of background, the idle track
    EXPECT_EQ(shot.pixel(195, 50), Rgb(0x827570));

    Fill(3);
    strip->SetSelection(0);
    Shot();
    Timer(CThumbStrip::kPopTimer);
    Timer(CThumbStrip::kPopTimer);
    EXPECT_EQ(strip->GetPopStep(), 2);
    shot = Shot();
    // Cell 0 is (2, 2)-(66, 50); popped out by 2 it is framed at (0, 0)-(68, 52).
    EXPECT_EQ(shot.pixel(0, 20), Rgb(0x404040));
    EXPECT_EQ(shot.pixel(67, 20), Rgb(0x404040));
    EXPECT_FALSE(strip->IsTimerRunning(CThumbStrip::kPopTimer));
}

// Moving off the scroll bar keeps its hover look; only leaving the strip clears it.
TEST_F(StripFixture, ScrollBarHoverLastsUntilTheMouseLeaves)
{
    Fill(20);
    Shot();
    auto track = [&] { return Shot().pixelColor(195, 130); };
    const QColor normal = track();
    EXPECT_EQ(normal, QColor(0x52, 0x57, 0x64));
    QTest::mouseMove(strip, QPoint(195, 60));
    const QColor hovered(0x34, 0x39, 0x46);
    EXPECT_EQ(track(), hovered);
    QTest::mouseMove(strip, QPoint(30, 30));
    EXPECT_EQ(track(), hovered);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(strip, &leave);
    EXPECT_EQ(track(), normal);
}

// The rows a count of items takes in three columns: a count that fills its last row and one that
// does not. The inner area is 139 pixels high, rows 47: the third row shows all but 2 pixels.
TEST_F(StripFixture, LastRowAndAPartlyHiddenRowFollowTheItemCount)
{
    Fill(18); // six full rows
    EXPECT_EQ(strip->MinScrollOffset(), 141 - 6 * 47 - 2);
    Fill(1); // a seventh row of one
    EXPECT_EQ(strip->MinScrollOffset(), 141 - 7 * 47 - 2);

    // Selecting an item of the partly hidden third row brings the whole row up to the bottom edge;
    // one of a row in full view moves nothing.
    strip->SetScrollOffset(0);
    strip->SetSelection(7);
    EXPECT_EQ(strip->GetScrollOffset(), 141 - 3 * 47 - 2);
    strip->SetSelection(4);
    EXPECT_EQ(strip->GetScrollOffset(), 141 - 3 * 47 - 2);
}
