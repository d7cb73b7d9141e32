#include "docview/CorvalaView.h"

#include "docview/tools/CurveTool.h"
#include "docview/tools/FrameGesture.h"
#include "docview/tools/FramePainter.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "controls/ArrowPainter.h"
#include "controls/SkinScrollBar.h"
#include "imaging/GrayBuffer.h"
#include "imaging/Transform3D.h"
#include "liquify/LiquifyDlg.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CommandIds.h"
#include "platform/base/DC.h"
#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/Profile.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Every text of the view.
const CFontDesc kViewFont{"Tahoma", -11, FW_NORMAL, false};

constexpr COLORREF kBannerFrom = RGB(157, 192, 217);
constexpr COLORREF kBannerTo = RGB(90, 140, 197);
constexpr COLORREF kEscFrom = RGB(224, 170, 171);
constexpr COLORREF kEscTo = RGB(201, 129, 131);
constexpr COLORREF kNoticeUnderlay = RGB(83, 148, 228);
constexpr COLORREF kNoticeFrom = RGB(174, 205, 224);
constexpr COLORREF kNoticeTo = RGB(68, 120, 183);
constexpr COLORREF kKnockOutLabel = RGB(140, 140, 255);
constexpr COLORREF kShortNotice = RGB(196, 126, 129);
constexpr COLORREF kShortNoticeAnaglyph = RGB(192, 192, 0);
constexpr COLORREF kCaption = RGB(86, 152, 223);
constexpr COLORREF kCaptionAnaglyph = RGB(192, 192, 192);
constexpr COLORREF kMoveArrow = RGB(190, 190, 0);

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// A box filled black, then shrunk by one pixel and filled with a vertical gradient.
CRect DrawGradientBox(CDC& dc, CRect box, COLORREF from, COLORREF to)
{
    dc.FillSolidRect(box, RGB(0, 0, 0));
    box.DeflateRect(1, 1);
    FillRectGradient(dc, box, from, to, false);
    return box;
}

} // namespace

CCorvalaView::CCorvalaView(QWidget* parent) : CWnd(parent)
{
    LoadCursors();
    m_nShowKnockout = GetProfileInt("Settings", "ShowKnockout", 1);
    m_nShowSelNormals = GetProfileInt("Settings", "ShowSelNormals", 1);
    m_nShowNormals = GetProfileInt("Settings", "ShowNormals", 1);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // hover picks the cursor
    CreateTools();
    CreateCommandSets();
    RegisterCommands();
    OnCreate();
}

void CCorvalaView::OnCreate()
{
    if (m_pHBar)
        return;
    m_pHBar = new CSkinScrollBar(this);
    m_pHBar->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(), this, 0);
    m_pVBar = new CSkinScrollBar(this);
    m_pVBar->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(), this, 0);
}

