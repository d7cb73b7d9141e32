/*
 * Moves owned entries in and out of the two lists at the front, so the back holds the oldest. Push
 * builds on PushKeepRedo and clears the redo list only once the entry is accepted.
 */
#include "composition/UndoList.h"

void CUndoList::Reset(int limit)
{
    m_limit = limit;
    m_suspend = 0;
    m_redo.clear();
    m_undo.clear();
}

void CUndoList::DeleteAll()
{
    m_redo.clear();
    m_undo.clear();
}

bool CUndoList::Push(std::unique_ptr<CUndoEntry> entry)
{
    if (!PushKeepRedo(std::move(entry)))
        return false;
    m_redo.clear();
    return true;
}

bool CUndoList::PushKeepRedo(std::unique_ptr<CUndoEntry> entry)
{
    if (!entry || m_suspend > 0)
        return false;
    // Tested before the insertion: with a limit of 4 the fifth entry still fits, and the sixth
    // drops the oldest.
    if (static_cast<int>(m_undo.size()) > m_limit)
        m_undo.pop_back();
    m_undo.push_front(std::move(entry));
    return true;
}

void CUndoList::PushRedo(std::unique_ptr<CUndoEntry> entry)
{
    if (entry)
        m_redo.push_front(std::move(entry));
}

std::unique_ptr<CUndoEntry> CUndoList::PopFront(EntryList& list)
{
    if (list.empty())
        return nullptr;
    std::unique_ptr<CUndoEntry> entry = std::move(list.front());
    list.pop_front();
    return entry;
}
