// Liquify mode: the liquify dialog laid over the whole view warps the current source through the
// object's displacement map. The view opens it, and ends it by Apply (keep), Cancel (discard this
// session), Remove (drop the warp) or by leaving it for another command (keep, and remember the
// brush).
#include "docview/CorvalaView.h"

#include "composition/CompObject.h"
#include "composition/DisplacementMap.h"
#include "composition/ObjectList.h"
#include "composition/WaitCursor.h"
#include "controls/SkinScrollBar.h"
#include "liquify/LiquifyDlg.h"
#include "masking/SourceWorkspace.h"

#include <utility>
#include <vector>

namespace {

constexpr const char* kLiquifyPrompt =
    "Use the Liquify Tools to push pixels around. Press Apply (Enter) when you are finished or Cancel (Esc).";

std::vector<brush::Cell> CellsOf(const CDisplacementMap& map)
{
    const std::size_t n = static_cast<std::size_t>(map.GetWidth()) * map.GetHeight();
    std::vector<brush::Cell> cells(n);
    const DisplacementCell* from = map.GetCells();
    for (std::size_t i = 0; i < n; ++i)
        cells[i] = {from[i].dx, from[i].dy};
    return cells;
}

} // namespace

CCompObject* CCorvalaView::LiquifiedObject() const
{
    CSourceWorkspace* ws = Workspace();
    return ws && m_nLiquifyObjectId > 0 ? ws->GetObjectList().FindObjectById(m_nLiquifyObjectId) : nullptr;
}

void CCorvalaView::OnLiquify()
{
    if (!m_pDocument || !IsSource())
        return;
    if (m_pLiquify) {
        CancelLiquify();
        return;
    }
    CloseImageBrowser();
    CloseAutoMasking();
    CSourceWorkspace* ws = Workspace();
    // The knock-out mask's editing object is a stand-in for the backdrop: nothing to liquify.
    if (!ws || ws->IsEditingKnockOut())
        return;
    ws->RestoreTempOriginal();
    CCompObject* object = ws->GetCurrentObject();
    if (!object)
        return;
    object->BeginLiquify();
    CDisplacementMap* map = object->m_pLiquify.get();
    const CDib32* original = object->GetLiquifyOriginal();
    if (!map || !original || !original->IsValid())
        return;
    map->FitCellsToOriginal();
    if (map->GetWidth() != original->GetWidth() || map->GetHeight() != original->GetHeight())
        return;

    m_pDocument->SetToolPanel(SourcePanelMode::NoSliders);
    m_pHBar->ShowWindow(SW_HIDE);
    m_pVBar->ShowWindow(SW_HIDE);
    // The dialog copies the picture and the cells when it initialises, inside CreateAt.
    const std::vector<brush::Cell> cells = CellsOf(*map);
    m_pLiquify = new CLiquifyDlg(nullptr);
    m_nLiquifyObjectId = object->m_nId;
    m_pLiquify->SetHost(this);
    m_pLiquify->SetSource(original, cells.data(), true);
    if (!m_pLiquify->CreateAt(this, GetClientRect())) {
        delete std::exchange(m_pLiquify, nullptr);
        m_nLiquifyObjectId = 0;
        object->DropEmptyLiquify();
        m_pHBar->ShowWindow(SW_SHOW);
        m_pVBar->ShowWindow(SW_SHOW);
        return;
    }
    m_pLiquify->Window().setFocus();
    m_nTool = Liquify;
    ShowHelpTopic("liquify");
    SetStatusPrompt(kLiquifyPrompt);
    InvalidateErase();
}

void CCorvalaView::CloseLiquify()
{
    // The call may come from inside the dialog's own button handler: it goes from the event loop.
    std::exchange(m_pLiquify, nullptr)->CloseLater();
    m_nLiquifyObjectId = 0;
    m_pHBar->EnableWindow(true);
    m_pVBar->EnableWindow(true);
    m_pHBar->ShowWindow(SW_SHOW);
    m_pVBar->ShowWindow(SW_SHOW);
    UpdateScrollBars();
    if (CSourceWorkspace* ws = Workspace())
        ws->UpdateWholeDisplay();
    setFocus();
}

