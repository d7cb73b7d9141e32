/*
 * Drives the object list by id and compares the order from index 0, the bottom, to the last index,
 * the top. Both tests first set the shared id counter to 0, so the first object gets id 1. The
 * moves act on one list in turn, so each expected order depends on the calls before it.
 */
#include "composition/ObjectList.h"

#include "composition/CompObject.h"

#include <gtest/gtest.h>

namespace {
std::vector<int> Ids(const CObjectList& list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetAt(i)->m_nId);
    return ids;
}
} // namespace

TEST(ObjectList, FindsAndOrdersObjects)
{
    SetLastObjectId(0);
    CObjectList list;
    const int a = list.AddNewObject(), b = list.AddNewObject(), c = list.AddNewObject();
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.IndexOfId(c), 2);
    // Index 0 is also where the first object sits, so ContainsId or a null FindObjectById is
    // needed to tell a missing id apart.
    EXPECT_EQ(list.IndexOfId(99), 0) << "a missing id reads as index 0";
    EXPECT_FALSE(list.ContainsId(99));
    EXPECT_EQ(list.FindObjectById(99), nullptr);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_TRUE(list.Contains(list.FindObjectById(b)));

    // The top object cannot go higher nor the bottom one lower: such a call returns false and
    // leaves the order alone.
    EXPECT_FALSE(list.MoveToTop(c));
    EXPECT_FALSE(list.MoveUp(c));
    EXPECT_FALSE(list.MoveToBottom(a));
    EXPECT_FALSE(list.MoveDown(a));
    EXPECT_FALSE(list.MoveUp(99));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));

    EXPECT_TRUE(list.MoveUp(a));
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(list.MoveToTop(b));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(list.MoveToBottom(b));
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(list.MoveDown(c));
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1}));
    EXPECT_TRUE(list.MoveToIndex(a, 0));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    // True means that the id was found, not that anything moved.
    EXPECT_TRUE(list.MoveToIndex(a, 7)) << "an existing object with an index out of range";
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(list.MoveToIndex(99, 0));

    list.FindObjectById(b)->m_bHide = 1;
    list.ShowAll();
    EXPECT_EQ(list.FindObjectById(b)->m_bHide, 0);
    EXPECT_EQ(list.FindObjectById(b)->m_bChanged, 1);
}

TEST(ObjectList, RemovingAnObjectRemovesCloneChains)
{
    SetLastObjectId(0);
    CObjectList list;
    const int base = list.AddNewObject();
    const int keep = list.AddNewObject();
    // Clones listed before their sources, so the scan must restart at index 0.
    const int grandchild = list.AddNewObject();
    const int child = list.AddNewObject();
    const int shadow = list.AddNewObject();
    list.FindObjectById(child)->m_nCloneOf = base;
    list.FindObjectById(grandchild)->m_nCloneOf = child;
    list.FindObjectById(shadow)->m_nShadowCloneOf = base;
    // The order becomes 3, 1, 2, 4, 5. Removing base 1 orphans child 4, and only the removal of 4
    // orphans grandchild 3 at index 0.
    list.MoveToBottom(grandchild);
    EXPECT_TRUE(list.HasClonesOf(base));
    list.MarkClonesChanged(base);
    EXPECT_EQ(list.FindObjectById(child)->m_bChanged, 1);
    EXPECT_EQ(list.FindObjectById(grandchild)->m_bChanged, 0);

    EXPECT_TRUE(list.RemoveObject(base));
    EXPECT_EQ(Ids(list), (std::vector<int>{keep, shadow})) << "shadow clones stay";
    EXPECT_FALSE(list.RemoveObject(base));
    // RemoveObject has already dropped the chain, and shadow does not count as an orphan although
    // its source is gone.
    EXPECT_EQ(list.RemoveOrphanClones(), 0);
}
