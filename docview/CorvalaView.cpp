/*
 * Builds the view window, routes its commands and carries its zoom, scrolling, timers and paint
 * entry. The shared state is one zoom factor and two scroll offsets counted from the centred
 * position. After a zoom or resize, UpdateScrollBars clamps the offsets to the new overhang and
 * passes them to the bars, while scroll-bar messages go the other way, from the bar into an
 * offset. Mapping hands the same values to CViewMapping, so conversions follow the current zoom
 * and scroll. The document pointer may be null, and the methods that use it test it first. While
 * the liquify dialog exists, the zoom commands go to it and leave this view's factor alone.
 */
#include "docview/CorvalaView.h"

#include "docview/tools/CurveTool.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"

#include "composition/Composition.h"
#include "controls/SkinScrollBar.h"
#include "imaging/GrayBuffer.h"
#include "imaging/Transform3D.h"
#include "liquify/LiquifyDlg.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CommandIds.h"
#include "platform/base/DC.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/BusyGate.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/Profile.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

CCorvalaView::CCorvalaView(QWidget* parent) : CWnd(parent)
{
    // The three overlay switches default to on when the profile holds no value; RegisterCommands
    // writes them back under the same keys.
    m_nShowKnockout = GetProfileInt("Settings", "ShowKnockout", 1);
    m_nShowSelNormals = GetProfileInt("Settings", "ShowSelNormals", 1);
    m_nShowNormals = GetProfileInt("Settings", "ShowNormals", 1);
    // Qt no longer clears the background before a paint event, so drawing has to cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // hover picks the cursor
    CreateTools();
    CreateCommandSets();
    // Both hosts are dereferenced here, so they must exist before the painter is made.
    // RegisterCommands comes later still, because it routes to the painter and to the command
    // sets.
    m_pPainter = std::make_unique<CViewPainter>(*m_pToolHost, *m_pCommandHost);
    RegisterCommands();
    // The notice's timer only redraws; the others open a project, fit the view or render the draft.
    CBusyGate::SetDocumentTimers(this, {kCommandLineTimer, kFitTimer, kLightsFitTimer, kAnaglyphTimer});
    OnCreate();
}

// The constructor calls this directly, and the test on the horizontal bar turns a second call into
// a no-op instead of a second pair of bars. The bars start with an empty rectangle; resizeEvent
// places them.
void CCorvalaView::OnCreate()
{
    if (m_pHBar)
        return;
    m_pHBar = new CSkinScrollBar(this);
    m_pHBar->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(), this, 0);
    m_pVBar = new CSkinScrollBar(this);
    m_pVBar->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(), this, 0);
}

// ---------------------------------------------------------------- commands

bool CCorvalaView::IsComposition() const
{
    return m_pDocument && m_pDocument->GetEditMode() == IViewDocument::EditComposition;
}

bool CCorvalaView::IsSource() const
{
    return m_pDocument && m_pDocument->GetEditMode() == IViewDocument::EditSource;
}

bool CCorvalaView::HasSelection() const
{
    // An id of zero or below counts as no selection, as does a missing composition.
    CComposition* c = Composition();
    return c && c->m_nSelectedId > 0;
}

