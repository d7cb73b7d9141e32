#include "docview/CorvalaView.h"

#include "platform/qt/KeyMap.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "composition/WaitCursor.h"
#include "docview/CorvalaDoc.h"
#include "frame/MainFrame.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/QtDC.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951326093;
constexpr double k3DStep = 0.005;

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The bounding box of the four drawn quad corners.
CRect QuadBounds(const std::array<CPoint, 4>& q)
{
    CRect r(q[0].x, q[0].y, q[0].x, q[0].y);
    for (const CPoint& p : q) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// The move area of the perspective frame: the quad's bounding box less a quarter on each side.
CRect QuadMoveArea(const std::array<CPoint, 4>& q)
{
    CRect r = QuadBounds(q);
    r.DeflateRect(r.Width() / 4, r.Height() / 4);
    return r;
}

// The drawn quad corner (top-left, top-right, bottom-right, bottom-left) in the 8 x 8 square
// around the point, as the object's corner number; -1 for none.
int QuadCornerAt(const std::array<CPoint, 4>& q, CPoint p)
{
    static constexpr int kObjectCorner[4] = {0, 1, 3, 2};
    const CRect square(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    for (int i = 0; i < 4; ++i)
        if (square.PtInRect(q[static_cast<std::size_t>(i)]))
            return kObjectCorner[i];
    return -1;
}

} // namespace

// ---------------------------------------------------------------- selection helpers

int CCorvalaView::HitTestFrame(CPoint point) const
{
    static constexpr int kCodes[8] = {1, 2, 3, 4, 10, 20, 30, 40};
    for (std::size_t i = 0; i < m_rcHandles.size(); ++i)
        if (m_rcHandles[i].PtInRect(point))
            return kCodes[i];
    return m_rcFrame.PtInRect(point) ? 0 : -1;
}

void CCorvalaView::SelectAtViewPoint(CPoint point)
{
    CComposition* comp = Composition();
    if (!IsComposition() || !comp)
        return;
    const CPoint p = ViewToImage(point);
    comp->SelectAt(p.x, p.y, 1, GetKeyState(VK_SHIFT) < 0);
    if (m_pFrame) {
        m_pFrame->SelectSourceThumbnail(comp->GetSelectedIndex());
        m_pFrame->UpdateKnockOutButtons(comp->SelectedHasKnockOutMask() ? 1 : 0, 0);
    }
}

void CCorvalaView::ReselectAtViewPoint(CPoint point)
{
    CComposition* comp = Composition();
    if (!IsComposition() || !comp)
        return;
    const int before = comp->m_nSelectedId;
    const CPoint p = ViewToImage(point);
    comp->SelectAt(p.x, p.y, 2, GetKeyState(VK_SHIFT) < 0);
    if (m_pFrame && comp->m_nSelectedId != before) {
        m_pFrame->SelectSourceThumbnail(comp->GetSelectedIndex());
        m_pFrame->UpdateKnockOutButtons(comp->SelectedHasKnockOutMask() ? 1 : 0, 0);
    }
}

void CCorvalaView::MoveSelectedToViewPoint(CPoint point)
{
    CComposition* comp = Composition();
    if (!IsComposition() || !comp)
        return;
    const CPoint p = ViewToImage(point);
    comp->MoveSelectedTo(p.x, p.y);
}

void CCorvalaView::RepaintNow()
{
    if (isVisible()) {
        repaint();
        return;
    }
    // A hidden view gets no paint event: draw into a scratch picture so that the frame, its
    // handles and the quad are laid out all the same.
    QImage scratch(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    QPainter painter(&scratch);
    CQtDC dc(painter);
    OnDraw(dc);
}

// ---------------------------------------------------------------- left button

void CCorvalaView::ComposeLButtonDown(UINT, CPoint point)
{
    if (m_nFullRes && m_rcBanner.PtInRect(point)) {
        BackToDraft();
        return;
    }
    if (AltHeld() || m_nTool == Hand) {
        BeginPan(point);
        return;
    }
    switch (m_nTool) {
    case Arrow: ArrowPress(point); break;
    case Rotate: RotatePress(point); break;
    case Perspective: PerspectivePress(point); break;
    case Rotate3D: Rotate3DPress(point); break;
    case StageLights: LightsPress(point); break;
    case LensFlare: FlarePress(point); break;
    default: break;
    }
    InvalidateErase();
}

void CCorvalaView::ArrowPress(CPoint point)
{
    CComposition* comp = Composition();
    m_nFullRes = 0;
    m_nDragHandle = HitTestFrame(point);
    if (m_nDragHandle == -1) {
        SelectAtViewPoint(point);
        SetCapture();
        m_bButtonHeld = true;
        RepaintNow(); // lays out the new selection's frame
        if (comp && !comp->GetSelectedRect().IsRectEmpty() && !m_rcFrame.IsRectEmpty()) {
            m_rcDragStart = m_rcDrag = m_rcFrame;
            m_nDragHandle = 0;
            m_nPressTime = NowMs();
        }
        return;
    }
    if (m_nDragHandle == 0)
        m_nPressTime = NowMs();
    SetCapture();
    m_bButtonHeld = true;
    m_rcDragStart = m_rcDrag = m_rcFrame;
}

void CCorvalaView::RotatePress(CPoint point)
{
    CComposition* comp = Composition();
    // Without a selection (or with a locked one, which has no rotation frame) the press selects.
    if (!comp || !comp->GetSelectedObject() || m_rcFrame.IsRectEmpty()) {
        SelectAtViewPoint(point);
        RepaintNow();
        return;
    }
    CRect whole = m_rcFrame; // the middle half of the object
    whole.InflateRect(m_rcFrame.Width() / 2, m_rcFrame.Height() / 2);
    m_rcDragStart = whole;
    m_dRotationDelta = 0.0;
    if (m_rcFrame.PtInRect(point)) {
        m_rcDrag = whole;
        m_nDragHandle = 0;
        m_nPressTime = NowMs();
    } else {
        m_nDragHandle = 100;
    }
    SetCapture();
    m_bButtonHeld = true;
}

void CCorvalaView::StartFrameDrag(int hover)
{
    m_nHoverHandle = hover;
    m_rcDragStart = m_rcDrag = m_rcFrame;
    SetCapture();
    m_bButtonHeld = true;
}

void CCorvalaView::PerspectivePress(CPoint point)
{
    CComposition* comp = Composition();
    m_nDraggedCorner = -1;
    const bool framed = comp && comp->GetSelectedObject() && !m_rcFrame.IsRectEmpty();
    if (framed) {
        m_nDraggedCorner = QuadCornerAt(m_quad, point);
        if (m_nDraggedCorner >= 0) {
            comp->PushPlacementUndo();
            StartFrameDrag(1);
            return;
        }
        if (QuadMoveArea(m_quad).PtInRect(point)) {
            m_dRotationDelta = 0.0;
            m_nPressTime = NowMs();
            m_nDragHandle = 0;
            StartFrameDrag(0);
            return;
        }
    }
    SelectAtViewPoint(point);
    RepaintNow();
}

void CCorvalaView::Rotate3DPress(CPoint point)
{
    CComposition* comp = Composition();
    m_nHoverHandle = -1;
    if (!comp || !comp->GetSelectedObject()) {
        SelectAtViewPoint(point);
        RepaintNow();
        return;
    }
    if (!m_rcFrame.IsRectEmpty() && QuadBounds(m_quad).PtInRect(point)) {
        comp->PushPlacementUndo();
        StartFrameDrag(1);
        return;
    }
    ReselectAtViewPoint(point);
    RepaintNow();
}

void CCorvalaView::LightsPress(CPoint point)
{
    CComposition* comp = Composition();
    m_nHoverHandle = -1;
    m_nLightDragged = 0;
    if (!comp || !comp->HasStageLights())
        return;
    const int light = comp->m_pStageLights->HitTestGizmo(point.x, point.y);
    if (light < 0)
        return;
    if (m_pFrame)
        m_pFrame->SelectLight(light);
    SetCapture();
    m_ptPrevDrag = point;
    m_bButtonHeld = true;
}

void CCorvalaView::FlarePress(CPoint point)
{
    CComposition* comp = Composition();
    m_nHoverHandle = -1;
    // Without a render buffer there is nothing to place the flare on.
    if (!comp || !comp->m_main.IsValid() || comp->m_main.GetWidth() <= 0 || comp->m_main.GetHeight() <= 0)
        return;
    const double w = comp->m_main.GetWidth(), h = comp->m_main.GetHeight();
    const CPoint p = ViewToImage(point);
    m_dFlarePressX = p.x;
    m_dFlarePressY = p.y;
    comp->m_dFlareX = p.x / w;
    comp->m_dFlareY = (h - p.y) / h;
    comp->m_dFlareSize = 0.0;
    SetCapture();
    m_bButtonHeld = true;
    m_ptMouse = point;
}

// ---------------------------------------------------------------- mouse move

bool CCorvalaView::MoveDragRect(CPoint point)
{
    m_rcDrag = m_rcDragStart;
    m_rcDrag.OffsetRect(point.x - m_ptPrevDrag.x, point.y - m_ptPrevDrag.y);
    m_nMoveArrow = 1;
    return m_rcDrag.TopLeft() != m_rcDragStart.TopLeft();
}

void CCorvalaView::ArrowDrag(CPoint point)
{
    const CRect& s = m_rcDragStart;
    // Sizes are kept at one pixel at least, so a drag past the opposite side or a frame without
    // size never divides by zero or turns the object inside out.
    const double ratio = static_cast<double>(std::max(s.Height(), 1)) / std::max(s.Width(), 1);
    const int x = point.x, y = point.y;
    CRect r = s;
    auto height = [&](int width) { return std::max(static_cast<int>(ratio * width), 1); };
    switch (m_nDragHandle) {
    case 0: MoveDragRect(point); return;
    case 1: r.left = std::min(x, s.right - 1); r.top = s.bottom - height(s.right - r.left); break;
    case 2: r.right = std::max(x, s.left + 1); r.top = s.bottom - height(r.right - s.left); break;
    case 3: r.right = std::max(x, s.left + 1); r.bottom = s.top + height(r.right - s.left); break;
    case 4: r.left = std::min(x, s.right - 1); r.bottom = s.top + height(s.right - r.left); break;
    case 10: r.top = std::min(y, s.bottom - 1); break;
    case 20: r.right = std::max(x, s.left + 1); break;
    case 30: r.bottom = std::max(y, s.top + 1); break;
    case 40: r.left = std::min(x, s.right - 1); break;
    default: return;
    }
    m_rcDrag = r;
}

void CCorvalaView::Rotate3DDrag(UINT flags, CPoint point)
{
    CComposition* comp = Composition();
    CCompObject* object = comp ? comp->GetSelectedObject() : nullptr;
    if (!object)
        return;
    const double dx = (m_ptPrevDrag.x - point.x) * k3DStep;
    const double dy = (point.y - m_ptPrevDrag.y) * k3DStep;
    m_ptPrevDrag = point;
    const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
    if (ctrl && shift)
        object->m_dRot3DZ += (dx + dy) / 2;
    else if (shift)
        object->m_dRot3DY += (dx + dy) / 2;
    else if (ctrl)
        object->m_dRot3DX += (dx + dy) / 2;
    else {
        object->m_dRot3DX += dy;
        object->m_dRot3DZ += dx;
    }
}

void CCorvalaView::ComposeMouseMove(UINT flags, CPoint point)
{
    if (!m_bButtonHeld) {
        ComposeHover(point);
        return;
    }
    CComposition* comp = Composition();
    if (!comp)
        return;
    m_nMoved = 1;
    switch (m_nTool) {
    case Arrow:
        ArrowDrag(point);
        break;
    case Rotate:
        if (m_nDragHandle == 100) {
            const int cx = (m_rcDragStart.left + m_rcDragStart.right) / 2;
            const int cy = (m_rcDragStart.top + m_rcDragStart.bottom) / 2;
            m_dRotationDelta = std::atan2(m_ptPrevDrag.y - cy, m_ptPrevDrag.x - cx) * kDegreesPerRadian -
                               std::atan2(point.y - cy, point.x - cx) * kDegreesPerRadian;
        } else if (m_nDragHandle == 0) {
            MoveDragRect(point);
        }
        break;
    case Perspective:
        if (m_nDraggedCorner >= 0) {
            if (CCompObject* object = comp->GetSelectedObject()) {
                const double w = std::max(m_rcDragStart.Width(), 1), h = std::max(m_rcDragStart.Height(), 1);
                object->m_corners[m_nDraggedCorner].x = (point.x - m_rcDragStart.left) / w;
                object->m_corners[m_nDraggedCorner].y = (point.y - m_rcDragStart.top) / h;
            }
        } else if (m_nDragHandle == 0) {
            MoveDragRect(point);
        }
        break;
    case Rotate3D:
        Rotate3DDrag(flags, point);
        break;
    case StageLights:
        if (comp->HasStageLights()) {
            const CPoint p = ViewToImage(point);
            comp->m_pStageLights->DragGizmo(p.x, p.y);
            m_nLightDragged = 1;
            if (m_pFrame)
                m_pFrame->UpdateLightPreview();
        }
        break;
    case LensFlare: {
        const CPoint p = ViewToImage(point);
        const double dx = p.x - m_dFlarePressX, dy = p.y - m_dFlarePressY;
        const int d = static_cast<int>(std::sqrt(dx * dx + dy * dy));
        comp->m_dFlareSize = static_cast<double>(d) / std::max(comp->m_main.GetWidth(), 1);
        m_ptMouse = point;
        break;
    }
    default:
        break;
    }
    InvalidateErase();
}

void CCorvalaView::ComposeHover(CPoint point)
{
    const bool framed = !m_rcFrame.IsRectEmpty();
    if (m_nTool == Rotate3D) {
        m_nHoverHandle = framed && QuadBounds(m_quad).PtInRect(point) ? 1 : -1;
    } else if (m_nTool == Perspective) {
        if (framed && QuadCornerAt(m_quad, point) >= 0)
            m_nHoverHandle = 1;
        else
            m_nHoverHandle = framed && QuadMoveArea(m_quad).PtInRect(point) ? 0 : -1;
    } else {
        m_nHoverHandle = HitTestFrame(point);
        if (m_nFullRes && m_rcBanner.PtInRect(point))
            m_nHoverHandle = 200;
    }
}

// ---------------------------------------------------------------- release

bool CCorvalaView::CommitMove()
{
    // A press and release without movement is a click: nothing moves and no undo step is kept.
    if (m_rcDrag.TopLeft() == m_rcDragStart.TopLeft())
        return false;
    Composition()->PushPlacementUndo();
    MoveSelectedToViewPoint(m_rcDrag.TopLeft());
    m_pDocument->SetModifiedFlag(true);
    return true;
}

void CCorvalaView::ArrowRelease()
{
    CComposition* comp = Composition();
    const int handle = m_nDragHandle;
    if (handle == 0) {
        if (CommitMove())
            ReblendWithProgress(m_rcDrag, "");
    } else if (handle > 0 && comp->GetSelectedObject()) {
        comp->PushPlacementUndo();
        const double fx = static_cast<double>(m_rcDrag.Width()) / std::max(m_rcDragStart.Width(), 1);
        const double fy = static_cast<double>(m_rcDrag.Height()) / std::max(m_rcDragStart.Height(), 1);
        MoveSelectedToViewPoint(m_rcDrag.TopLeft());
        if (handle <= 4)
            comp->ScaleSelected(fx, fx);
        else if (handle == 10 || handle == 30)
            comp->ScaleSelected(1.0, fy);
        else
            comp->ScaleSelected(fx, 1.0);
        m_pDocument->SetModifiedFlag(true);
        ReblendWithProgress(m_rcDrag, "");
    }
}

void CCorvalaView::RotateRelease()
{
    CComposition* comp = Composition();
    if (m_nDragHandle == 0) {
        if (CommitMove())
            ReblendWithProgress(m_rcDrag, "");
        return;
    }
    if (m_nDragHandle != 100 || !comp->GetSelectedObject())
        return;
    comp->PushPlacementUndo();
    const CRect before = ImageRectToView(comp->GetSelectedRect());
    comp->RotateSelected(m_dRotationDelta);
    comp->RerenderSelected();
    CRect after = ImageRectToView(comp->GetSelectedRect());
    m_dRotationDelta = 0.0;
    // The object turns about its centre.
    const CPoint corner(before.left + before.Width() / 2 - after.Width() / 2,
                        before.top + before.Height() / 2 - after.Height() / 2);
    MoveSelectedToViewPoint(corner);
    after.OffsetRect(corner.x - after.left, corner.y - after.top);
    m_pDocument->SetModifiedFlag(true);
    ReblendWithProgress(after, "Rotating");
}

void CCorvalaView::FlareRelease(CPoint point)
{
    CComposition* comp = Composition();
    if (!comp->m_main.IsValid() || comp->m_main.GetWidth() <= 0)
        return;
    CWaitCursor wait;
    const CPoint p = ViewToImage(point);
    const double dx = p.x - m_dFlarePressX, dy = p.y - m_dFlarePressY;
    const int d = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    if (d >= 4) {
        comp->m_dFlareSize = static_cast<double>(d) / comp->m_main.GetWidth();
        comp->RenderLensFlare(1);
    } else {
        comp->ClearLensFlare();
    }
    comp->RenderDraft(nullptr);
    m_pDocument->SetModifiedFlag(true);
}

void CCorvalaView::ComposeLButtonUp(UINT, CPoint point)
{
    CComposition* comp = Composition();
    if (comp) {
        switch (m_nTool) {
        case Arrow:
            ArrowRelease();
            break;
        case Rotate:
            RotateRelease();
            break;
        case Perspective: {
            std::string caption = "Transforming";
            if (m_nDragHandle == 0 && CommitMove())
                caption.clear();
            if (m_nDraggedCorner >= 0) {
                comp->MarkSelectedChanged();
                m_pDocument->SetModifiedFlag(true);
            }
            m_nDragHandle = -1;
            m_bButtonHeld = false;
            ReblendWithProgress(m_rcDrag, caption);
            break;
        }
        case Rotate3D:
            if (comp->GetSelectedObject()) {
                m_pDocument->SetModifiedFlag(true);
                Apply3DRotation();
            }
            break;
        case StageLights:
            if (comp->HasStageLights() && m_nLightDragged) {
                m_pDocument->SetModifiedFlag(true);
                RenderStageLights();
            }
            m_nLightDragged = 0;
            break;
        case LensFlare:
            FlareRelease(point);
            break;
        default:
            break;
        }
    }
    EndDrag();
}

// ---------------------------------------------------------------- keys

int CCorvalaView::HandleKey(UINT key, UINT, UINT)
{
    if (!m_pDocument || IsBrowserShown())
        return 0;
    const bool source = IsSource();
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_DELETE:
        if (source) {
            const int used = SourceHandleKey(key);
            return key == VK_ESCAPE || key == VK_DELETE ? 1 : used;
        }
        break;
    default:
        break;
    }
    CComposition* comp = Composition();
    const bool transformTool = m_nTool == Rotate || m_nTool == Perspective || m_nTool == Rotate3D;
    switch (key) {
    case VK_RETURN:
        if (!transformTool)
            return 0;
        OnCmdMsg(ID_TOOL_ARROW);
        return 1;
    case VK_ESCAPE:
        return CompositionEscape();
    case VK_DELETE:
        if (m_nTool == LensFlare)
            RemoveLensFlare();
        else
            DeleteSelectedObject();
        return 1;
    case 'Z': {
        if (GetKeyState(VK_CONTROL) >= 0)
            return 0;
        const bool can = source ? m_pDocument->CanUndoMask() : comp && comp->CanUndo();
        if (!can)
            return 0;
        OnCmdMsg(ID_EDIT_UNDO);
        return 1;
    }
    default:
        return 0;
    }
}

int CCorvalaView::CompositionEscape()
{
    if (m_nBlendingOff) {
        CWaitCursor wait;
        ReblendWithProgress(CRect(0, 0, 1, 1), "");
        m_nBlendingOff = 0;
    }
    BackToDraft();
    if (m_nTool == Rotate || m_nTool == Perspective || m_nTool == Rotate3D) {
        OnCmdMsg(ID_TOOL_ARROW);
        UpdateCursor();
    }
    return 1;
}

void CCorvalaView::NudgeSelected(UINT key)
{
    CComposition* comp = Composition();
    if (!comp || comp->m_nSelectedId < 1 || !comp->GetSelectedObject() || comp->IsSelectedLocked())
        return;
    // One undo step for a run of nudges between two clicks.
    if (!m_nNudgeUndo) {
        comp->PushPlacementUndo();
        m_nNudgeUndo = 1;
    }
    const char* caption = "";
    switch (key) {
    case VK_LEFT: comp->SetSelectedX(comp->GetSelectedX() - 1.0); caption = " Nudge LEFT "; break;
    case VK_RIGHT: comp->SetSelectedX(comp->GetSelectedX() + 1.0); caption = " Nudge RIGHT "; break;
    case VK_UP: comp->SetSelectedY(comp->GetSelectedY() - 1.0); caption = " Nudge UP "; break;
    case VK_DOWN: comp->SetSelectedY(comp->GetSelectedY() + 1.0); caption = "Nudge DOWN"; break;
    default: return;
    }
    m_pDocument->SetModifiedFlag(true);
    ReblendWithProgress(ImageRectToView(comp->GetSelectedRect()), caption);
    InvalidateErase();
}

void CCorvalaView::DeleteSelectedObject()
{
    CComposition* comp = Composition();
    const CCompObject* object = comp ? comp->GetSelectedObject() : nullptr;
    if (object && CCorvalaDoc::ConfirmDelete(comp->SelectedHasClones(), comp->IsSelectedClone())) {
        const CRect area = ImageRectToView(comp->GetSelectedRect());
        const int id = object->m_nId;
        CWaitCursor wait;
        if (CSourceWorkspace* workspace = m_pDocument->GetWorkspace())
            workspace->DeleteObject(id);
        comp->m_nSelectedId = 0;
        // Undo steps name the deleted objects by id, which a later object may take again.
        comp->ClearPlacementUndo();
        comp->InvalidateCache();
        m_pDocument->SetModifiedFlag(true);
        ReblendWithProgress(area, "Deleting");
    }
    InvalidateErase();
}

void CCorvalaView::RemoveLensFlare()
{
    CComposition* comp = Composition();
    if (!comp)
        return;
    CWaitCursor wait;
    const int w = comp->m_main.GetWidth(), h = comp->m_main.GetHeight();
    const CPoint centre = ImageToView(CPoint(static_cast<int>(w * comp->m_dFlareX),
                                             static_cast<int>(h - h * comp->m_dFlareY)));
    const int half = static_cast<int>(static_cast<int>(w * comp->m_dFlareSize) * m_dZoom);
    const bool had = comp->m_dFlareSize > 0.0;
    comp->ClearLensFlare();
    if (had)
        m_pDocument->SetModifiedFlag(true);
    ReblendWithProgress(CRect(centre.x - half, centre.y - half, centre.x + half, centre.y + half), "Removing Flare");
    InvalidateErase();
}

// ---------------------------------------------------------------- display modes

void CCorvalaView::BackToDraft()
{
    if (!m_nFullRes)
        return;
    CWaitCursor wait;
    m_rcBanner.SetRectEmpty();
    if (CComposition* comp = Composition())
        comp->InvalidateCache();
    ReblendWithProgress(CRect(0, 0, 1, 1), "Blending Draft");
    m_nFullRes = 0;
    ZoomToFit();
    InvalidateErase();
    m_nTool = Arrow;
    SetStatusPrompt("Back to Draft Quality");
    ShowHelpTopic("editingmain");
}
