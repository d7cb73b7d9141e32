/*
 * Checks the tab control's selection rules, its notes to the parent and its painting, including
 * tabs that do not fit. A selection made from code sends TCN_SELCHANGE alone, whereas a click
 * first sends TCN_SELCHANGING, which the parent can refuse through notifyAnswer. Tab positions are
 * asked from the control with GetItemRect, so clicks and sampled pixels follow the real tab widths
 * and not fixed numbers.
 */
#include "Recorder.h"
#include "controls/SkinTabCtrl.h"
#include "platform/qt/SpinButtonCtrl.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

struct TabFixture : ::testing::Test {
    CRecorder parent;
    CSkinTabCtrl* tabs = new CSkinTabCtrl(&parent);
    void SetUp() override
    {
        tabs->Create("SysTabControl32", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 390, 200), &parent, 1106);
        // Inserting at the current count appends, so the tabs keep this order and have indexes 0
        // to 4.
        for (const char* t : {"RGB", "Red", "Green", "Blue", "Intensity"})
            tabs->InsertItem(tabs->GetItemCount(), t);
        // Leaves the recorder empty, so that each test sees only its own notifications.
        parent.Take();
    }
    CPoint Centre(int tab) const
    {
        CRect r;
        tabs->GetItemRect(tab, &r);
        return r.CenterPoint();
    }
    // Clicks the middle of the tab, clear of the few pixels at its sides that a selected neighbour
    // may cover.
    void ClickTab(int tab)
    {
        const CPoint c = Centre(tab);
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, c.y));
    }
    QImage Paint() const { return tabs->grab().toImage(); }
};

} // namespace

TEST_F(TabFixture, SelectionFromCodeTellsTheParentEveryTime)
{
    EXPECT_EQ(tabs->GetCurSel(), 0);
    // Returns the previous selection, here the first tab, which is selected without any call to
    // SetCurSel.
    EXPECT_EQ(tabs->SetCurSel(2), 0);
    std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u); // no TCN_SELCHANGING before it
    EXPECT_EQ(notes[0], (Note{WM_NOTIFY, TCN_SELCHANGE, 1106, tabs}));
    EXPECT_TRUE(tabs->GetStyle() & WS_VISIBLE);

    // What it has already, and a tab it does not have: the parent is told all the same, and the
    // control shows again.
    EXPECT_EQ(tabs->SetCurSel(2), 2);
    // A tab that does not exist gives -1 and leaves the selection at 2, though the parent still
    // gets its note.
    EXPECT_EQ(tabs->SetCurSel(9), -1);
    notes = parent.Take();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{WM_NOTIFY, TCN_SELCHANGE, 1106, tabs}));
    EXPECT_EQ(notes[1], (Note{WM_NOTIFY, TCN_SELCHANGE, 1106, tabs}));
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_TRUE(tabs->GetStyle() & WS_VISIBLE);
}

TEST_F(TabFixture, ClickAsksTheParentAndAVetoKeepsTheControlShown)
{
    ClickTab(1);
    std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].code, TCN_SELCHANGING);
    EXPECT_EQ(notes[1].code, TCN_SELCHANGE);
    EXPECT_EQ(tabs->GetCurSel(), 1);

    // A nonzero answer to TCN_SELCHANGING forbids the change. It stays in force for later clicks,
    // since nothing resets it.
    parent.notifyAnswer = 1; // the parent refuses
    ClickTab(3);
    notes = parent.Take();
    // After a refusal no TCN_SELCHANGE may follow, or the parent would switch pages while the old
    // tab stays selected.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, TCN_SELCHANGING);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(tabs->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(Paint().pixel(Centre(3).x, tabs->height() - 20), Rgb(CSkinTabCtrl::kPage)); // still paints
}

