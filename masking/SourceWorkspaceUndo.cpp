// The mask undo, the mask clipboard and the selection limit of the source workspace.
#include "composition/CompObject.h"
#include "masking/MaskUndoEntry.h"
#include "masking/SourceWorkspace.h"

#include <memory>

// Works on copies of the current object's alpha plane, which serve as undo entries, as a clipboard
// and as the backup behind a selection limit. An undo entry is taken before an edit; stepping
// swaps it with the live alpha and moves it to the opposite list. A selection path is drawn into a
// gray plane of the source's size, and the alpha of that moment is kept beside it. Readers get the
// plane and the backup only while both are valid.
void CSourceWorkspace::PushMaskUndo()
{
    const CCompObject* object = GetCurrentObject();
    if (!object || !object->m_source.IsValid() || m_maskUndo.IsSuspended())
        return;
    auto entry = std::make_unique<CMaskUndoEntry>();
    const CDib32& source = object->m_source;
    entry->m_mask.FromAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
    m_maskUndo.Push(std::move(entry));
}

// The entry goes into the source's alpha (only when the sizes match) and takes the alpha it
// replaces, so that it can be swapped back.
void CSourceWorkspace::SwapWithAlpha(CMaskUndoEntry& entry)
{
    // The object is used unchecked here, so the caller must have made sure there is one, as
    // StepMask does.
    CDib32& source = GetCurrentObject()->m_source;
    CGrayBuffer current;
    // Copied before ToAlpha overwrites it, or the state being left would be lost.
    current.FromAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
    entry.m_mask.ToAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
    if (current.IsValid())
        entry.m_mask = std::move(current);
}

void CSourceWorkspace::StepMask(bool redo)
{
    CCompObject* object = GetCurrentObject();
    if (!object)
        return;
    // One entry serves both directions. With alpha A edited to B, the entry holds A; undo puts A
    // back and leaves B in the entry for redo, which swaps them again.
    if (std::unique_ptr<CUndoEntry> popped = redo ? m_maskUndo.PopRedo() : m_maskUndo.PopUndo()) {
        SwapWithAlpha(*static_cast<CMaskUndoEntry*>(popped.get()));
        // Redo keeps the rest of the redo list; the undo list keeps its limit.
        if (redo)
            m_maskUndo.PushKeepRedo(std::move(popped));
        else
            m_maskUndo.PushRedo(std::move(popped));
    }
    object->MarkChanged();
    UpdateWholeDisplay();
}

void CSourceWorkspace::CopyMask()
{
    const CCompObject* object = GetCurrentObject();
    if (!object || !object->m_source.IsValid())
        return;
    const CDib32& source = object->m_source;
    m_maskClipboard.FromAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
}

void CSourceWorkspace::PasteMask()
{
    CCompObject* object = GetCurrentObject();
    if (!object || object->IsClone() || !object->m_source.IsValid() || !m_maskClipboard.IsValid())
        return;
    // Must come before ToAlpha, since the entry is a copy of the alpha as it stands now.
    PushMaskUndo();
    CDib32& source = object->m_source;
    CGrayBuffer work;
    // The resize is done on a copy, so the clipboard keeps its own size for later pastes onto
    // sources of other sizes.
    work.Copy(m_maskClipboard);
    work.Resize(source.GetWidth(), source.GetHeight());
    work.ToAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
}

void CSourceWorkspace::SaveMaskForSelectionLimit()
{
    const CCompObject* object = GetCurrentObject();
    if (!object)
        return;
    const CDib32& source = object->m_source;
    m_limitBackup.FromAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
}

void CSourceWorkspace::ClearSelectionLimit()
{
    m_selectionLimit.Free();
    m_limitBackup.Free();
}

void CSourceWorkspace::MakeSelectionPath(const CCurvePath& outline)
{
    m_selection.CopyFrom(outline);
    // Reset before the build, because the fill reads the inverted flag.
    m_nSelInverted = 0;
    m_nSelDisabled = 0;
    BuildSelectionLimit();
}

void CSourceWorkspace::BuildSelectionLimit()
{
    if (!m_selection.HasPoints())
        return;
    SaveMaskForSelectionLimit();
    RefillSelectionLimit();
}

// Redraws the plane alone and leaves the backup as it was.
void CSourceWorkspace::RefillSelectionLimit()
{
    CDib32* source = GetCurrentSourceImage();
    if (!source || !source->IsValid() || !m_selection.HasPoints())
        return;
    m_selectionLimit.Create(source->GetWidth(), source->GetHeight());
    m_selectionLimit.Clear();
    m_selection.FillIntoGray(m_selectionLimit.GetBits(), source->GetWidth(), source->GetHeight(), 0.0, 0,
                             m_nSelInverted, 0);
}

void CSourceWorkspace::RemoveSelection()
{
    // The alpha is not touched: the backup is dropped, not written back.
    ForgetSelectionPath();
    ClearSelectionLimit();
}

void CSourceWorkspace::ForgetSelectionPath()
{
    m_selection.RemoveAll();
    m_nSelInverted = 0;
    m_nSelDisabled = 0;
}

const CGrayBuffer* CSourceWorkspace::GetLimitPlane() const
{
    return m_selectionLimit.IsValid() && m_limitBackup.IsValid() ? &m_selectionLimit : nullptr;
}

const CGrayBuffer* CSourceWorkspace::GetKeptMask() const
{
    return m_selectionLimit.IsValid() && m_limitBackup.IsValid() ? &m_limitBackup : nullptr;
}
