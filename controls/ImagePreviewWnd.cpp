/*
 * Scales a picture once when it is set and paints the stored copy from then on. SetImage fits it
 * to the inner size that CreateOverControl records, so the window must be created first; until
 * then that size is 0 and any picture just clears the preview. The mouse handlers set the hover
 * and press flags, from which paintEvent picks the border, and notify the parent.
 */
#include "controls/ImagePreviewWnd.h"

#include "imaging/ImageResampler32.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>

CImagePreviewWnd::CImagePreviewWnd(QWidget* parent) : CWnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

bool CImagePreviewWnd::CreateOverControl(CWnd* placeholder, CWnd* parentDialog)
{
    const CRect r = placeholder ? placeholder->GetRectInParent() : CRect();
    const bool ok = Create("CImagePreviewWnd", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, parentDialog, kControlId);
    m_innerWidth = r.Width() - 1;
    m_innerHeight = r.Height() - 1;
    show();
    return ok;
}

void CImagePreviewWnd::SetImage(const CDib32* image)
{
    if (!image || !image->IsValid() || m_innerWidth < 1 || m_innerHeight < 1) {
        m_scaled.Free();
        update();
        return;
    }
    const int w = image->GetWidth(), h = image->GetHeight();
    // The width is fitted first, then the height if that is too tall. For 1000 x 2000 in 199 x 149
    // the ratio is 2, th comes to 398, so th becomes 149 and tw 74. A picture smaller than the
    // window is enlarged by the same rule.
    const double ratio = static_cast<double>(h) / w;
    int tw = m_innerWidth;
    int th = static_cast<int>(tw * ratio);
    if (th > m_innerHeight) {
        th = m_innerHeight;
        tw = static_cast<int>(m_innerHeight / ratio);
    }
    // A very wide or very tall picture still shows as a line rather than vanishing.
    tw = std::max(tw, 1);
    th = std::max(th, 1);
    m_scaled.Create(tw, th);

    // Horizontal pass into a block of tw x h, then the vertical pass into the copy.
    const std::size_t midBytes = static_cast<std::size_t>(tw) * static_cast<std::size_t>(h) * 4;
    // The block has the new width but still the old height: 74 x 2000 x 4 = 592000 bytes in that
    // example.
    auto* mid = static_cast<std::uint8_t*>(std::malloc(midBytes));
    if (!mid) {
        m_scaled.Free();
        update();
        return;
    }
    const std::uint8_t* src = image->GetBits();
    CImageResampler32 resampler;
    if (w == tw) {
        // One copy does for all rows, since rows of 32-bit pixels need no padding.
        std::memcpy(mid, src, midBytes);
    } else {
        // The weights depend on the column alone, so one list serves all rows; it may be freed
        // only when every row is done.
        ContributionList* list = CImageResampler32::BuildContributions(static_cast<unsigned>(tw), static_cast<unsigned>(w),
                                                                      static_cast<double>(tw) / w);
        // Each row on its own: a full-resolution picture's rows go to every core.
        CWorkerPool::Instance().ParallelFor(h, 64, [&](int begin, int end) {
            for (int row = begin; row < end; ++row)
                CImageResampler32::RescaleRow(src, w, mid, tw, row, list);
        });
        FreeContributions(list);
    }
    if (!resampler.cancelled)
        resampler.RescaleAllColumns(mid, tw, h, m_scaled.GetBits(), tw, th);
    std::free(mid);
    update();
}

void CImagePreviewWnd::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    dc.FillSolidRect(client, kBackground);
    if (m_scaled.IsValid())
        m_scaled.Draw(dc, client.Width() / 2 - m_scaled.GetWidth() / 2, client.Height() / 2 - m_scaled.GetHeight() / 2);
    COLORREF border = 0;
    // Hover is tested before press, and with neither the picture has no border.
    if (m_hover)
        border = RGB(178, 115, 117);
    else if (m_pressed)
        border = RGB(208, 145, 147);
    else
        return;
    dc.FrameRect(client, border);
    CRect inner = client;
    inner.DeflateRect(1, 1);
    dc.FrameRect(inner, border);
}

void CImagePreviewWnd::NotifyParent(int code) { PostNotify(WM_HSCROLL, code, 0); }

void CImagePreviewWnd::mouseMoveEvent(QMouseEvent*)
{
    m_leaveRequested = true;
    const int was = m_hover;
    m_hover = 1;
    // Further moves stay silent until a leave or a press has cleared m_hover.
    if (!was) {
        NotifyParent(kHoverChanged);
        update();
    }
}

void CImagePreviewWnd::leaveEvent(QEvent* event)
{
    // Only a leave after a move counts, as the move asked for it.
    if (m_leaveRequested) {
        m_leaveRequested = false;
        // update() only schedules the paint, which therefore sees m_hover already cleared below.
        if (m_hover)
            update();
        NotifyParent(kHoverChanged);
        m_hover = 0;
    }
    CWnd::leaveEvent(event);
}

void CImagePreviewWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = 1;
    // Cleared so that the pressed border can show; a move with the button still down sets it
    // again.
    m_hover = 0;
    // With the capture the release arrives here even when the pointer has left the window, and
    // m_pressed is cleared.
    SetCapture();
    RedrawWindow();
    NotifyParent(SB_ENDSCROLL);
}

void CImagePreviewWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    ReleaseCapture();
    m_pressed = 0;
    update();
}

void CImagePreviewWnd::OnTimer(UINT_PTR id) { KillTimer(id); }
