// The view's side of the document: attaching to it, its changes (the tool it hands over, the
// edit-mode switch, another current source, forgetting the ids of a replaced project, notices and
// repaints) and focus.
#include "docview/CorvalaView.h"

#include "docview/tools/CurveTool.h"
#include "docview/tools/MaskBrushTool.h"
#include "docview/tools/PushPullTool.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"
#include "masking/SourceWorkspace.h"

void CCorvalaView::SetDocument(IViewDocument* document)
{
    if (document == m_pDocument)
        return;
    m_documentChanges.Reset();
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    m_pDocument = document;
    if (!document)
        return;
    document->AddView(this);
    m_documentChanges = document->Changes().Subscribe([this](const CDocumentChange& c) { OnDocumentChange(c); });
}

void CCorvalaView::OnDocumentChange(const CDocumentChange& change)
{
    using C = CDocumentChange;
    std::visit(Overloaded{
                   [this](const C::Updated&) { update(); },
                   [this](const C::Notice& c) {
                       if (c.length == NoticeLength::Long)
                           ShowTransientMessage(c.text);
                       else
                           ShowShortNotice(c.text);
                   },
                   [this](const C::EditModeSwitching& c) { PrepareEditMode(c.mode, c.clone ? 1 : 0); },
                   [this](const C::ViewTool& c) { SetToolFromDocument(c.tool); },
                   [this](const C::ToolOptions& c) { m_pSourceInput->ApplyToolOptions(c); },
                   [this](const C::CurrentSource&) { OnSourceChanged(); },
                   [this](const C::ObjectIdsForgotten&) { ForgetObjectIds(); },
                   // The document goes: it is not asked to forget this view.
                   [this](const C::Detached&) {
                       m_documentChanges.Reset();
                       m_pDocument = nullptr;
                   },
                   [](const auto&) {},
               },
               change.what);
}

void CCorvalaView::SetToolFromDocument(ToolMode tool)
{
    m_pReblend->SetFullResolution(0);
    UpdateScrollBars();
    ZoomToFit();
    // Only the tool: its prompt and help page are the tool commands' steps, not this request's.
    m_pToolSwitch->TakeTool(tool);
    InvalidateErase();
}

void CCorvalaView::ShowToolPrompt()
{
    const ToolInfo* info = FindTool(m_nTool);
    SetStatusPrompt(info ? info->prompt : std::string());
}

void CCorvalaView::ShowToolPromptAndHelp()
{
    ShowToolPrompt();
    if (const ToolInfo* info = FindTool(m_nTool))
        ShowHelpTopic(info->helpPage);
}

void CCorvalaView::PrepareEditMode(EditMode mode, int)
{
    UpdateScrollBars();
    ResetLiveEffect();
    m_pTools->PushPull().Release();
    CloseAutoMasking();
    if (mode == IViewDocument::EditComposition) {
        m_nTool = Arrow;
        m_pReblend->SetFullResolution(0);
        LeaveLiquify();
        RemoveSelection();
        m_pSourceInput->ShowMaskIfHidden();
    } else {
        EnterSourceEditing();
        setFocus();
    }
}

void CCorvalaView::EnterSourceEditing()
{
    CBrushTip& tip = m_pTools->MaskBrush().Tip();
    tip.SetOpacity(100);
    tip.BuildRoundTip();
    m_pDocument->SetBrushParameters(tip.GetSize(), tip.GetSoftness(), tip.GetOpacity(), 0);
    // Erase, push/pull, magic wand and colour range are taken again; any other tool gives way to
    // Paint Mask.
    const ToolMode lastMaskTool = m_pToolSwitch->GetLastMaskTool();
    const CViewTool* last = m_pTools->Find(lastMaskTool);
    SelectTool(last && last->ResumesSourceEditing(lastMaskTool) ? lastMaskTool : PaintMask);
    // Push/pull needs a current source; without one the command does nothing: paint instead.
    if (!IsMaskTool(m_nTool))
        SelectTool(PaintMask);
}

void CCorvalaView::OnSourceChanged()
{
    DropSelectionWithoutLimit();
    LeaveLiquify();
    CloseAutoMasking();
    m_pSourceInput->ShowMaskIfHidden();
}

void CCorvalaView::RemoveSelection()
{
    m_pTools->Curves().RemoveSelection();
}

void CCorvalaView::DropSelectionWithoutLimit()
{
    m_pTools->Curves().DropSelectionWithoutLimit();
}

int CCorvalaView::ToggleMaskDisplay()
{
    CSourceWorkspace* ws = Workspace();
    if (!ws || !IsSource())
        return 0;
    // Liquify shows the source its own way.
    if (m_pLiquifyMode->IsOpen())
        return m_nMaskHidden;
    m_nMaskHidden = m_nMaskHidden ? 0 : 1;
    if (m_nMaskHidden) {
        ws->ShowPlainSource();
        ShowTransientMessage("Mask OFF");
    } else {
        ws->UpdateWholeDisplay();
        ShowTransientMessage("Mask ON");
    }
    InvalidateErase();
    return m_nMaskHidden;
}

void CCorvalaView::FocusView() { setFocus(); }

// A new project reuses object ids: nothing held from the old one may point into it.
void CCorvalaView::ForgetObjectIds()
{
    ReleaseCapture();
    m_pLiquifyMode->ForgetObject();
    m_bButtonHeld = false;
    m_pComposeInput->Forget();
    m_pObjectCommands->ForgetCopies();
    ResetLiveEffect();
    // The drag, the push/pull brush's source, the drawing curve, the pins and the selection path.
    m_pTools->Forget();
    ShowToolPrompt(); // a prompt of the old project's drawing no longer applies
    InvalidateErase();
}
