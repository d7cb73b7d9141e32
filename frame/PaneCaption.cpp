/*
 * Draws a dock's title bar and splits its mouse input between two buttons and the dock itself. The
 * button rectangles are computed afresh from the dock's state and the widget's size, and both
 * painting and hit testing use them, so the two agree. Events that belong to no button are
 * ignored, which lets Qt hand them to the dock for moving and floating.
 */
#include "frame/PaneCaption.h"

#include "frame/DockingPaneTheme.h"

#include <QDockWidget>
#include <QMouseEvent>
#include <QPainter>

CPaneCaption::CPaneCaption(QDockWidget* dock, std::shared_ptr<const CDockingPaneTheme> theme)
    : QWidget(dock), m_dock(dock), m_theme(std::move(theme))
{
    setObjectName(QStringLiteral("PaneCaption"));
    setMouseTracking(true);
    // Qt does not clear the background with this attribute, so DrawCaption has to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(dock, &QWidget::windowTitleChanged, this, qOverload<>(&QWidget::update));
    connect(dock, &QDockWidget::topLevelChanged, this, qOverload<>(&QWidget::update));
    dock->installEventFilter(this);
}

QSize CPaneCaption::sizeHint() const { return QSize(60, CDockingPaneTheme::CaptionHeight(font())); }

QSize CPaneCaption::minimumSizeHint() const { return sizeHint(); }

QRect CPaneCaption::CloseButtonRect() const
{
    if (!(m_dock->features() & QDockWidget::DockWidgetClosable))
        return QRect();
    const int s = CDockingPaneTheme::kButtonSize;
    return QRect(width() - CDockingPaneTheme::kButtonsRightInset - s, (height() - s) / 2, s, s);
}

QRect CPaneCaption::PinButtonRect() const
{
    if (m_dock->isFloating())
        return QRect();
    const int s = CDockingPaneTheme::kButtonSize;
    const QRect close = CloseButtonRect();
    // The pin sits directly left of the close button, or takes its place when there is none. With
    // a width of 200, an inset of 4 and a button size of 16, close starts at 180 and the pin at
    // 164; without close the pin starts at 180.
    const int right = close.isNull() ? width() - CDockingPaneTheme::kButtonsRightInset : close.left();
    return QRect(right - s, (height() - s) / 2, s, s);
}

QRect CPaneCaption::ButtonRect(Button button) const
{
    return button == kClose ? CloseButtonRect() : button == kPin ? PinButtonRect() : QRect();
}

CPaneCaption::Button CPaneCaption::ButtonAt(const QPoint& point) const
{
    // A missing button has a null rectangle, which contains no point, so no separate check is
    // needed.
    if (CloseButtonRect().contains(point))
        return kClose;
    if (PinButtonRect().contains(point))
        return kPin;
    return kNone;
}

void CPaneCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect close = CloseButtonRect();
    const QRect pin = PinButtonRect();
    // The left edge of the leftmost button present, or the inset when there is none.
    const int buttonsLeft = !pin.isNull()     ? pin.left()
                            : !close.isNull() ? close.left()
                                              : width() - CDockingPaneTheme::kButtonsRightInset;
    m_theme->DrawCaption(p, rect(), m_dock->windowTitle(), buttonsLeft, m_dock->isFloating());
    if (!pin.isNull())
        m_theme->DrawCaptionButton(p, pin, CDockingPaneTheme::kPinButton, m_hot == kPin, m_pressed == kPin);
    if (!close.isNull())
        m_theme->DrawCaptionButton(p, close, CDockingPaneTheme::kCloseButton, m_hot == kClose, m_pressed == kClose);
}

bool CPaneCaption::eventFilter(QObject* watched, QEvent* event)
{
    // A floating pane has no window decoration: its frame is drawn here.
    if (watched == m_dock && event->type() == QEvent::Paint && m_dock->isFloating()) {
        QPainter p(m_dock);
        m_theme->DrawFloatingFrame(p, m_dock->rect());
        // Returning true stops the dock's own painting, which would otherwise follow and cover the
        // frame.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CPaneCaption::SetHot(Button hot)
{
    if (hot != m_hot) {
        // Both the old and the new button are repainted, as one loses its highlight and the other
        // gains it.
        update(ButtonRect(m_hot));
        m_hot = hot;
        update(ButtonRect(m_hot));
    }
}

void CPaneCaption::mouseMoveEvent(QMouseEvent* e)
{
    SetHot(ButtonAt(e->position().toPoint()));
    // While a button is held the move stays here, so dragging off it does not drag the pane.
    if (m_pressed == kNone)
        e->ignore();
}

void CPaneCaption::mousePressEvent(QMouseEvent* e)
{
    const Button button = e->button() == Qt::LeftButton ? ButtonAt(e->position().toPoint()) : kNone;
    if (button != kNone) {
        m_pressed = button;
        update(ButtonRect(button));
        return;
    }
    e->ignore(); // the pane moves or floats
}

void CPaneCaption::mouseReleaseEvent(QMouseEvent* e)
{
    const Button pressed = m_pressed;
    if (pressed == kNone) {
        e->ignore();
        return;
    }
    // Cleared before acting, so that whatever close() or PinClicked sets off finds no button held.
    m_pressed = kNone;
    update(ButtonRect(pressed));
    // A button acts when the press is released over it.
    if (ButtonAt(e->position().toPoint()) != pressed)
        return;
    if (pressed == kClose)
        m_dock->close();
    else
        emit PinClicked();
}

void CPaneCaption::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends this in place of the second press, so a quick second click on a button neither acts
    // again nor floats the pane.
    if (ButtonAt(e->position().toPoint()) != kNone)
        return;
    e->ignore();
}

void CPaneCaption::leaveEvent(QEvent*) { SetHot(kNone); }
