/*
 * Links a number in an edit to a knob position of 0..100 and draws the knob. A press reads the
 * edit's text into a position and opens the pop-up slider there; WriteValueToEdit goes the other
 * way, from position to text. The end message arriving at the button is passed on to its parent.
 * AttachToEdit has to come first for the edit to take part; without one the button keeps its own
 * position.
 */
#include "controls/ValueButton.h"

#include "controls/PopupSliderDlg.h"
#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/PaintDC.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr COLORREF kBackground = 0x968984;
// The system metrics the width comes from: the edge and the horizontal scroll-bar thumb.
constexpr int kEdge = 2;
constexpr int kScrollThumb = 17;
} // namespace

CValueButton::CValueButton(QWidget* parent) : CButton(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CValueButton::OnCreate()
{
    // Painted here, never a Qt button; narrow, at its own height.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    CButton::OnCreate();
    // With these constants the width is max(10, 13) = 13 pixels.
    resize(std::max(5 * kEdge, kScrollThumb - 4), height());
    m_buttonRect = GetClientRect();
}

bool CValueButton::SubclassDlgItem(int id, CDialog* dialog)
{
    CWnd* old = dialog ? dialog->GetDlgItem(id) : nullptr;
    if (!old || old == this)
        return false;
    // The old control's text, styles, rectangle and id are read while it still exists; only then
    // does the dialog swap it for this button.
    Create("Button", old->GetWindowText(), old->GetStyle(), old->GetRectInParent(), dialog, id, old->GetExStyle());
    dialog->ReplaceControl(old, this);
    return true;
}

void CValueButton::AttachToEdit(CWnd* edit, double minimum, double maximum)
{
    m_edit = edit;
    m_minimum = minimum;
    m_maximum = maximum;
    if (edit && parentWidget()) {
        const CRect e = edit->GetRectInParent();
        MoveWindow(CRect(e.right + 2, e.top, e.right + 2 + width(), e.bottom));
        m_buttonRect = GetClientRect();
    }
}

void CValueButton::SetPosition(int position) { m_position = std::clamp(position, 0, 100); }

double CValueButton::PositionToNumber(int position) const
{
    return m_minimum + position * (m_maximum - m_minimum) / 100;
}

// Inverts PositionToNumber and cuts to a whole position. In a range of 0..255, "64" gives 25,
// which would be written back as 63, so the round trip is not exact. Text without a leading number
// reads as 0 through atof, not as the fallback: in -100..100 it gives position 50.
int CValueButton::PositionFromText(const std::string& text, int fallback) const
{
    const double number = std::atof(text.c_str());
    if (std::isnan(number))
        return fallback;
    if (m_maximum == m_minimum)
        return 0;
    // Limited while still a double: far out-of-range numbers (or infinities) never reach the int.
    const double position = 100 / (m_maximum - m_minimum) * (number - m_minimum);
    if (std::isnan(position))
        return fallback;
    return static_cast<int>(std::clamp(std::trunc(position), 0.0, 100.0));
}

void CValueButton::WriteValueToEdit()
{
    if (!m_edit)
        return;
    const double number = m_maximum == m_minimum ? m_minimum : PositionToNumber(m_position);
    // Cut toward zero and limited while still a double, because converting a double outside the
    // int range is undefined. A NaN passes through the limit and is written as 0.
    const double limited = std::clamp(std::trunc(number), -2147483648.0, 2147483647.0);
    char text[32];
    std::snprintf(text, sizeof text, "%d", std::isnan(limited) ? 0 : static_cast<int>(limited));
    m_edit->SetWindowText(text);
}

LRESULT CValueButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kEndMessage) {
        // The button's id replaces lParam, so a parent with several of these buttons can tell
        // which drag ended.
        if (CWnd* parent = GetParentWnd())
            parent->SendMessage(kEndMessage, wParam, GetDlgCtrlID());
        return 1;
    }
    return CButton::WindowProc(message, wParam, lParam);
}

void CValueButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The edit may have been typed in since the last drag, so its text sets the starting position.
    // A disabled edit blocks the pop-up.
    if (m_edit) {
        if (!m_edit->IsWindowEnabled())
            return;
        SetPosition(PositionFromText(m_edit->GetWindowText(), m_position));
    }
    // The button's place on the screen as the press gives it. The window's own idea of where it
    // stands can lag behind the window manager (a dialog just shown or moved); taken from it, the
    // knob would open away from the pointer and the first drags would misread every move.
    const QPoint screenTopLeft = event->globalPosition().toPoint() - event->position().toPoint();
    const int x = screenTopLeft.x() + width() / 2;
    const int y = event->globalPosition().toPoint().y();
    auto* popup = new CPopupSliderDlg(this);
    // A pop-up that did not open is deleted here; after a successful call this code keeps no
    // pointer to it.
    if (!popup->Popup(x, y, m_position, this))
        delete popup;
}

void CValueButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    CButton::changeEvent(event);
}

void CValueButton::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    DrawItem(dc);
}

// The full width is painted first, then the two-pixel side strips over it, so this order has to
// stay. Each call joins two gradients at the middle row.
void CValueButton::DrawRelief(CDC& dc, const CRect& r)
{
    const int mid = r.top + r.Height() / 2;
    const auto halves = [&](int left, int right, COLORREF dark, COLORREF light) {
        FillRectGradient(dc, CRect(left, r.top, right, mid), dark, light, false);
        FillRectGradient(dc, CRect(left, mid, right, r.bottom), light, dark, false);
    };
    halves(r.left, r.right, 0x65554E, 0xC8BCB9);
    halves(r.left, r.left + 2, 0x8D7D76, 0xDCD0CD);
    halves(r.right - 2, r.right, 0x51413A, 0xA09491);
}

void CValueButton::DrawItem(CDC& dc)
{
    const CRect r = GetClientRect();
    dc.FillSolidRect(r, kBackground);
    const bool relief = !m_edit || (m_edit->IsWindowEnabled() && IsWindowEnabled());
    if (relief)
        DrawRelief(dc, r);
    const int h = r.Height();
    // Six ridges as if on a turning cylinder, closer together and darker toward the ends. At a
    // height of 20 they fall on rows 19, 18, 14, 9, 4 and 0; the grey is 11 at 5 degrees and 127
    // at 95. Without relief they share one grey.
    for (int degrees = 5; degrees <= 155; degrees += 30) {
        const double angle = degrees * 3.1415926535 / 180;
        const int y = r.top + static_cast<int>(std::cos(angle) * h * 0.5 + h / 2);
        const int g = relief ? std::max(0, static_cast<int>(std::sin(angle) * 128)) : 128;
        dc.FillSolidRect(CRect(r.left + 2, y, r.right - 3, y + 1), RGB(g, g, g));
    }
    dc.FrameRect(r, relief ? 0x19191C : 0x7C6963);
}
