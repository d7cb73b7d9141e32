#pragma once

#include "composition/UndoEntry.h"

#include <deque>
#include <memory>

// A bounded undo list with a redo list beside it; both newest first, both owning their entries.
// A push drops the oldest entry when the undo list already holds more than the limit, so the list
// keeps at most limit + 1 entries. While the suspend count is above 0 pushes are ignored.
class CUndoList {
public:
    static constexpr int kDefaultLimit = 4;

    CUndoList() = default;
    virtual ~CUndoList() = default;
    CUndoList(const CUndoList&) = delete;
    CUndoList& operator=(const CUndoList&) = delete;

    // Sets the limit, clears the suspend count and deletes every redo entry, then every undo entry.
    void Reset(int limit);
    // Deletes every entry of both lists (limit and suspend count stay).
    void DeleteAll();

    // The push rule followed by clearing the redo list. False (entry dropped, redo list kept) while
    // suspended.
    bool Push(std::unique_ptr<CUndoEntry> entry);
    // The push rule alone: the redo list is kept.
    bool PushKeepRedo(std::unique_ptr<CUndoEntry> entry);
    // Adds an undone entry at the head of the redo list (no limit applies there).
    void PushRedo(std::unique_ptr<CUndoEntry> entry);
    void ClearRedo() { m_redo.clear(); }

    // The newest entry, or null.
    CUndoEntry* PeekUndo() const { return m_undo.empty() ? nullptr : m_undo.front().get(); }
    CUndoEntry* PeekRedo() const { return m_redo.empty() ? nullptr : m_redo.front().get(); }
    // Takes the newest entry out of its list (null when empty).
    std::unique_ptr<CUndoEntry> PopUndo() { return PopFront(m_undo); }
    std::unique_ptr<CUndoEntry> PopRedo() { return PopFront(m_redo); }

    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int GetRedoCount() const { return static_cast<int>(m_redo.size()); }
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    int GetLimit() const { return m_limit; }

    void Suspend() { ++m_suspend; }
    void Resume()
    {
        if (m_suspend > 0)
            --m_suspend;
    }
    bool IsSuspended() const { return m_suspend > 0; }

private:
    using EntryList = std::deque<std::unique_ptr<CUndoEntry>>;
    static std::unique_ptr<CUndoEntry> PopFront(EntryList& list);

    EntryList m_undo;
    EntryList m_redo;
    int m_limit = kDefaultLimit;
    int m_suspend = 0;
};
