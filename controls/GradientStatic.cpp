/*
 * Paints a framed two-colour gradient and lets mouse events through to what lies behind unless the
 * style has SS_NOTIFY.
 */
#include "controls/GradientStatic.h"

#include "platform/base/PaintHelpers.h"
#include "platform/qt/PaintDC.h"

// The gradient fills the whole client area, so Qt need not erase it first.
CGradientStatic::CGradientStatic(QWidget* parent) : CStatic(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CGradientStatic::OnCreate()
{
    // Painted here, without a label.
    setAttribute(Qt::WA_TransparentForMouseEvents, !(GetStyle() & SS_NOTIFY));
}

void CGradientStatic::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    const CRect client = GetClientRect();
    FillRectGradient(dc, client, m_first, m_second, m_horizontal != FALSE);
    dc.FrameRect(client, 0x000000);
}
