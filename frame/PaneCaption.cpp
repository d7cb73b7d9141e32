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

void CPaneCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect close = CloseButtonRect();
    const int buttonsLeft = close.isNull() ? width() - CDockingPaneTheme::kButtonsRightInset : close.left();
    m_theme->DrawCaption(p, rect(), m_dock->windowTitle(), buttonsLeft, m_dock->isFloating());
    if (!close.isNull())
        m_theme->DrawCaptionButton(p, close, CDockingPaneTheme::kCloseButton, m_hot, m_pressed);
}

bool CPaneCaption::eventFilter(QObject* watched, QEvent* event)
{
    // A floating pane has no window decoration: its frame is drawn here.
    if (watched == m_dock && event->type() == QEvent::Paint && m_dock->isFloating()) {
        QPainter p(m_dock);
        m_theme->DrawFloatingFrame(p, m_dock->rect());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CPaneCaption::SetHot(bool hot)
{
    if (hot != m_hot) {
        m_hot = hot;
        update(CloseButtonRect());
    }
}

void CPaneCaption::mouseMoveEvent(QMouseEvent* e)
{
    SetHot(CloseButtonRect().contains(e->position().toPoint()));
    if (!m_pressed)
        e->ignore();
}

void CPaneCaption::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && CloseButtonRect().contains(e->position().toPoint())) {
        m_pressed = true;
        update(CloseButtonRect());
        return;
    }
    e->ignore(); // the pane moves or floats
}

void CPaneCaption::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed) {
        e->ignore();
        return;
    }
    m_pressed = false;
    update(CloseButtonRect());
    if (CloseButtonRect().contains(e->position().toPoint()))
        m_dock->close();
}

void CPaneCaption::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (CloseButtonRect().contains(e->position().toPoint()))
        return;
    e->ignore();
}

void CPaneCaption::leaveEvent(QEvent*) { SetHot(false); }
