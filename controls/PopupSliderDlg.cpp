#include "controls/PopupSliderDlg.h"

#include "controls/ValueButton.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QCloseEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

CPopupSliderDlg::CPopupSliderDlg(QWidget* parent) : CDialog(IDD, parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

bool CPopupSliderDlg::Popup(int screenX, int screenY, int position, CValueButton* button)
{
    m_button = button;
    if (!Create(IDD, button))
        return false;
    // A pop-up in Qt's sense: it gets the mouse until it closes, wherever the mouse goes.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setGeometry(screenX - 8, screenY - 50, 16, 104);
    m_clickScreenY = screenY;
    m_lastY = 50;
    m_phaseBase = screenY + position - 102;
    m_latestY = m_phaseBase;
    m_open = true;
    show();
    SetCapture();
    return true;
}

void CPopupSliderDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (m_finished || !m_button)
        return;
    // Measured on the screen from the click, which lies 50 pixels below the pop-up's top: the
    // pop-up's own client positions are wrong until the window system has really put it there,
    // which can be after the first moves of a drag.
    const int y = event->globalPosition().toPoint().y() - m_clickScreenY + 50;
    if (y == m_lastY)
        return;
    m_button->SetPosition(m_button->GetPosition() + m_lastY - y);
    m_lastY = y;
    m_button->WriteValueToEdit();
    m_latestY = y;
    RedrawWindow();
}

void CPopupSliderDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Finish();
}

void CPopupSliderDlg::closeEvent(QCloseEvent* event)
{
    // Qt closes a pop-up that loses the mouse (a click elsewhere, Escape): the drag ends there.
    event->accept();
    Finish();
}

void CPopupSliderDlg::hideEvent(QHideEvent* event)
{
    CDialog::hideEvent(event);
    if (m_open)
        Finish();
}

void CPopupSliderDlg::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (GetCapture() == this)
        ReleaseCapture();
    if (m_button)
        if (CWnd* parent = m_button->GetParentWnd())
            parent->SendMessage(CValueButton::kEndMessage, 0, m_button->GetDlgCtrlID());
    m_open = false;
    hide();
    deleteLater();
}

void CPopupSliderDlg::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect r = GetClientRect();
    CBufferDC dc(&paint, &r);
    dc.FillSolidRect(r, 0x968984);
    CValueButton::DrawRelief(dc, r);
    const int h = r.Height();
    const int phase = (m_phaseBase - m_latestY) % 10;
    for (int o = 5; o <= 165; o += 10) {
        const double angle = (o + phase) * 3.1415926535 / 180;
        const int y = r.top + static_cast<int>(std::cos(angle) * h * 0.5 + h / 2);
        const int g = std::max(0, static_cast<int>(std::sin(angle) * 128));
        dc.FillSolidRect(CRect(r.left + 2, y, r.right - 2, y + 1), RGB(g, g, g));
    }
    dc.FrameRect(r, 0x19191C);
}
