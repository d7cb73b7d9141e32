/*
 * Tests the undo and redo of object placement at two levels. The first tests drive a bare undo
 * list with hand-made entries told apart only by an id; the rest go through the composition, which
 * records the selected object's state, lets the test change it and then exchanges the two. An undo
 * or redo takes one entry and leaves its counterpart in the opposite list, so the tests check the
 * object's values together with what each list still holds. Entries name their object by id, which
 * is why deleted objects and reused ids get tests of their own.
 */
#include "tests/composition/CompositionTestKit.h"

#include "composition/PlacementSnapshot.h"

#include <memory>

namespace {

std::unique_ptr<CPlacementSnapshot> Entry(int id)
{
    auto entry = std::make_unique<CPlacementSnapshot>();
    entry->m_nId = id;
    return entry;
}

// The cast is unchecked, so pass only non-null entries that really are placement snapshots, such
// as those made by Entry.
int HeadId(const CUndoEntry* entry) { return static_cast<const CPlacementSnapshot*>(entry)->m_nId; }

} // namespace

TEST(UndoList, KeepsAtMostLimitPlusOneEntriesAndDropsTheOldest)
{
    CUndoList list;
    EXPECT_EQ(list.GetLimit(), 4);
    // Reset sets the limit to 50, so 51 entries may stay: of ids 1 to 60, those from 10 to 60
    // remain.
    list.Reset(50);
    for (int i = 1; i <= 60; ++i)
        list.Push(Entry(i));
    EXPECT_EQ(list.GetUndoCount(), 51);
    EXPECT_EQ(HeadId(list.PeekUndo()), 60);
    int oldest = 0;
    // Entries pop newest first until the list returns null, so the last id stored is that of the
    // oldest survivor.
    while (auto entry = list.PopUndo())
        oldest = HeadId(entry.get());
    EXPECT_EQ(oldest, 10) << "the 9 oldest are gone";
}

TEST(UndoList, PushClearsRedoButPushKeepRedoAndSuspendedPushesDoNot)
{
    CUndoList list;
    list.Push(Entry(1));
    list.PushRedo(Entry(2));
    list.PushKeepRedo(Entry(3));
    EXPECT_EQ(list.GetRedoCount(), 1);
    list.Suspend();
    // A push while suspended reports false and leaves both lists as they were.
    EXPECT_FALSE(list.Push(Entry(4)));
    EXPECT_EQ(list.GetUndoCount(), 2);
    EXPECT_EQ(list.GetRedoCount(), 1);
    list.Resume();
    EXPECT_TRUE(list.Push(Entry(5)));
    EXPECT_EQ(list.GetRedoCount(), 0);
    // Reset has to lift a suspension as well as empty the list, or later pushes would go on being
    // refused.
    list.Suspend();
    list.Reset(4);
    EXPECT_FALSE(list.IsSuspended());
    EXPECT_FALSE(list.CanUndo());
}

class PlacementUndo : public CompositionFixture {
protected:
    PlacementUndo()
    {
        for (int i = 0; i < 3; ++i)
            ids[i] = AddObject(10, 10, 0.1 * i, 0.1 * i).m_nId;
    }
    // Looks the object up by id each time, since tests reorder and delete objects; the result is
    // dereferenced, so the object must still be in the list.
    CCompObject& Object(int i) { return *list.FindObjectById(ids[i]); }
    int ids[3] = {};
};

TEST_F(PlacementUndo, UndoAndRedoExchangeTheWholeSnapshot)
{
    composition.PushPlacementUndo();
    EXPECT_FALSE(composition.CanUndo()) << "no selection, no entry";

    CCompObject& o = Object(1);
    composition.SelectById(o.m_nId);
    composition.PushPlacementUndo();
    o.m_dOffsetX = 0.7;
    o.m_corners[2] = {0.2, 0.9};
    o.m_dRot3DY = 12.0;
    o.m_adjust.m_nInWhite[1] = 200;
    o.m_adjust.m_dGamma[2] = 1.4;
    o.m_adjust.m_nHue = -30;
    o.m_nBlendDepth = 3;
    o.m_bFeatherFix = 0;
    o.m_bChanged = 0;
    // Set by hand so that the undo can be seen to reset it to 0.
    composition.m_nCacheOwnerId = o.m_nId;
    const int updates = frame.parameterUpdates;

    composition.UndoPlacement();
    EXPECT_EQ(o.m_dOffsetX, 0.1);
    EXPECT_EQ(o.m_corners[2].x, 0.0);
    EXPECT_EQ(o.m_corners[2].y, 1.0);
    EXPECT_EQ(o.m_dRot3DY, 0.0);
    EXPECT_EQ(o.m_adjust.m_nInWhite[1], 255);
    EXPECT_EQ(o.m_adjust.m_dGamma[2], 1.0);
    EXPECT_EQ(o.m_adjust.m_nHue, 0);
    EXPECT_EQ(o.m_nBlendDepth, 10);
    EXPECT_EQ(o.m_bFeatherFix, 1);
    EXPECT_EQ(o.m_bChanged, 1);
    EXPECT_EQ(composition.m_nCacheOwnerId, 0);
    EXPECT_EQ(frame.parameterUpdates, updates + 1);
    EXPECT_EQ(frame.waitDepth, 0);
    EXPECT_FALSE(composition.CanUndo());
    ASSERT_TRUE(composition.CanRedo());

    composition.RedoPlacement();
    EXPECT_EQ(o.m_dOffsetX, 0.7);
    EXPECT_EQ(o.m_corners[2].y, 0.9);
    EXPECT_EQ(o.m_adjust.m_nHue, -30);
    EXPECT_EQ(o.m_bFeatherFix, 0);
    EXPECT_TRUE(composition.CanUndo());
    EXPECT_FALSE(composition.CanRedo());
}