void CCorvalaView::LoadCursors()
{
    // Drawn on 32 x 32 bitmaps: the glyph in black with a white outline, hot spot as listed.
    struct Glyph {
        int hotX, hotY;
        std::vector<std::array<int, 4>> lines;
    };
    const std::array<Glyph, 15> glyphs = {{
        {15, 9, {{9, 9, 21, 9}, {9, 9, 9, 22}, {21, 9, 21, 22}, {9, 22, 21, 22}, {12, 4, 12, 9}, {15, 3, 15, 9}, {18, 4, 18, 9}}},
        {5, 19, {{5, 19, 16, 8}, {16, 8, 20, 4}, {6, 18, 17, 7}}},
        {9, 19, {{4, 14, 12, 6}, {12, 6, 20, 14}, {20, 14, 12, 22}, {12, 22, 4, 14}}},
        {15, 15, {{3, 15, 27, 15}, {15, 3, 15, 27}, {3, 15, 7, 11}, {3, 15, 7, 19}, {27, 15, 23, 11}, {27, 15, 23, 19}, {15, 3, 11, 7}, {15, 3, 19, 7}, {15, 27, 11, 23}, {15, 27, 19, 23}}},
        {16, 16, {{6, 26, 26, 6}, {26, 6, 20, 6}, {26, 6, 26, 12}, {6, 26, 12, 26}, {6, 26, 6, 20}}},
        {15, 15, {{15, 3, 15, 27}, {15, 3, 11, 7}, {15, 3, 19, 7}, {15, 27, 11, 23}, {15, 27, 19, 23}}},
        {15, 16, {{6, 6, 26, 26}, {6, 6, 12, 6}, {6, 6, 6, 12}, {26, 26, 20, 26}, {26, 26, 26, 20}}},
        {15, 15, {{3, 15, 27, 15}, {3, 15, 7, 11}, {3, 15, 7, 19}, {27, 15, 23, 11}, {27, 15, 23, 19}}},
        {14, 12, {{14, 2, 14, 22}, {4, 12, 24, 12}}},
        {14, 12, {{14, 2, 14, 22}, {4, 12, 24, 12}, {10, 24, 18, 24}, {10, 24, 10, 30}, {18, 24, 18, 30}, {10, 30, 18, 30}}},
        {13, 17, {{13, 17, 24, 6}, {22, 4, 26, 8}}},
        {8, 21, {{8, 21, 14, 10}, {14, 10, 24, 16}, {24, 16, 18, 27}, {18, 27, 8, 21}}},
        {10, 11, {{10, 11, 26, 27}, {10, 5, 10, 17}, {4, 11, 16, 11}}},
        {15, 12, {{8, 12, 15, 5}, {15, 5, 22, 12}, {22, 12, 15, 19}, {22, 12, 25, 9}, {22, 12, 19, 9}}},
        {3, 2, {{3, 2, 3, 20}, {3, 2, 16, 15}, {3, 20, 8, 15}, {8, 15, 16, 15}}},
    }};
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        for (int pass = 0; pass < 2; ++pass) {
            p.setPen(QPen(pass ? Qt::black : Qt::white, pass ? 1 : 3));
            for (const auto& l : glyphs[i].lines)
                p.drawLine(l[0], l[1], l[2], l[3]);
        }
        p.end();
        m_cursors[i] = QCursor(QPixmap::fromImage(image), glyphs[i].hotX, glyphs[i].hotY);
    }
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
    OnUpdateCommandRange(ID_ZOOM_IN, ID_ZOOM_ACTUAL, [](CCmdUI&) {});

    CCmdTarget::OnCommand(ID_FILE_PRINT, [this](unsigned) {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            PrintTo(printer);
    });
    CCmdTarget::OnCommand(ID_FILE_PRINT_DIRECT, [this](unsigned) {
        QPrinter printer;
        PrintTo(printer);
    });
    CCmdTarget::OnCommand(ID_FILE_PRINT_PREVIEW, [this](unsigned) {
        QPrintPreviewDialog preview(this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
        preview.exec();
    });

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

void CCorvalaView::ShowTransientMessage(const std::string& text)
{
    m_strLongNotice = text;
    m_nNoticeExpired = 0;
    SetTimer(kNoticeTimer, static_cast<int>(NoticeLength::Long));
}

void CCorvalaView::ShowShortNotice(const std::string& text)
{
    m_strShortNotice = text;
    m_nNoticeExpired = 0;
    SetTimer(kNoticeTimer, static_cast<int>(NoticeLength::Short));
}

void CCorvalaView::ShowHelpTopic(const std::string& page)
{
    if (m_pDocument)
        m_pDocument->ShowHelpPage(page);
}

// ---------------------------------------------------------------- zoom and scrolling

int CCorvalaView::ToImageLength(int length) const
{
    return m_dZoom > 0 ? static_cast<int>(length / m_dZoom) : 0;
}

void CCorvalaView::ScalePoint(CPoint& p) const
{
    p.x = static_cast<int>(p.x * m_dZoom);
    p.y = static_cast<int>(p.y * m_dZoom);
}

void CCorvalaView::ScaleRect(CRect& r) const
{
    r.left = static_cast<int>(r.left * m_dZoom);
    r.top = static_cast<int>(r.top * m_dZoom);
    r.right = static_cast<int>(r.right * m_dZoom);
    r.bottom = static_cast<int>(r.bottom * m_dZoom);
}

CSkinScrollBar* CCorvalaView::GetScrollBarCtrl(int bar) const
{
    return bar == SB_VERT ? m_pVBar : m_pHBar;
}

CRect CCorvalaView::DrawingArea() const
{
    CRect c = GetClientRect();
    c.right -= kBarRoom;
    c.bottom -= kBarRoom;
    return c;
}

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
    // A direction in which the whole picture fits has nothing to scroll: its bar is disabled and
    // shows no thumb.
    m_pHBar->EnableWindow(h > 0);
    m_pVBar->EnableWindow(v > 0);
}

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
    const double fx = static_cast<double>(c.Width()) / (image->GetWidth() + 24);
    const double fy = static_cast<double>(c.Height()) / (image->GetHeight() + 24);
    const double fit = std::min(fx, fy);
    // A window not laid out yet has no size: keep the factor rather than zoom to nothing.
    if (fit > 0)
        m_dZoom = fit;
    m_nFit = 1;
    UpdateScrollBars();
    InvalidateErase();
}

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
    ZoomToFit();
}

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
    const CRect c = GetClientRect();
    m_pVBar->MoveWindow(CRect(c.right - kBarThickness, c.top, c.right, c.bottom - kBarThickness));
    m_pHBar->MoveWindow(CRect(0, c.bottom - kBarThickness, c.right, c.bottom));
    if (CLiquifyDlg* liquify = m_pLiquifyMode->GetDialog())
        liquify->MoveWindow(c, true);
    UpdateScrollBars();
    m_pViewBrowser->MoveBrowser(c);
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
    KillTimer(id);
    switch (id) {
    case kNoticeTimer:
        m_nNoticeExpired = 1;
        InvalidateErase();
        break;
    case kCommandLineTimer:
        m_pViewBrowser->OpenCommandLineProject();
        break;
    case kFitTimer:
        ZoomToFit();
        break;
    case kLightsFitTimer:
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
    const CDib32* image = m_pDocument ? &m_pDocument->GetViewImage() : nullptr;
    return CViewMapping(m_dZoom, image ? image->GetWidth() : 0, image ? image->GetHeight() : 0,
                        CPoint(m_nScrollX, m_nScrollY), GetClientRect(), DrawingArea());
}