void CCorvalaView::RegisterCommands()
{
    RouteTo(*m_pToolSwitch);
    RouteTo(*m_pViewBrowser);
    RouteTo(*m_pMaskCommands);
    RouteTo(*m_pAnaglyphMode);
    RouteTo(*m_pAutoMasking);
    CCmdTarget::OnCommand(ID_ZOOM_IN, [this](unsigned) { OnZoomIn(); });
    CCmdTarget::OnCommand(ID_ZOOM_OUT, [this](unsigned) { OnZoomOut(); });
    CCmdTarget::OnCommand(ID_ZOOM_ACTUAL, [this](unsigned) { OnZoomActual(); });
    CCmdTarget::OnCommand(ID_ZOOM_FIT, [this](unsigned) { OnZoomFit(); });
    // The range is numeric, from the zoom-in id to the actual-size id. The empty handler leaves
    // the command's state as it was passed in.
    OnUpdateCommandRange(ID_ZOOM_IN, ID_ZOOM_ACTUAL, [](CCmdUI&) {});
    RouteTo(*m_pPainter);

    // Flips any non-zero setting to 0 and zero to 1, then writes the profile at once so the choice
    // outlasts the session. The setting is taken by reference, so the member itself changes, and
    // the repaint shows the overlay's new state.
    auto toggle = [this](int& setting, const char* key) {
        setting = setting ? 0 : 1;
        WriteProfileInt("Settings", key, setting);
        InvalidateErase();
    };
    CCmdTarget::OnCommand(ID_SHOW_KNOCKOUT_OVERLAY,
                          [this, toggle](unsigned) { toggle(m_nShowKnockout, "ShowKnockout"); });
    OnUpdateCommand(ID_SHOW_KNOCKOUT_OVERLAY, [this](CCmdUI& ui) {
        if (m_pDocument)
            ui.SetCheck(m_nShowKnockout);
    });
    CCmdTarget::OnCommand(ID_SHOW_SELECTION_VECTORS,
                          [this, toggle](unsigned) { toggle(m_nShowSelNormals, "ShowSelNormals"); });
    OnUpdateCommand(ID_SHOW_SELECTION_VECTORS, [this](CCmdUI& ui) {
        if (!m_pDocument)
            return;
        // Selection normals need both source editing and a path with points, whereas the curve
        // normals below need only source editing.
        ui.Enable(IsSource() && m_pSourceInput->GetSelectionPath().HasPoints());
        ui.SetCheck(m_nShowSelNormals);
    });
    CCmdTarget::OnCommand(ID_SHOW_CURVE_VECTORS, [this, toggle](unsigned) { toggle(m_nShowNormals, "ShowNormals"); });
    OnUpdateCommand(ID_SHOW_CURVE_VECTORS, [this](CCmdUI& ui) {
        if (!m_pDocument)
            return;
        ui.Enable(IsSource());
        ui.SetCheck(m_nShowNormals);
    });

    RouteTo(*m_pEditCommands);
    RouteTo(*m_pAdjustments);
    RouteTo(*m_pObjectCommands);
    CCmdTarget::OnCommand(ID_RENDER_FULL_RESOLUTION, [this](unsigned) { m_pReblend->OnRenderFullResolution(); });
    // Always enabled.
    OnUpdateCommand(ID_RENDER_FULL_RESOLUTION, [](CCmdUI&) {});
    RouteTo(*m_pLiquifyMode);
}

void CCorvalaView::SetStatusPrompt(const std::string& text)
{
    if (m_pDocument)
        m_pDocument->SetEditStatus(text);
}

void CCorvalaView::ShowHelpTopic(const std::string& page)
{
    if (m_pDocument)
        m_pDocument->ShowHelpPage(page);
}

// ---------------------------------------------------------------- zoom and scrolling

int CCorvalaView::ToImageLength(int length) const
{
    // Truncates toward zero, so a round trip can lose a pixel: at zoom 1.5 a view length of 10
    // gives 6, and ToViewLength(6) gives 9. A zoom of zero yields 0 instead of a division by zero.
    return m_dZoom > 0 ? static_cast<int>(length / m_dZoom) : 0;
}

void CCorvalaView::ScalePoint(CPoint& p) const
{
    p.x = static_cast<int>(p.x * m_dZoom);
    p.y = static_cast<int>(p.y * m_dZoom);
}

// Scales each edge on its own and adds no scroll or centring offset; ImageRectToView is the one
// for client positions. Separate truncation can change the width: at zoom 1.5, edges 1 and 4
// become 1 and 6, a width of 5, while ToViewLength(3) is 4.
void CCorvalaView::ScaleRect(CRect& r) const
{
    r.left = static_cast<int>(r.left * m_dZoom);
    r.top = static_cast<int>(r.top * m_dZoom);
    r.right = static_cast<int>(r.right * m_dZoom);
    r.bottom = static_cast<int>(r.bottom * m_dZoom);
}

CSkinScrollBar* CCorvalaView::GetScrollBarCtrl(int bar) const
{
    // Any value other than SB_VERT selects the horizontal bar.
    return bar == SB_VERT ? m_pVBar : m_pHBar;
}

CRect CCorvalaView::DrawingArea() const
{
    CRect c = GetClientRect();
    c.right -= kBarRoom;
    c.bottom -= kBarRoom;
    return c;
}

// Offset 0 means centred, so each offset may run from minus to plus half of what the zoomed image
// exceeds the drawing area by. For an image 1000 wide at zoom 2 in an 812-pixel client, the area
// is 800 and h is (2000 - 800) / 2 = 600, so an offset of 700 becomes 600. An image that fits
// gives h = 0, which forces it back to the centre.
void CCorvalaView::ClampScrollOffsets(const CDib32& image, int& h, int& v)
{
    const CRect c = DrawingArea();
    m_nZoomedW = ToViewLength(image.GetWidth());
    m_nZoomedH = ToViewLength(image.GetHeight());
    h = std::max((m_nZoomedW - c.Width()) / 2, 0);
    v = std::max((m_nZoomedH - c.Height()) / 2, 0);
    m_nScrollX = std::min(std::max(m_nScrollX, -h), h);
    m_nScrollY = std::min(std::max(m_nScrollY, -v), v);
}