TEST_F(PlacementUndo, DepthOrderEntriesMoveTheObjectBackAndForth)
{
    CCompObject& o = Object(0);
    composition.SelectById(o.m_nId);
    EXPECT_TRUE(composition.BringSelectedForward()); // entry at index 0, object now at 1
    list.MoveToTop(o.m_nId);                          // moved again by other means: index 2
    const double x = o.m_dOffsetX;
    o.m_dOffsetX = 0.9;

    composition.UndoPlacement();
    EXPECT_EQ(list.IndexOfId(o.m_nId), 0);
    EXPECT_EQ(o.m_dOffsetX, 0.9) << "a depth-order entry leaves the placement alone";
    // The undo recorded index 2, where the object stood at that moment, not the 1 that
    // BringSelectedForward gave it.
    composition.RedoPlacement();
    EXPECT_EQ(list.IndexOfId(o.m_nId), 2) << "back where it was just before the undo";
    composition.UndoPlacement();
    EXPECT_EQ(list.IndexOfId(o.m_nId), 0);
    o.m_dOffsetX = x;
}

TEST_F(PlacementUndo, APushAfterAnUndoEmptiesRedoAndARedoKeepsTheRest)
{
    CCompObject& o = Object(2);
    composition.SelectById(o.m_nId);
    // The second and third entries hold opacity 90 and 80, and the object ends at 70. Two undos
    // bring back 80, then 90, leaving 70 and 80 for redo; one redo takes the 80.
    for (int step = 1; step <= 3; ++step) {
        composition.PushPlacementUndo();
        o.m_nOpacity = 100 - step * 10;
    }
    composition.UndoPlacement();
    composition.UndoPlacement();
    EXPECT_EQ(o.m_nOpacity, 90);
    EXPECT_EQ(composition.GetUndoList().GetRedoCount(), 2);
    composition.RedoPlacement();
    EXPECT_EQ(o.m_nOpacity, 80);
    EXPECT_EQ(composition.GetUndoList().GetRedoCount(), 1) << "redo keeps the remaining entries";
    composition.PushPlacementUndo();
    EXPECT_FALSE(composition.CanRedo());
}

TEST_F(PlacementUndo, EntriesOfDeletedObjectsAreSkippedNotKept)
{
    CCompObject& kept = Object(0);
    composition.SelectById(kept.m_nId);
    composition.PushPlacementUndo();
    kept.m_nAmbient = 44;
    composition.SelectById(ids[1]);
    composition.PushPlacementUndo();
    // The newest entry now names a missing object, so a single undo call must pass over it and
    // reach the entry for the kept object.
    list.RemoveObject(ids[1]);

    composition.UndoPlacement();
    EXPECT_EQ(kept.m_nAmbient, 0) << "the stale entry is dropped and the next one undone";
    EXPECT_FALSE(composition.CanUndo());

    composition.SelectById(ids[2]);
    composition.PushPlacementUndo();
    list.RemoveObject(ids[2]);
    // CanUndo still reports true for a stale entry; it is the undo call that finds the object gone
    // and discards it.
    EXPECT_TRUE(composition.CanUndo());
    composition.UndoPlacement();
    EXPECT_FALSE(composition.CanUndo()) << "Undo never stays enabled while doing nothing";
}

TEST_F(PlacementUndo, ClearingForAnotherProjectEmptiesBothLists)
{
    composition.SelectById(ids[0]);
    composition.PushPlacementUndo();
    composition.PushPlacementUndo();
    // Two pushes and one undo leave an entry in each list, so the clearing is tested on both.
    composition.UndoPlacement();
    ASSERT_TRUE(composition.CanUndo());
    ASSERT_TRUE(composition.CanRedo());

    // The next project's objects may reuse the ids the entries name.
    list.DeleteAll();
    // Restarts the numbering so that the next object gets id 1; an entry that outlived the
    // clearing could then act on an unrelated object.
    SetLastObjectId(0);
    composition.ClearPlacementUndo();
    CCompObject& reused = AddObject(10, 10, 0.5, 0.5);
    ASSERT_EQ(reused.m_nId, 1);
    EXPECT_FALSE(composition.CanUndo());
    EXPECT_FALSE(composition.CanRedo());
    composition.UndoPlacement();
    EXPECT_EQ(reused.m_dOffsetX, 0.5);
}
