#include "docview/CorvalaView.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/RenderView.h"
#include "composition/WaitCursor.h"
#include "dialogs/ProgressDlg.h"
#include "docview/RenderReport.h"
#include "docview/tools/FramePainter.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"
#include "imaging/Transform3D.h"
#include "masking/SourceWorkspace.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/MessageBox.h"

#include <memory>

namespace {

// Hands the draft render's progress to the view's bar.
class CReblendProgress : public CRenderView {
public:
    explicit CReblendProgress(CCorvalaView& view) : m_view(view) {}
    void SetBlendProgress(int percent) override { m_view.SetBlendProgress(percent); }
    void ZoomToFit() override { m_view.ZoomToFit(); }
    void Invalidate() override { m_view.update(); }

private:
    CCorvalaView& m_view;
};

// The bar's area for a re-blend of the whole image: across the image, above its bottom edge.
CRect WholeImageArea(const CCorvalaView& view, const CComposition& comp)
{
    const CPoint tl = view.ImageToView({0, 0});
    const CPoint br = view.ImageToView({comp.m_main.GetWidth(), comp.m_main.GetHeight()});
    return CRect(tl.x, tl.y, br.x, br.y - 20);
}

} // namespace

void CCorvalaView::SetBlendProgress(int percent)
{
    if (m_progress.IsCreated())
        m_progress.SetPercent(percent);
}

void CCorvalaView::ReblendWithProgress(const std::string& caption)
{
    if (CComposition* comp = Composition())
        ReblendInArea(*comp, WholeImageArea(*this, *comp), caption);
}

void CCorvalaView::ReblendWithProgress(CRect viewRect, const std::string& caption)
{
    CComposition* comp = Composition();
    if (!comp)
        return;
    CRect area = viewRect;
    if (area.IsRectEmpty() && HasSelection())
        area = ImageRectToView(comp->GetSelectedRect());
    // An area too small for the bar (or none) stands for the whole image.
    if (area.IsRectEmpty() || area.Width() < 20 || area.Height() < 10)
        area = WholeImageArea(*this, *comp);
    ReblendInArea(*comp, area, caption);
}

void CCorvalaView::ReblendInArea(CComposition& composition, const CRect& area, const std::string& caption)
{
    CComposition* comp = &composition;
    if (!m_progress.IsCreated())
        m_progress.Create(CRect(1, 1, 10, 10), this);
    m_progress.m_nGrey = comp->IsStereoMode() ? 1 : 0;
    m_progress.SetArea(area);
    m_progress.Show(SW_SHOW);

    // Bar and caption appear before the work starts.
    m_pPainter->SetProgressCaption(caption);
    repaint();

    CReblendProgress progress(*this);
    comp->RenderDraft(&progress);

    m_pPainter->ClearLongNotice();
    m_progress.Show(SW_HIDE);
    InvalidateErase();
}

void CCorvalaView::OnRenderFullResolution()
{
    CComposition* comp = Composition();
    if (!comp)
        return;
    if (IsSource())
        m_pDocument->SetEditMode(IViewDocument::EditComposition);
    if (GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0) {
        BlendingOff();
        return;
    }
    CWaitCursor wait;
    // A failed render must leave the project as it was; the render sets the export scale anew
    // from the backdrop file it reads.
    const double exportScale = comp->m_dExportScale;
    auto dialog = std::make_unique<CProgressDlg>("Rendering...");
    dialog->Open(this);
    m_nFullRes = 1;
    ShowHelpTopic("fullsize");
    SetStatusPrompt("Full Resolution Quality");
    bool rendered = false;
    {
        CProgressDlgReport report(*dialog);
        CReblendProgress progress(*this);
        rendered = comp->RenderFullResolution(&report, &progress);
    }
    dialog->DestroyWindow();
    if (rendered) {
        if (m_nTool != Hand) {
            m_nTool = Hand;
            Tool().OnEnter(Hand);
        }
    } else {
        m_nFullRes = 0;
        comp->m_dExportScale = exportScale;
        AfxMessageBox(RenderFailureMessage(comp->m_strRenderResult, comp->m_nRenderReadError), MB_OK);
        CWaitCursor busy;
        comp->RenderDraft();
        ZoomToFit();
        // The draft is back: the prompt and the help page no longer speak of full resolution.
        SetStatusPrompt("Back to Draft Quality");
        ShowHelpTopic("editingmain");
    }
    InvalidateErase();
}

void CCorvalaView::Apply3DRotation()
{
    CComposition* comp = Composition();
    CCompObject* object = comp ? comp->GetSelectedObject() : nullptr;
    if (!object)
        return;
    const CRect f = ImageRectToView(comp->GetSelectedRect());
    CTransform3D t;
    // top-left, top-right, bottom-right, bottom-left
    const std::array<CPoint, 4> q = CFramePainter::ProjectRotate3D(*object, f, t);
    // A frame without width or height gives no relative position: the corners stay as they are.
    if (f.Width() != 0 && f.Height() != 0) {
        const double w = f.right - f.left, h = f.bottom - f.top;
        auto relative = [&](const CPoint& p, CCompObject::Corner& corner) {
            corner.x = (p.x - f.left) / w;
            corner.y = (p.y - f.top) / h;
        };
        relative(q[0], object->m_corners[0]);
        relative(q[1], object->m_corners[1]);
        relative(q[3], object->m_corners[2]);
        relative(q[2], object->m_corners[3]);
    }
    ReblendWithProgress(f, "Rotating in 3D");
    InvalidateErase();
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