CPoint CCorvalaView::ImageOrigin() const { return Mapping().ImageOrigin(); }
CPoint CCorvalaView::ImageToView(CPoint image) const { return Mapping().ImageToView(image); }
CPoint CCorvalaView::ViewToImage(CPoint view) const { return Mapping().ViewToImage(view); }
CRect CCorvalaView::ImageRectToView(const CRect& image) const { return Mapping().ImageRectToView(image); }

// ---------------------------------------------------------------- painting

void CCorvalaView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect r = event->rect();
    CQtDC target(painter, CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1));
    CBufferDC buffer(&target);
    OnDraw(buffer);
}

void CCorvalaView::PrintTo(QPrinter& printer)
{
    printer.setResolution(logicalDpiX() > 0 ? logicalDpiX() : 96);
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    CQtDC dc(painter, GetClientRect());
    dc.SetPrinting(true);
    OnDraw(dc);
    painter.end();
}

void CCorvalaView::OnDraw(CDC& dc)
{
    const CRect client = GetClientRect();
    dc.FillSolidRect(client, kBackground);
    dc.FrameRect(client, kClientFrame);
    const CFontDesc oldFont = dc.SelectFont(kViewFont);

    m_layout.Clear();

    // The liquify dialog covers the view.
    if (m_pDocument && !m_pLiquifyMode->IsOpen()) {
        if (IsComposition()) {
            DrawComposition(dc, DrawingArea());
            DrawDraftNotice(dc, client);
            DrawFullResolutionBanner(dc, client);
        } else {
            CDib32* image = &m_pDocument->GetViewImage();
            if (!image || !image->IsValid()) {
                m_nZoomedW = m_nZoomedH = 0;
            } else {
                if (ToViewLength(image->GetWidth()) != m_nZoomedW || ToViewLength(image->GetHeight()) != m_nZoomedH)
                    UpdateScrollBars();
                const CPoint o = ImageOrigin();
                dc.SetStretchBltMode(COLORONCOLOR);
                image->StretchDrawAll(dc, o.x, o.y, o.x + m_nZoomedW, o.y + m_nZoomedH);
            }
            m_pSourceInput->DrawOverlays(dc);
        }
    }
    DrawLongNotice(dc, client);
    dc.SelectFont(oldFont);
}

