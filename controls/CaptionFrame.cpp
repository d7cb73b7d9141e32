#include "controls/CaptionFrame.h"

#include "platform/qt/PaintDC.h"

CCaptionFrame::CCaptionFrame(QWidget* parent) : CStatic(parent) {}

void CCaptionFrame::OnCreate()
{
    // Painted here, without a label.
    setAttribute(Qt::WA_TransparentForMouseEvents, !(GetStyle() & SS_NOTIFY));
}

// The frame's borders have no area of their own here: the client is the whole window.
CRect CCaptionFrame::FrameRect() const { return GetClientRect(); }

void CCaptionFrame::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    const CRect r = FrameRect();
    const CRect band(r.left, r.top, r.right, r.top + kBandHeight);
    dc.FillSolidRect(band, kBand);
    dc.SetTextColor(kText);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(" " + GetWindowText() + " ", band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.FrameRect(CRect(r.left, band.bottom, r.right, r.bottom), kBand);
}