// Must follow any change of zoom, image size or window size, since the bars' ranges depend on all
// three. Without a valid image it empties and disables the bars and resets the offsets, so the
// next image starts centred.
void CCorvalaView::UpdateScrollBars()
{
    CDib32* image = m_pDocument ? &m_pDocument->GetViewImage() : nullptr;
    if (!image || !image->IsValid()) {
        for (CSkinScrollBar* bar : {m_pHBar, m_pVBar}) {
            bar->SetScrollRange(0, 0);
            bar->SetScrollPos(0);
            bar->EnableWindow(false);
        }
        m_nScrollX = m_nScrollY = 0;
        return;
    }
    int h = 0, v = 0;
    ClampScrollOffsets(*image, h, v);
    m_pHBar->SetScrollRange(-h, h);
    m_pHBar->SetScrollPos(m_nScrollX);
    m_pVBar->SetScrollRange(-v, v);
    m_pVBar->SetScrollPos(m_nScrollY);
    m_pHBar->EnableWindow(true);
    m_pVBar->EnableWindow(true);
}

// Clamps the requested offsets only when there is a valid image; otherwise they are stored as
// given until UpdateScrollBars resets them. The bars' ranges are left as they are. A non-zero flag
// paints before returning, while zero only queues a repaint.
void CCorvalaView::ScrollTo(int horizontal, int vertical, int flag)
{
    m_nScrollX = horizontal;
    m_nScrollY = vertical;
    CDib32* image = m_pDocument ? &m_pDocument->GetViewImage() : nullptr;
    if (image && image->IsValid()) {
        int h = 0, v = 0;
        ClampScrollOffsets(*image, h, v);
    }
    m_pHBar->SetScrollPos(m_nScrollX);
    m_pVBar->SetScrollPos(m_nScrollY);
    if (flag)
        repaint();
    else
        InvalidateErase();
}

void CCorvalaView::ZoomToFit()
{
    // The liquify window has a zoom of its own.
    if (CLiquifyDlg* liquify = m_pLiquifyMode->GetDialog()) {
        liquify->ZoomToFit();
        return;
    }
    CDib32* image = m_pDocument ? &m_pDocument->GetViewImage() : nullptr;
    if (!image || !image->IsValid())
        return;
    const CRect c = GetClientRect();
    // The 24 is added in image pixels, so the margin shrinks and grows with the zoom. A 1000 x 500
    // image in a 1024 x 786 client gives 1.0 across and 1.5 down, and the smaller factor, 1.0,
    // shows the whole image.
    const double fx = static_cast<double>(c.Width()) / (image->GetWidth() + 24);
    const double fy = static_cast<double>(c.Height()) / (image->GetHeight() + 24);
    const double fit = std::min(fx, fy);
    // A window not laid out yet has no size: keep the factor rather than zoom to nothing.
    if (fit > 0)
        m_dZoom = fit;
    // Set after the factor is assigned directly, because SetZoom would clear the fit flag. The
    // kMinZoom and kMaxZoom limits are not applied to a fitted factor.
    m_nFit = 1;
    UpdateScrollBars();
    InvalidateErase();
}

// The limit decides whether a step is taken and does not clamp its result. From 1.0 the sixth step
// reaches about 11.4 and the seventh about 17.1, after which further steps leave the factor alone.
// SetZoom also ends the fitted state.
void CCorvalaView::OnZoomIn()
{
    if (CLiquifyDlg* liquify = m_pLiquifyMode->GetDialog()) {
        liquify->ZoomCommand(0);
        return;
    }
    if (m_dZoom < kMaxZoom)
        SetZoom(m_dZoom * 1.5);
    UpdateScrollBars();
    InvalidateErase();
}

void CCorvalaView::OnZoomOut()
{
    if (CLiquifyDlg* liquify = m_pLiquifyMode->GetDialog()) {
        liquify->ZoomCommand(1);
        return;
    }
    // The factor is the reciprocal of the zoom-in step, so one step in and one out returns to
    // practically the same zoom. From 1.0 the sixth step out gives about 0.088, and the next is
    // refused.
    if (m_dZoom > kMinZoom)
        SetZoom(m_dZoom * 0.6666666666666666);
    UpdateScrollBars();
    InvalidateErase();
}

void CCorvalaView::OnZoomActual()
{
    if (CLiquifyDlg* liquify = m_pLiquifyMode->GetDialog()) {
        liquify->ZoomCommand(2);
        return;
    }
    SetZoom(1.0);
    UpdateScrollBars();
    InvalidateErase();
}

void CCorvalaView::OnZoomFit()
{
    // Needs no liquify test of its own, because ZoomToFit makes it.
    ZoomToFit();
}

