#include "docview/CorvalaDoc.h"

#include "composition/CompObject.h"
#include "composition/WaitCursor.h"
#include "docview/CorvalaApp.h"
#include "docview/IDocumentView.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/MessageBox.h"

#include <algorithm>

CCorvalaDoc::CCorvalaDoc()
{
    m_composition.m_pObjects = &m_workspace.GetObjectList();
    OnCommand(ID_FILE_SAVE, [this](unsigned) { OnFileSave(); });
    OnCommand(ID_FILE_SAVE_AS, [this](unsigned) { OnFileSaveAs(); });
    OnCommand(ID_EXPORT_DRAFT, [this](unsigned) { OnExportDraft(); });
    OnCommand(ID_EXPORT_FULL_RESOLUTION, [this](unsigned) { OnExportFullResolution(); });
    OnUpdateCommand(ID_EXPORT_DRAFT, [this](CCmdUI& ui) { OnUpdateExport(ui); });
    OnUpdateCommand(ID_EXPORT_FULL_RESOLUTION, [this](CCmdUI& ui) { OnUpdateExport(ui); });
    OnCommand(ID_SAVE_PNG32, [this](unsigned) { OnSavePng32(); });
    OnUpdateCommand(ID_SAVE_PNG32, [this](CCmdUI& ui) { OnUpdateSavePng32(ui); });
    RegisterImportCommands();
    RegisterMaskCommands();
}

CCorvalaDoc::~CCorvalaDoc()
{
    // Observers still holding the document let go of it.
    Notify(CDocumentChange::Detached{});
    // The workspace (and its list) goes first: the composition must not reach for it.
    m_composition.m_pObjects = nullptr;
}

