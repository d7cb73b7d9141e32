// CComposition: the placement undo. Undo and redo exchange the newest entry with the object's
// current state, so the same record travels between the two lists.
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/FrameServices.h"
#include "composition/ObjectList.h"
#include "composition/PlacementSnapshot.h"
#include "composition/WaitCursor.h"

#include <memory>

// Records the selected object's state before a change and later swaps it back. The push methods
// store a snapshot with either -1 or a list index, and that index decides whether ExchangeSnapshot
// restores the placement or the position in the object list. Nothing is recorded without a
// selection or while the undo list is suspended, so callers must push before they alter the
// object.
void CComposition::PushSnapshot(int listIndex)
{
    const CCompObject* object = GetSelectedObject();
    if (!object || m_undo.IsSuspended())
        return;
    auto snapshot = std::make_unique<CPlacementSnapshot>();
    snapshot->CaptureFrom(*object, listIndex);
    m_undo.Push(std::move(snapshot));
}

void CComposition::PushPlacementUndo() { PushSnapshot(-1); }

void CComposition::PushZOrderUndo()
{
    if (GetSelectedObject())
        PushSnapshot(m_pObjects->IndexOfId(m_nSelectedId));
}

void CComposition::UndoPlacement()
{
    CWaitCursor wait;
    ExchangeSnapshot(true);
}

void CComposition::RedoPlacement()
{
    CWaitCursor wait;
    ExchangeSnapshot(false);
}

void CComposition::ExchangeSnapshot(bool undo)
{
    for (;;) {
        auto* head = static_cast<CPlacementSnapshot*>(undo ? m_undo.PeekUndo() : m_undo.PeekRedo());
        if (!head)
            return;
        CCompObject* object = m_pObjects ? m_pObjects->FindObjectById(head->m_nId) : nullptr;
        // The popped entry now owns the record that head points to, so head stays usable until
        // entry is moved away.
        std::unique_ptr<CUndoEntry> entry = undo ? m_undo.PopUndo() : m_undo.PopRedo();
        // An entry whose object is gone can never act again: drop it and try the next one.
        if (!object)
            continue;
        // The old state is copied out first, because the next line overwrites the record with the
        // current one.
        const CPlacementSnapshot kept = *head;
        head->CaptureFrom(*object, -1);
        if (kept.IsZOrderEntry()) {
            // The current index must be read before the move; otherwise the opposite step would
            // find the new position and change nothing.
            head->m_nListIndex = m_pObjects->IndexOfId(object->m_nId);
            m_pObjects->MoveToIndex(object->m_nId, kept.m_nListIndex);
        } else {
            kept.ApplyTo(*object);
            CFrameServices::Get().UpdateObjectParameters();
        }
        if (undo)
            m_undo.PushRedo(std::move(entry));
        else
            m_undo.PushKeepRedo(std::move(entry));
        object->MarkChanged();
        InvalidateCache();
        return;
    }
}

void CComposition::CopySnapshot(CPlacementSnapshot& destination, const CPlacementSnapshot& source)
{
    destination = source;
}

void CComposition::DestroyUndoList() { m_undo.DeleteAll(); }