TEST_F(TabFixture, PaintsDarkTabsAndTheSelectedOneOpenToThePage)
{
    // With the second tab selected, the first shows the ordinary look. The selected tab reaches 3
    // pixels over its neighbour, so the first one is sampled near its left side.
    tabs->SetCurSel(1);
    parent.Take();
    const QImage img = Paint();
    CRect first, second;
    tabs->GetItemRect(0, &first);
    tabs->GetItemRect(1, &second);
    EXPECT_EQ(img.pixel(first.left + 4, first.bottom - 3), Rgb(CSkinTabCtrl::kTab));
    EXPECT_EQ(img.pixel(second.left + 4, second.bottom - 3), Rgb(CSkinTabCtrl::kPage));
    EXPECT_EQ(img.pixel(first.left + 1, first.bottom - 3), Rgb(CSkinTabCtrl::kLine));       // tab edge
    // Under the selected tab the page frame is interrupted, which joins tab and page; under the
    // first tab the same row still shows the line.
    EXPECT_EQ(img.pixel(second.left + 6, second.bottom + 1), Rgb(CSkinTabCtrl::kPage));     // gap under it
    EXPECT_EQ(img.pixel(first.left + 6, first.bottom + 1), Rgb(CSkinTabCtrl::kLine));       // page frame
    EXPECT_EQ(img.pixel(tabs->width() - 1, tabs->height() / 2), Rgb(CSkinTabCtrl::kLine));  // its right side
}

TEST_F(TabFixture, SelectedTabWidensTowardItsNeighbours)
{
    CRect r;
    tabs->GetItemRect(0, &r);
    // The first tab has no neighbour on its left, so it widens by 3 to the right only.
    EXPECT_EQ(tabs->SelectedRect(false), CRect(r.left, r.top, r.right + 3, r.bottom));
    tabs->SetCurSel(4); // the last: nothing follows it
    tabs->GetItemRect(4, &r);
    EXPECT_EQ(tabs->SelectedRect(false), CRect(r.left - 3, r.top, r.right, r.bottom));
    // The argument true also raises the top by 2; the sides are compared only with false.
    EXPECT_EQ(tabs->SelectedRect(true).top, r.top - 2);
}

TEST_F(TabFixture, TabsThatDoNotFitScrollAndEndInATornEdge)
{
    // Only 150 pixels wide now, too narrow for the five tabs, which brings up the scroll arrows.
    tabs->MoveWindow(CRect(10, 10, 160, 200));
    ASSERT_FALSE(tabs->UpDownArea().IsRectEmpty());
    CSpinButtonCtrl* arrows = tabs->UpDown();
    // Stops the test when there are no arrows, since the pointer is used from here on.
    ASSERT_TRUE(arrows && arrows->isVisible());
    EXPECT_EQ(arrows->GetRectInParent(), tabs->UpDownArea());

    // The right arrow scrolls one tab: the first one moves out to the left.
    QTest::mouseClick(arrows, Qt::LeftButton, Qt::NoModifier, QPoint(arrows->width() - 3, arrows->height() / 2));
    EXPECT_EQ(tabs->FirstVisible(), 1);
    CRect r;
    tabs->GetItemRect(0, &r);
    EXPECT_LT(r.left, 0);
    EXPECT_EQ(tabs->LeftmostTab(), 1);

    // A tab reaching the arrows stops 4 pixels before them.
    const int cut = tabs->UpDownArea().left - 4;
    const QImage img = Paint();
    // Looks for the tab that starts before the arrows and reaches them. Without one the pixels
    // below would prove nothing, so -1 ends the test.
    int partly = -1;
    for (int i = 0; i < tabs->GetItemCount(); ++i) {
        tabs->GetItemRect(i, &r);
        if (r.left < tabs->UpDownArea().left && r.right >= tabs->UpDownArea().left)
            partly = i;
    }
    ASSERT_GE(partly, 0);
    // After the loop r holds the last tab's rectangle. Only its top is used, which relies on the
    // tabs standing in one row.
    EXPECT_EQ(img.pixel(cut - 1, r.top), Rgb(CSkinTabCtrl::kLine)); // the tab's top runs up to the cut
    EXPECT_EQ(img.pixel(cut - 2, r.top + 3), Rgb(CSkinTabCtrl::kTab));
    EXPECT_EQ(img.pixel(cut + 1, r.top + 1), Rgb(CSkinTabCtrl::kTab)); // no cut corner: the edge is torn
}
