#include "docview/ViewReblend.h"

#include "docview/ViewCommandHost.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/PlacementRange.h"
#include "composition/RenderView.h"
#include "composition/WaitCursor.h"
#include "dialogs/ProgressDlg.h"
#include "docview/RenderReport.h"
#include "docview/tools/FramePainter.h"
#include "docview/tools/ToolContext.h"
#include "docview/tools/ViewTool.h"
#include "imaging/Transform3D.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/MessageBox.h"

#include <memory>

namespace {

// Hands the draft render's progress to the bar and its view.
class CReblendProgress : public CRenderView {
public:
    CReblendProgress(CViewReblend& reblend, IViewCommandHost& view) : m_reblend(reblend), m_view(view) {}
    void SetBlendProgress(int percent) override { m_reblend.SetBlendProgress(percent); }
    void ZoomToFit() override { m_view.ZoomToFit(); }
    void Invalidate() override { m_view.Invalidate(); }

private:
    CViewReblend& m_reblend;
    IViewCommandHost& m_view;
};

} // namespace

CViewReblend::CViewReblend(IViewCommandHost& view, IToolContext& tools) : m_view(view), m_tools(tools) {}

CRect CViewReblend::WholeImageArea(const CComposition& comp) const
{
    const CViewMapping mapping = m_tools.Mapping();
    const CPoint tl = mapping.ImageToView({0, 0});
    const CPoint br = mapping.ImageToView({comp.m_main.GetWidth(), comp.m_main.GetHeight()});
    return CRect(tl.x, tl.y, br.x, br.y - 20);
}

void CViewReblend::SetBlendProgress(int percent)
{
    if (m_progress.IsCreated())
        m_progress.SetPercent(percent);
}

std::string CViewReblend::TakeProgressCaption()
{
    std::string caption;
    caption.swap(m_strProgressCaption);
    return caption;
}

void CViewReblend::ReblendWithProgress(const std::string& caption)
{
    if (CComposition* comp = m_view.Composition())
        ReblendInArea(*comp, WholeImageArea(*comp), caption);
}

void CViewReblend::ReblendWithProgress(CRect viewRect, const std::string& caption)
{
    CComposition* comp = m_view.Composition();
    if (!comp)
        return;
    CRect area = viewRect;
    if (area.IsRectEmpty() && comp->m_nSelectedId > 0)
        area = m_view.ImageRectToView(comp->GetSelectedRect());
    // An area too small for the bar (or none) stands for the whole image.
    if (area.IsRectEmpty() || area.Width() < 20 || area.Height() < 10)
        area = WholeImageArea(*comp);
    ReblendInArea(*comp, area, caption);
}

void CViewReblend::ReblendInArea(CComposition& composition, const CRect& area, const std::string& caption)
{
    CComposition* comp = &composition;
    if (!m_progress.IsCreated())
        m_progress.Create(CRect(1, 1, 10, 10), m_view.Window());
    m_progress.m_nGrey = comp->IsStereoMode() ? 1 : 0;
    m_progress.SetArea(area);
    m_progress.Show(SW_SHOW);

    // Bar and caption appear before the work starts.
    m_strProgressCaption = caption;
    m_tools.RedrawNow();

    CReblendProgress progress(*this, m_view);
    comp->RenderDraft(&progress);

    m_view.DropTransientMessage();
    m_progress.Show(SW_HIDE);
    m_view.Invalidate();
}

void CViewReblend::OnRenderFullResolution()
{
    CComposition* comp = m_view.Composition();
    if (!comp)
        return;
    if (m_view.IsSource())
        m_view.Document()->SetEditMode(IViewDocument::EditComposition);
    if (GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0) {
        m_view.BlendingOff();
        return;
    }
    CWaitCursor wait;
    // A failed render must leave the project as it was; the render sets the export scale anew
    // from the backdrop file it reads.
    const double exportScale = comp->m_dExportScale;
    auto dialog = std::make_unique<CProgressDlg>("Rendering...");
    dialog->Open(m_view.Window());
    m_nFullRes = 1;
    m_view.ShowHelpTopic("fullsize");
    m_view.SetStatusPrompt("Full Resolution Quality");
    bool rendered = false;
    {
        CProgressDlgReport report(*dialog);
        CReblendProgress progress(*this, m_view);
        rendered = comp->RenderFullResolution(&report, &progress);
    }
    dialog->DestroyWindow();
    // Disabling the window took the keyboard focus from the view: the keys act on it again.
    m_view.FocusView();
    if (rendered) {
        if (m_view.CurrentTool() != Hand) {
            m_view.SetTool(Hand);
            m_tools.CurrentToolObject().OnEnter(Hand);
        }
    } else {
        m_nFullRes = 0;
        comp->m_dExportScale = exportScale;
        // The draft comes back first, so that the view behind the message shows it rather than a
        // render cut short.
        {
            CWaitCursor busy;
            comp->RenderDraft();
            m_view.ZoomToFit();
        }
        m_view.Invalidate();
        AfxMessageBox(RenderFailureMessage(comp->m_strRenderResult), MB_OK);
    }
    m_view.Invalidate();
}

void CViewReblend::Apply3DRotation()
{
    CComposition* comp = m_view.Composition();
    CCompObject* object = comp ? comp->GetSelectedObject() : nullptr;
    if (!object)
        return;
    const CRect f = m_view.ImageRectToView(comp->GetSelectedRect());
    CTransform3D t;
    // top-left, top-right, bottom-right, bottom-left
    const std::array<CPoint, 4> q = CFramePainter::ProjectRotate3D(*object, f, t);
    // A frame without width or height gives no relative position: the corners stay as they are.
    if (f.Width() != 0 && f.Height() != 0) {
        const double w = f.right - f.left, h = f.bottom - f.top;
        auto relative = [&](const CPoint& p, CCompObject::Corner& corner) {
            corner.x = placement::Corner((p.x - f.left) / w);
            corner.y = placement::Corner((p.y - f.top) / h);
        };
        relative(q[0], object->m_corners[0]);
        relative(q[1], object->m_corners[1]);
        relative(q[3], object->m_corners[2]);
        relative(q[2], object->m_corners[3]);
    }
    ReblendWithProgress(f, "Rotating in 3D");
    m_view.Invalidate();
}