namespace {

// Copies the dialog's cells into the object's map (both have the original's size).
void KeepCells(CLiquifyDlg& dialog, CCompObject& object)
{
    CDisplacementMap* map = object.m_pLiquify.get();
    const CLiquifyModel& model = dialog.Window().Model();
    if (!map || !map->HasCells() || model.GetCellsWidth() != map->GetWidth() ||
        model.GetCellsHeight() != map->GetHeight())
        return;
    std::vector<brush::Cell> cells(static_cast<std::size_t>(map->GetWidth()) * map->GetHeight());
    dialog.Window().GetDisplacement(cells.data());
    DisplacementCell* to = map->GetCells();
    for (std::size_t i = 0; i < cells.size(); ++i)
        to[i] = {cells[i].dx, cells[i].dy};
}

} // namespace

void CCorvalaView::MarkLiquifyChanged(CCompObject& object)
{
    Edit(EditUndo::None, [&] {
        object.MarkChanged();
        if (CSourceWorkspace* ws = Workspace())
            ws->MarkClonesChanged(object.m_nId);
    });
}

void CCorvalaView::EndLiquify()
{
    CloseLiquify();
    SelectTool(PaintMask);
    InvalidateErase();
}

void CCorvalaView::ApplyLiquify()
{
    if (!m_pLiquify)
        return;
    if (CCompObject* object = LiquifiedObject()) {
        KeepCells(*m_pLiquify, *object);
        object->ApplyLiquify();
        MarkLiquifyChanged(*object);
    }
    EndLiquify();
}

void CCorvalaView::CancelLiquify()
{
    if (!m_pLiquify)
        return;
    // The map keeps the cells it had before the dialog opened; one that never moved a pixel goes.
    if (CCompObject* object = LiquifiedObject())
        object->DropEmptyLiquify();
    EndLiquify();
}

void CCorvalaView::RemoveLiquify()
{
    if (!m_pLiquify)
        return;
    if (CCompObject* object = LiquifiedObject()) {
        object->RemoveLiquify();
        MarkLiquifyChanged(*object);
    }
    EndLiquify();
}

void CCorvalaView::LeaveLiquify()
{
    if (!m_pLiquify)
        return;
    ShowHelpTopic("index");
    {
        CWaitCursor wait;
        CCompObject* object = LiquifiedObject();
        if (object)
            KeepCells(*m_pLiquify, *object);
        m_pLiquify->StoreBrushSettings();
        if (object) {
            object->ApplyLiquify();
            MarkLiquifyChanged(*object);
        }
    }
    CloseLiquify();
    // The command that leaves liquify takes its own tool; when none does (another source became
    // current), the liquify tool, which does nothing without its dialog, gives way to Paint Mask.
    if (m_nTool == Liquify) {
        m_nTool = PaintMask;
        if (m_pDocument)
            m_pDocument->SetToolPanel(SourcePanelMode::Brush);
        ShowToolPromptAndHelp();
    }
    InvalidateErase();
}

void CCorvalaView::OnRemoveLiquify()
{
    if (!m_pDocument || !IsSource())
        return;
    if (m_pLiquify) {
        RemoveLiquify();
        return;
    }
    CSourceWorkspace* ws = Workspace();
    if (!ws || !ws->IsCurrentObjectLiquified())
        return;
    CCompObject* object = ws->GetCurrentObject();
    Edit(EditUndo::None, [&] {
        object->RemoveLiquify();
        object->MarkChanged();
        ws->MarkClonesChanged(object->m_nId);
    });
    ws->UpdateWholeDisplay();
    InvalidateErase();
}