void CCorvalaDoc::AddView(IDocumentView* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CCorvalaDoc::RemoveView(IDocumentView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CCorvalaDoc::UpdateAllViews()
{
    Notify(CDocumentChange::Updated{});
}

void CCorvalaDoc::Edit(EditUndo undo, const std::function<void()>& change)
{
    if (undo == EditUndo::Placement)
        m_composition.PushPlacementUndo();
    else if (undo == EditUndo::Mask)
        m_workspace.PushMaskUndo();
    if (change) {
        try {
            change();
        } catch (...) {
            // A change that fails part way (out of memory) keeps what it did: the project counts
            // as changed all the same, before the failure is reported.
            Edit(EditUndo::None, nullptr);
            throw;
        }
    }
    SetModifiedFlag(TRUE);
    Notify(CDocumentChange::Edited{undo});
}

bool CCorvalaDoc::TryEdit(const std::function<bool()>& change)
{
    bool changed = false;
    try {
        changed = change && change();
    } catch (...) {
        // As in Edit: what the change did before it failed counts as made.
        Edit(EditUndo::None, nullptr);
        throw;
    }
    if (changed)
        Edit(EditUndo::None, nullptr);
    return changed;
}

void CCorvalaDoc::SetPathName(const std::string& path, bool addToRecent)
{
    m_strPathName = path;
    std::string title = path;
    const std::size_t slash = title.find_last_of('/');
    if (slash != std::string::npos)
        title.erase(0, slash + 1);
    SetTitle(title);
    if (addToRecent && m_pApp)
        m_pApp->AddToRecentFileList(path);
}

void CCorvalaDoc::SetTitle(const std::string& title)
{
    m_strTitle = title;
    UpdateFrameTitle();
}

void CCorvalaDoc::UpdateFrameTitle()
{
    Notify(CDocumentChange::Title{m_strTitle});
}

bool CCorvalaDoc::HasWork() const
{
    return m_composition.m_pBackdrop != nullptr || m_workspace.GetObjectList().GetCount() > 0;
}

void CCorvalaDoc::ForgetObjectIds()
{
    m_composition.ClearPlacementUndo();
    m_composition.FreeKnockOutMasks();
    ClearArrow();
    Notify(CDocumentChange::ObjectIdsForgotten{});
}

// ---- New, close, ask to save ----

BOOL CCorvalaDoc::OnNewDocument()
{
    // Source editing ends first, so nothing of the old source stays on screen or in the panes.
    if (m_nEditMode != EditComposition)
        SetEditMode(EditComposition);
    SetModifiedFlag(TRUE);
    m_composition.DeleteStageLights();
    LightsChanged();
    m_composition.ClearLensFlare();
    m_composition.ClearBackdrop();
    // The old backdrop's file goes with its picture: a render or a save of the new project must
    // not reach for it.
    m_composition.m_strBackdropFile.clear();
    m_strBackdropPath.clear();
    m_composition.m_nSelectedId = 0;
    // Leaving a knock-out edit first keeps the workspace from writing into an object about to go.
    m_workspace.EndKnockOutEdit();
    m_workspace.GetObjectList().DeleteAll();
    m_workspace.SelectSourceObject(0);
    ForgetObjectIds();
    Notify(CDocumentChange::CompositionPreview{});
    EndMode(ViewMode::Stereo);
    EndMode(ViewMode::AutoMask);
    m_composition.m_pObjects = &m_workspace.GetObjectList();
    SourcesChanged();
    m_strPathName.clear();
    return TRUE;
}

void CCorvalaDoc::OnCloseDocument()
{
    Notify(CDocumentChange::Detached{});
}

bool CCorvalaDoc::SaveModified()
{
    if (!IsModified() || !HasWork())
        return true;
    const std::string name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    switch (AfxMessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        OnFileSave();
        return !IsModified();
    default:
        return true;
    }
}

// ---- Edit mode ----

CDib32& CCorvalaDoc::GetViewImage()
{
    if (m_nEditMode == EditSource)
        return const_cast<CDib32&>(m_workspace.GetDisplayImage());
    return m_heldDraft.IsValid() ? m_heldDraft : m_composition.m_main;
}

void CCorvalaDoc::SetEditMode(EditMode mode)
{
    if (mode == m_nEditMode) {
        Notify(CDocumentChange::EditModeSet{m_nEditMode});
        return;
    }
    SetModifiedFlag(TRUE);
    m_workspace.EndLiveSelection();
    // A temporary colour adjustment ends with the colours kept from before it (the mask stays).
    m_workspace.RestoreTempOriginal();
    m_workspace.ResetTempAdjustment();
    m_nEditMode = mode;
    bool clone = false;
    if (mode == EditSource) {
        const int selected = m_composition.GetSelectedIndex();
        SelectSourceByIndex(selected >= 0 ? selected : 0);
        SetEditStatus("Editing Source Mask");
        EndMode(ViewMode::StageLights);
        clone = m_composition.IsSelectedClone();
    }
    Notify(CDocumentChange::EditModeSwitching{mode, clone});
    if (clone)
        ShowNotice("Clone Source", NoticeLength::Short);
    if (mode == EditComposition) {
        SetEditStatus("Editing Composition");
        const bool knockOut = m_workspace.IsEditingKnockOut() != 0;
        // The current id is that of the object whose knock-out mask was edited; ending the edit
        // leaves no source current, so it is taken first.
        const int current = m_workspace.GetCurrentObjectId();
        m_workspace.EndKnockOutEdit();
        if (!knockOut)
            SourceThumbnailsChanged(true);
        SetToolPanel(SourcePanelMode::Brush);
        CWaitCursor wait;
        m_composition.SelectById(current);
        m_composition.MarkSelectedChanged();
        m_composition.InvalidateCache();
        m_composition.RenderDraft();
        if (knockOut)
            SelectionChanged();
    }
    Notify(CDocumentChange::EditModeSet{mode, clone});
    ShowHelpPage(mode == EditComposition ? "editingmain" : "editingsource");
    UpdateAllViews();
}

void CCorvalaDoc::SelectObjectByIndex(int index)
{
    m_composition.SelectByIndex(index);
    SelectionChanged();
    UpdateAllViews();
}

void CCorvalaDoc::SelectSourceByIndex(int index)
{
    // The overlay goes with the current source: a pending result is asked about first.
    if (IDocumentView* view = GetFirstView())
        view->CloseAutoMasking();
    const int id = m_workspace.GetObjectIdAt(index);
    if (id > 0)
        m_workspace.SelectSourceObject(id);
    Notify(CDocumentChange::CurrentSource{index});
    UpdateAllViews();
}

// ---- Delete ----

bool CCorvalaDoc::ConfirmDelete(bool hasClones, bool isClone)
{
    const char* text =
        hasClones ? "Delete Clone Source?\nDeleting Clone Source will delete all the Clones as well.\n"
                    "Do you want to delete the selected Clone Source?"
        : isClone ? "Delete Clone?\nDeleting Clone will still keep other clones and the clone source. "
                    "Do you want to delete the selected Clone?"
                  : "Delete Source?\nDo you want to delete the selected Source?";
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CCorvalaDoc::DeleteSelected()
{
    SetModifiedFlag(TRUE);
    bool deleted = false;
    CRect area; // the deleted object's rectangle, where the bar shows
    if (m_nEditMode == EditComposition) {
        if (CCompObject* selected = m_composition.GetSelectedObject()) {
            if (ConfirmDelete(m_composition.SelectedHasClones(), m_composition.IsSelectedClone())) {
                CWaitCursor wait;
                area = m_composition.GetObjectRect(selected->m_nId);
                m_workspace.DeleteObject(selected->m_nId);
                deleted = true;
            }
        }
    } else if (m_workspace.GetCurrentObject()) {
        if (ConfirmDelete(m_workspace.CurrentObjectHasClones(), m_workspace.IsCurrentObjectClone())) {
            CWaitCursor wait;
            const int id = m_workspace.GetCurrentObjectId();
            SetEditMode(EditComposition);
            area = m_composition.GetObjectRect(id);
            m_workspace.DeleteObject(id);
            deleted = true;
        }
    }
    if (deleted) {
        m_composition.m_nSelectedId = 0;
        // The composite still holds the object: it is blended again at once, as the view's
        // own Delete does. Undo entries of the deleted objects are skipped by undo itself.
        m_composition.InvalidateCache();
        if (IDocumentView* view = GetFirstView())
            view->ReblendOverImageArea(area, "Deleting");
        else
            m_composition.RenderDraft();
    }
    UpdateAllViews();
}

// ---- Help page ----

void CCorvalaDoc::ShowHelpPage(const std::string& name)
{
    if (name == m_strHelpPage)
        return;
    std::string page = name;
    auto endsWith = [&page](const char* tail) {
        const std::string t(tail);
        return page.size() >= t.size() && page.compare(page.size() - t.size(), t.size(), t) == 0;
    };
    if (!endsWith(".htm") && !endsWith("html"))
        page += ".htm";
    Notify(CDocumentChange::HelpPage{page});
    m_strHelpPage = page;
}

void CCorvalaDoc::MarkCurrentSourceChanged()
{
    m_workspace.MarkCurrentObjectChanged();
    SetModifiedFlag(TRUE);
}

bool CCorvalaDoc::GetPointerArrow(int& screenX, int& screenY) const
{
    if (!m_bArrowPending)
        return false;
    screenX = m_nArrowX;
    screenY = m_nArrowY;
    return true;
}

// ---- Requests of the first view ----

void CCorvalaDoc::CloseBrowserInView()
{
    if (IDocumentView* view = GetFirstView())
        view->CloseImageBrowser();
}

void CCorvalaDoc::SetViewTool(ToolMode tool)
{
    Notify(CDocumentChange::ViewTool{tool});
    SetToolPanel(SourcePanelMode::Brush);
    UpdateAllViews();
}

void CCorvalaDoc::ResetLiveEffect()
{
    if (IDocumentView* view = GetFirstView())
        view->ResetLiveEffect();
}

int CCorvalaDoc::ToggleMaskDisplay()
{
    IDocumentView* view = GetFirstView();
    return view ? view->ToggleMaskDisplay() : 0;
}

void CCorvalaDoc::BackToDraft()
{
    ClearArrow();
    if (IDocumentView* view = GetFirstView())
        view->BackToDraft();
}

void CCorvalaDoc::Reblend(const std::string& caption)
{
    ClearArrow();
    // The change that asked for the re-blend went through Edit, which marked the project.
    if (IDocumentView* view = GetFirstView())
        view->ReblendOverImageArea(CRect(), caption);
}

void CCorvalaDoc::FocusView()
{
    if (IDocumentView* view = GetFirstView())
        view->FocusView();
}

void CCorvalaDoc::RemoveAllLights()
{
    // The view removes them as an edit of its own.
    if (IDocumentView* view = GetFirstView())
        view->RemoveAllLights();
}

// ---- Tool options ----

void CCorvalaDoc::SetBrushParameters(int size, double softness, int opacity, int tracking)
{
    m_toolOptions.brushSize = size;
    m_toolOptions.brushSoftness = softness;
    m_toolOptions.brushOpacity = opacity;
    Notify(CDocumentChange::ToolOptions{ToolOptionsPart::Brush, tracking != 0});
    UpdateAllViews();
}

void CCorvalaDoc::SetPushPullSize(int size, int tracking)
{
    m_toolOptions.pushPullSize = size;
    SyncPanelValue();
    Notify(CDocumentChange::ToolOptions{ToolOptionsPart::PushPullSize, tracking != 0});
    UpdateAllViews();
}

void CCorvalaDoc::SetLiveCurvature(int value)
{
    m_toolOptions.liveCurvature = value;
    SyncPanelValue();
    Notify(CDocumentChange::ToolOptions{ToolOptionsPart::LiveCurvature});
    // In source editing the dial reshapes the pending outline's mask or the selection.
    if (m_nEditMode == EditSource && GetFirstView())
        SetModifiedFlag(TRUE);
}

void CCorvalaDoc::SetToolPanel(SourcePanelMode mode, int value)
{
    m_toolOptions.panelMode = mode;
    m_toolOptions.panelValue = value;
    if (mode == SourcePanelMode::PushPullSize)
        m_toolOptions.pushPullSize = value;
    else if (mode == SourcePanelMode::LiveCurvature)
        m_toolOptions.liveCurvature = value;
    Notify(CDocumentChange::ToolOptions{ToolOptionsPart::Panel});
}

void CCorvalaDoc::SyncPanelValue()
{
    if (m_toolOptions.panelMode == SourcePanelMode::PushPullSize)
        m_toolOptions.panelValue = m_toolOptions.pushPullSize;
    else if (m_toolOptions.panelMode == SourcePanelMode::LiveCurvature)
        m_toolOptions.panelValue = m_toolOptions.liveCurvature;
}

// ---- View modes ----

void CCorvalaDoc::BeginMode(ViewMode mode)
{
    m_modes[static_cast<std::size_t>(mode)] = true;
    Notify(CDocumentChange::Mode{mode});
}

void CCorvalaDoc::EndMode(ViewMode mode)
{
    m_modes[static_cast<std::size_t>(mode)] = false;
    Notify(CDocumentChange::Mode{mode});
}

// ---- Changes of the view, its tools and the engines ----

void CCorvalaDoc::SetEditStatus(const std::string& text) { Notify(CDocumentChange::EditStatus{text}); }

void CCorvalaDoc::ShowNotice(const std::string& text, NoticeLength length)
{
    Notify(CDocumentChange::Notice{text, length});
}

void CCorvalaDoc::SourcesChanged(const CObjectList& objects)
{
    if (m_sourcesDeferred > 0) {
        m_sourcesPending = true;
        return;
    }
    Notify(CDocumentChange::Sources{&objects});
}

void CCorvalaDoc::SourceThumbnailsChanged(bool onlyCurrent)
{
    Notify(CDocumentChange::SourceThumbnails{&m_workspace.GetObjectList(), onlyCurrent});
}

void CCorvalaDoc::SelectThumbnail(int index) { Notify(CDocumentChange::ThumbnailSelection{index}); }

void CCorvalaDoc::SelectionChanged()
{
    Notify(CDocumentChange::Selection{m_composition.SelectedHasKnockOutMask()});
}

void CCorvalaDoc::ObjectParametersChanged() { Notify(CDocumentChange::ObjectParameters{}); }
void CCorvalaDoc::CompositionPreviewChanged() { Notify(CDocumentChange::CompositionPreview{}); }
void CCorvalaDoc::CurveModesChanged() { Notify(CDocumentChange::CurveModes{}); }
void CCorvalaDoc::LightsChanged() { Notify(CDocumentChange::Lights{}); }
void CCorvalaDoc::SelectLight(int index) { Notify(CDocumentChange::LightSelection{index}); }
void CCorvalaDoc::LightMoved() { Notify(CDocumentChange::LightPreview{}); }
void CCorvalaDoc::StereoChanged() { Notify(CDocumentChange::Stereo{}); }
void CCorvalaDoc::MaskShownAgain() { Notify(CDocumentChange::MaskShown{}); }
