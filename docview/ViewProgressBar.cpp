/*
 * Lays a thin strip along the bottom of a given rectangle and paints it as three fills on top of
 * each other: edge, track and filled part. SetPercent turns progress into the pixel width that
 * paintEvent reads, so the area has to be set before it.
 */
#include "docview/ViewProgressBar.h"

#include "platform/qt/QtDC.h"

#include <QPainter>

bool CViewProgressBar::Create(const CRect& rect, QWidget* parent)
{
    m_area = CRect(rect.left + 3, rect.bottom - kHeight, rect.right - 3, rect.bottom);
    if (!CWnd::Create("", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, m_area, parent, kControlId))
        return false;
    m_created = true;
    ShowWindow(SW_HIDE);
    m_nShown = SW_HIDE;
    return true;
}

void CViewProgressBar::SetArea(const CRect& rect)
{
    m_area = CRect(rect.left + 1, rect.bottom - kHeight, rect.right - 1, rect.bottom);
    MoveWindow(m_area, true);
    RedrawWindow();
}

void CViewProgressBar::SetPercent(double percent)
{
    // The width is in pixels, cut to a whole number: an area 195 wide at 50 percent gives 97. A
    // later SetArea does not recompute it.
    m_nFillWidth = static_cast<int>((m_area.right - m_area.left) * percent * 0.01);
    if (isVisible())
        RedrawWindow();
}

void CViewProgressBar::Show(int showCommand)
{
    m_nFillWidth = 0;
    ShowWindow(showCommand);
    m_nShown = showCommand;
}

void CViewProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CQtDC dc(painter);
    CRect client = GetClientRect();
    dc.FillSolidRect(client, RGB(0x3D, 0x42, 0x4E));
    CRect track = client;
    track.DeflateRect(1, 1);
    dc.FillSolidRect(track, RGB(0x5A, 0x69, 0x79));
    CRect fill = track;
    fill.right = fill.left + m_nFillWidth;
    dc.FillSolidRect(fill, m_nGrey ? RGB(0xC0, 0xC0, 0xC0) : RGB(0x56, 0x98, 0xDF));
}
