#include "docview/ViewLiquify.h"

#include "docview/ViewCommandHost.h"
#include "docview/WorkBesideTheWindows.h"

#include "composition/CompObject.h"
#include "composition/DisplacementMap.h"
#include "composition/ObjectList.h"
#include "composition/WaitCursor.h"
#include "liquify/LiquifyDlg.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/DisplaySync.h"

#include <memory>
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

CViewLiquify::CViewLiquify(IViewCommandHost& view) : m_view(view)
{
    OnCommand(ID_REMOVE_LIQUIFY, [this](unsigned) { OnRemoveLiquify(); });
    OnUpdateCommand(ID_REMOVE_LIQUIFY, [this](CCmdUI& ui) {
        if (const IViewDocument* doc = m_view.Document())
            ui.Enable(m_view.IsSource() && doc->IsCurrentObjectLiquified());
    });
}

CViewLiquify::~CViewLiquify()
{
    DeleteDialog();
}

void CViewLiquify::DeleteDialog()
{
    delete std::exchange(m_pDialog, nullptr);
}

void CViewLiquify::ForgetObject()
{
    // The liquified object is going: liquify closes without touching it.
    m_nObjectId = 0;
    LeaveLiquify();
}

CCompObject* CViewLiquify::LiquifiedObject() const
{
    CSourceWorkspace* ws = m_view.Workspace();
    return ws && m_nObjectId > 0 ? ws->GetObjectList().FindObjectById(m_nObjectId) : nullptr;
}

void CViewLiquify::OnLiquify()
{
    if (!m_view.Document() || !m_view.IsSource())
        return;
    if (m_pDialog) {
        CancelLiquify();
        return;
    }
    m_view.CloseImageBrowser();
    m_view.CloseAutoMasking();
    CSourceWorkspace* ws = m_view.Workspace();
    // The knock-out mask's editing object is a stand-in for the backdrop: nothing to liquify.
    if (!ws || ws->IsEditingKnockOut())
        return;
    ws->RestoreTempOriginal();
    CCompObject* object = ws->GetCurrentObject();
    if (!object)
        return;
    // The map and the copies of a large source take seconds: the menu that chose the command goes
    // and the windows paint meanwhile, under the wait cursor. Nothing else reaches the object.
    CWaitCursor wait;
    CDisplaySync::ShowWindowNow(m_view.Window()->window());
    auto dialog = std::make_unique<CLiquifyDlg>(nullptr);
    bool ready = false;
    CWorkBesideTheWindows::Run([&] {
        object->BeginLiquify();
        CDisplacementMap* map = object->m_pLiquify.get();
        const CDib32* original = object->GetLiquifyOriginal();
        if (!map || !original || !original->IsValid())
            return;
        map->FitCellsToOriginal();
        if (map->GetWidth() != original->GetWidth() || map->GetHeight() != original->GetHeight())
            return;
        // The dialog's window keeps its own copies of the picture and the cells.
        const std::vector<brush::Cell> cells = CellsOf(*map);
        dialog->SetSource(original, cells.data(), true);
        dialog->LoadSource();
        dialog->SetSource(original, nullptr, true);
        ready = true;
    });
    if (!ready)
        return;

    m_view.Document()->SetToolPanel(SourcePanelMode::NoSliders);
    m_view.ShowScrollBars(false);
    m_pDialog = dialog.release();
    m_nObjectId = object->m_nId;
    m_pDialog->SetHost(this);
    if (!m_pDialog->CreateAt(m_view.Window(), m_view.ClientRect())) {
        delete std::exchange(m_pDialog, nullptr);
        m_nObjectId = 0;
        object->DropEmptyLiquify();
        m_view.ShowScrollBars(true);
        return;
    }
    m_pDialog->Window().setFocus();
    m_view.SetTool(Liquify);
    m_view.ShowHelpTopic("liquify");
    m_view.SetStatusPrompt(kLiquifyPrompt);
    m_view.Invalidate();
}

void CViewLiquify::CloseLiquify()
{
    // The call may come from inside the dialog's own button handler: it goes from the event loop.
    std::exchange(m_pDialog, nullptr)->CloseLater();
    m_nObjectId = 0;
    m_view.RestoreScrollBars();
    if (CSourceWorkspace* ws = m_view.Workspace())
        ws->UpdateWholeDisplay();
    m_view.FocusView();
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

void CViewLiquify::MarkLiquifyChanged(CCompObject& object)
{
    m_view.Edit(EditUndo::None, [&] {
        object.MarkChanged();
        if (CSourceWorkspace* ws = m_view.Workspace())
            ws->MarkClonesChanged(object.m_nId);
    });
}

void CViewLiquify::EndLiquify()
{
    CloseLiquify();
    m_view.SelectTool(PaintMask);
    m_view.Invalidate();
}

void CViewLiquify::ApplyLiquify()
{
    if (!m_pDialog)
        return;
    if (CCompObject* object = LiquifiedObject()) {
        KeepCells(*m_pDialog, *object);
        object->ApplyLiquify();
        MarkLiquifyChanged(*object);
    }
    EndLiquify();
}

void CViewLiquify::CancelLiquify()
{
    if (!m_pDialog)
        return;
    // The map keeps the cells it had before the dialog opened; one that never moved a pixel goes.
    if (CCompObject* object = LiquifiedObject())
        object->DropEmptyLiquify();
    EndLiquify();
}

void CViewLiquify::RemoveLiquify()
{
    if (!m_pDialog)
        return;
    if (CCompObject* object = LiquifiedObject()) {
        object->RemoveLiquify();
        MarkLiquifyChanged(*object);
    }
    EndLiquify();
}

void CViewLiquify::LeaveLiquify()
{
    if (!m_pDialog)
        return;
    m_view.ShowHelpTopic("index");
    {
        CWaitCursor wait;
        CCompObject* object = LiquifiedObject();
        if (object)
            KeepCells(*m_pDialog, *object);
        m_pDialog->StoreBrushSettings();
        if (object) {
            object->ApplyLiquify();
            MarkLiquifyChanged(*object);
        }
    }
    // The tool is left as it is: the command that leaves liquify takes its own.
    CloseLiquify();
    m_view.Invalidate();
}

void CViewLiquify::OnRemoveLiquify()
{
    if (!m_view.Document() || !m_view.IsSource())
        return;
    if (m_pDialog) {
        RemoveLiquify();
        return;
    }
    CSourceWorkspace* ws = m_view.Workspace();
    if (!ws || !ws->IsCurrentObjectLiquified())
        return;
    CCompObject* object = ws->GetCurrentObject();
    m_view.Edit(EditUndo::None, [&] {
        object->RemoveLiquify();
        object->MarkChanged();
        ws->MarkClonesChanged(object->m_nId);
    });
    ws->UpdateWholeDisplay();
    m_view.Invalidate();
}