void CCorvalaView::DrawComposition(CDC& dc, const CRect& area)
{
    CComposition* comp = m_pDocument->GetComposition();
    CDib32* image = &m_pDocument->GetViewImage();
    if (!image || !image->IsValid())
        return;
    const int zw = ToViewLength(image->GetWidth());
    const int zh = ToViewLength(image->GetHeight());
    if (zw != m_nZoomedW || zh != m_nZoomedH)
        UpdateScrollBars();
    const CPoint o = ImageOrigin();
    dc.SetStretchBltMode(COLORONCOLOR);

    CViewTool& tool = Tool();
    const bool overlay = comp && comp->SelectedHasKnockOutMask() && !m_pReblend->IsFullResolution() && m_nShowKnockout &&
                         !comp->IsSelectedLocked() && tool.ShowsSelection() && !comp->IsStereoMode();
    bool drawn = false;
    if (overlay) {
        m_knockOutOverlay.Create(image->GetWidth(), image->GetHeight());
        int lx = 0, ly = 0;
        std::string name;
        if (comp->DrawKnockOutOverlay(m_knockOutOverlay.GetBits(), image->GetWidth(), image->GetHeight(), lx, ly,
                                      name)) {
            m_knockOutOverlay.StretchDrawAll(dc, o.x, o.y, o.x + zw, o.y + zh);
            drawn = true;
            if (lx >= 1 && ly >= 1) {
                dc.SetBkMode(TRANSPARENT);
                dc.SetTextColor(kKnockOutLabel);
                const CPoint p = ImageToView({lx, ly});
                CRect label(p.x - 70, p.y - 10, p.x + 70, p.y + 10);
                dc.DrawText("Knock-Out Mask", label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                label.OffsetRect(0, 15);
                dc.DrawText("(" + name + ")", label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
    } else {
        m_knockOutOverlay.Free();
    }
    if (!drawn)
        image->StretchDrawAll(dc, o.x, o.y, o.x + zw, o.y + zh);

    if (comp && tool.WorksIn(false))
        tool.DrawOverlay(dc);
    if (comp && tool.ShowsSelection()) {
        CRect rect = comp->GetSelectedRect();
        if (!rect.IsRectEmpty()) {
            ScaleRect(rect);
            rect.OffsetRect(o.x, o.y);
            DrawPointerArrow(dc, rect, area);
            DrawObjectFrame(dc, rect);
        }
    }
    if (m_pReblend->IsReblending())
        DrawProgressCaption(dc);
}

void CCorvalaView::DrawObjectFrame(CDC& dc, CRect frame)
{
    if (m_pReblend->IsFullResolution())
        return;
    CComposition* comp = m_pDocument->GetComposition();
    const int cx = (frame.left + frame.right) / 2;
    const int cy = (frame.top + frame.bottom) / 2;
    const bool alt = m_pToolHost->AltHeld();
    const int shadowClone = comp->IsSelectedShadowClone() ? 1 : 0;
    const int clone = comp->IsSelectedClone() ? 1 : 0;
    CViewTool& tool = Tool();
    CFrameGesture* gesture = tool.Gesture();
    const int moved = gesture ? gesture->moved : 0;
    // A colour dialog on the object shows it alone; on the backdrop or the source, no frame.
    if (m_pAdjustments->GetTarget() == CViewAdjustments::Target::Object) {
        DrawAdjustPreview(dc, frame);
        return;
    }
    if (m_pAdjustments->GetTarget() != CViewAdjustments::Target::None)
        return;
    if (comp->IsSelectedHidden()) {
        dc.FrameRect(frame, kFrameRed);
        dc.SelectPenColor(kFrameRed);
        dc.MoveTo(frame.left, frame.top);
        dc.LineTo(frame.right, frame.bottom);
        dc.MoveTo(frame.right, frame.top);
        dc.LineTo(frame.left, frame.bottom);
        if (m_strShortNotice.empty())
            m_strShortNotice = "Hidden";
        DrawShortNotice(dc, frame);
        return;
    }
    if (comp->IsSelectedLocked()) {
        const bool full = comp->IsSelectedFullLocked();
        dc.FrameRect(frame, full ? kFullLock : kLock);
        if (m_bButtonHeld && !comp->SelectedHas3DTransform())
            DrawDragPreview(dc, frame, shadowClone, clone, moved);
        m_strShortNotice = full ? "Full Lock" : "Locked";
        DrawShortNotice(dc, frame);
        // A locked object is not dragged.
        if (gesture)
            gesture->handle = -1;
        return;
    }
    if (tool.DrawFrame(dc, frame))
        return;
    if (m_bButtonHeld && !alt) {
        if (gesture && gesture->handle >= 0 && !gesture->drag.IsRectEmpty())
            frame = gesture->drag;
        if (!comp->SelectedHas3DTransform())
            DrawDragPreview(dc, frame, shadowClone, clone, moved);
        if (gesture && gesture->moveArrow)
            CArrowPainter().DrawHorizontalArrow(dc, cx, cy, (frame.left + frame.right) / 2,
                                                (frame.top + frame.bottom) / 2, kMoveArrow);
    }
    COLORREF c = kFrameRed;
    if (comp->IsStereoMode())
        c = kFrameAnaglyph;
    if (clone)
        c = kFrameClone;
    if (comp->SelectedHas3DTransform())
        if (const CCompObject* object = comp->GetSelectedObject())
            m_layout.quad = CFramePainter::DrawPerspective(dc, *object, frame, 0, m_pReblend->IsReblending(), false, -1,
                                                           GetClientRect());
    if (m_pReblend->IsReblending()) {
        DrawShortNotice(dc, frame);
        return;
    }
    dc.FrameRect(frame, c);
    m_layout.frame = frame;
    const int mx = (frame.left + frame.right) / 2;
    const int my = (frame.top + frame.bottom) / 2;
    const std::array<CPoint, 8> points = {{{frame.left, frame.top}, {frame.right, frame.top},
                                           {frame.right, frame.bottom}, {frame.left, frame.bottom},
                                           {mx, frame.top}, {frame.right, my}, {mx, frame.bottom}, {frame.left, my}}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        m_layout.handles[i] = CRect(points[i].x - 4, points[i].y - 4, points[i].x + 4, points[i].y + 4);
        dc.FillSolidRect(m_layout.handles[i], c);
    }
    DrawShortNotice(dc, m_layout.frame);
}

void CCorvalaView::DrawShortNotice(CDC& dc, const CRect& rect)
{
    if (m_strShortNotice.empty())
        return;
    const std::string text = " " + Trim(m_strShortNotice) + " ";
    CComposition* comp = Composition();
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(comp && comp->IsStereoMode() ? kShortNoticeAnaglyph : kShortNotice);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(text, CRect(rect.left - 100, rect.top, rect.right + 100, rect.bottom),
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetBkMode(TRANSPARENT);
    m_strShortNotice.clear();
}

void CCorvalaView::DrawProgressCaption(CDC& dc)
{
    if (!m_pReblend->IsReblending())
        return;
    CRect t;
    m_pReblend->ProgressBar().GetArea(t);
    t.OffsetRect(0, -8);
    t.top -= 10;
    t.InflateRect(100, 0);
    std::string caption = m_pReblend->TakeProgressCaption();
    if (caption.empty())
        caption = "Blending...";
    CComposition* comp = Composition();
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(comp && comp->IsStereoMode() ? kCaptionAnaglyph : kCaption);
    dc.DrawText(" " + Trim(caption) + " ", t, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
}

void CCorvalaView::DrawDraftNotice(CDC& dc, const CRect& client)
{
    if (m_nFit || m_pReblend->IsFullResolution() || !(m_dZoom > 1.0))
        return;
    const int cx = (client.left + client.right) / 2;
    CRect box(cx - 200, client.top + 4, cx + 200, client.top + 39);
    box.OffsetRect(0, 1);
    box = DrawGradientBox(dc, box, kBannerFrom, kBannerTo);
    box.top += 2;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText("You are working in Draft Mode.\nTo preview Full Resolution use Composition - Render Full Resolution",
                box, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

void CCorvalaView::DrawFullResolutionBanner(CDC& dc, const CRect& client)
{
    if (!m_pReblend->IsFullResolution() || m_nTool != Hand)
        return;
    const int cx = (client.left + client.right) / 2;
    CRect box(cx - 100, client.top, cx + 100, client.top + 25);
    box.OffsetRect(0, 1);
    box = DrawGradientBox(dc, box, kBannerFrom, kBannerTo);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText("      Full Resolution Quality", box, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    m_rcBanner = CRect(box.right - 45, box.top + 2, box.right - 5, box.bottom - 2);
    const CRect esc = DrawGradientBox(dc, m_rcBanner, kEscFrom, kEscTo);
    dc.DrawText("Esc", esc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CCorvalaView::DrawLongNotice(CDC& dc, const CRect& client)
{
    if (m_strLongNotice.empty() || m_nNoticeExpired)
        return;
    const int cx = (client.left + client.right) / 2;
    CRect measure(0, 0, 0, 0);
    dc.DrawText(m_strLongNotice, measure, DT_CALCRECT | DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    const int h = (measure.Width() + 20) / 2;
    CRect box(cx - h, client.top + 4, cx + h, client.top + 29);
    box.OffsetRect(0, 1);
    dc.FillSolidRect(box, RGB(0, 0, 0));
    box.DeflateRect(1, 1);
    dc.FillSolidRect(box, kNoticeUnderlay);
    FillRectGradient(dc, box, kNoticeFrom, kNoticeTo, false);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(m_strLongNotice, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
