#include "controls/ImageWellWnd.h"

#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

CImageWellWnd::CImageWellWnd(QWidget* parent) : CWnd(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

bool CImageWellWnd::CreateOverControl(CWnd* parentDialog, CWnd* placeholder)
{
    const CRect r = placeholder ? placeholder->GetRectInParent() : CRect();
    const bool ok = Create("CImageWellWnd", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, parentDialog, kControlId);
    m_width = r.Width();
    m_height = r.Height();
    show();
    return ok;
}

void CImageWellWnd::SetImage(const CImageFile& image)
{
    if (&image != &m_image) {
        if (image.GetBits())
            m_image.CopyFrom(image);
        else
            m_image.FreePixels();
    }
    update();
}

void CImageWellWnd::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    // The picture may not cover the window: the background goes first in every case, so nothing
    // of an earlier picture stays around a smaller one.
    dc.FillSolidRect(client, kBackground);
    if (m_image.GetBits())
        m_image.Draw(dc, CPoint(client.Width() / 2 - m_image.GetWidth() / 2, client.Height() / 2 - m_image.GetHeight() / 2));
}