// The offset parameter refers to the view's own scroll member, so this changes the view as well as
// the bar. Line steps move 5 and page steps 20 from the bar's position, and thumb codes take the
// passed value. With a range of -600 to 600, a page down from 590 asks for 610 and gets 600.
void CCorvalaView::OnScroll(CSkinScrollBar& bar, int& offset, int code, int value)
{
    // Line and page codes are the same numbers for both directions.
    if (code < SB_LINEUP || code > SB_THUMBTRACK)
        return;
    int min = 0, max = 0;
    bar.GetScrollRange(min, max);
    const int pos = bar.GetScrollPos();
    const int next = code == SB_LINEUP ? pos - 5 : code == SB_LINEDOWN ? pos + 5 : code == SB_PAGEUP ? pos - 20
                   : code == SB_PAGEDOWN ? pos + 20 : value;
    offset = std::min(std::max(next, min), max);
    bar.SetScrollPos(offset);
    InvalidateErase();
}

void CCorvalaView::OnHScroll(int code, int value, CWnd*)
{
    OnScroll(*m_pHBar, m_nScrollX, code, value);
}

void CCorvalaView::OnVScroll(int code, int value, CWnd*)
{
    OnScroll(*m_pVBar, m_nScrollY, code, value);
}

void CCorvalaView::resizeEvent(QResizeEvent* event)
{
    CWnd::resizeEvent(event);
    CGuardedApplication::Reporting([&] {
        const CRect c = GetClientRect();
        // The vertical bar stops one bar thickness above the bottom, which leaves the corner to
        // the full-width horizontal bar.
        m_pVBar->MoveWindow(CRect(c.right - kBarThickness, c.top, c.right, c.bottom - kBarThickness));
        m_pHBar->MoveWindow(CRect(0, c.bottom - kBarThickness, c.right, c.bottom));
        if (CLiquifyDlg* liquify = m_pLiquifyMode->GetDialog())
            liquify->MoveWindow(c, true);
        // The new client size changes the overhang, so ranges and offsets are recomputed here; the
        // zoom factor is kept, even if it came from a fit.
        UpdateScrollBars();
        m_pViewBrowser->MoveBrowser(c);
    });
}

void CCorvalaView::OnInitialUpdate()
{
    setAcceptDrops(true);
    UpdateScrollBars();
    if (m_pViewBrowser->HasCommandLine())
        SetTimer(kCommandLineTimer, kCommandLineDelayMs);
}

void CCorvalaView::OnTimer(UINT_PTR id)
{
    // Stopping the timer first makes it one-shot. Doing so before the action also means that an
    // action which starts the same timer again keeps its new one.
    KillTimer(id);
    switch (id) {
    case kNoticeTimer:
        m_pPainter->ExpireNotices();
        break;
    case kCommandLineTimer:
        m_pViewBrowser->OpenCommandLineProject();
        break;
    case kFitTimer:
        ZoomToFit();
        break;
    case kLightsFitTimer:
        // The fit comes first, so the lights are rendered with the new zoom already in place.
        ZoomToFit();
        RenderStageLights();
        break;
    case kAnaglyphTimer:
        m_pAnaglyphMode->ShowNewDraft();
        break;
    default:
        CWnd::OnTimer(id);
        break;
    }
}

// ---------------------------------------------------------------- mapping

CViewMapping CCorvalaView::Mapping() const
{
    // Built afresh on each call from the current state, so a kept copy goes stale after a zoom,
    // scroll or resize. Without a document the image size is 0 x 0.
    const CDib32* image = m_pDocument ? &m_pDocument->GetViewImage() : nullptr;
    return CViewMapping(m_dZoom, image ? image->GetWidth() : 0, image ? image->GetHeight() : 0,
                        CPoint(m_nScrollX, m_nScrollY), GetClientRect(), DrawingArea());
}

CPoint CCorvalaView::ImageToView(CPoint image) const { return Mapping().ImageToView(image); }
CPoint CCorvalaView::ViewToImage(CPoint view) const { return Mapping().ViewToImage(view); }
CRect CCorvalaView::ImageRectToView(const CRect& image) const { return Mapping().ImageRectToView(image); }

// ---------------------------------------------------------------- painting

void CCorvalaView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect r = event->rect();
    // QRect::right() and bottom() name the last pixel inside, while CRect's edges lie one past it:
    // a rectangle at 0 with width 100 reports 99 and needs 100. Without the added 1, the last
    // column and row would be left out.
    CQtDC target(painter, CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1));
    // Declaration order matters: the buffer is destroyed first, then the target, then the painter,
    // so each outlives what was built on it.
    CBufferDC buffer(&target);
    OnDraw(buffer);
}
