#include "frame/ToolBarExpandButton.h"

#include "frame/CommandBarTheme.h"
#include "platform/qt/GuardedApplication.h"

#include <QAction>
#include <QEvent>
#include <QTimer>
#include <QToolBar>

CToolBarExpandButton::CToolBarExpandButton(QToolBar* bar) : QToolButton(bar), m_bar(bar)
{
    setObjectName(QStringLiteral("ToolBarExpandButton"));
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true); // checked while its pop-up is open
    setAutoRaise(true);
    bar->installEventFilter(this);
    connect(bar, &QToolBar::orientationChanged, this, &CToolBarExpandButton::Place);
    connect(bar, &QToolBar::topLevelChanged, this, &CToolBarExpandButton::Place);
    Place();
}

CToolBarExpandButton* CToolBarExpandButton::Of(const QWidget* bar)
{
    return bar ? bar->findChild<CToolBarExpandButton*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool CToolBarExpandButton::BarHidesControls() const
{
    for (QAction* a : m_bar->actions()) {
        const QWidget* w = m_bar->widgetForAction(a);
        if (!a->isSeparator() && a->isVisible() && w && w->isHidden())
            return true;
    }
    return false;
}

void CToolBarExpandButton::Place()
{
    const bool horizontal = m_bar->orientation() == Qt::Horizontal;
    // The bar lays its buttons out in its contents rectangle, which stops short of the button.
    const QMargins margins = horizontal ? QMargins(0, 0, kExtent, 0) : QMargins(0, 0, 0, kExtent);
    if (m_bar->contentsMargins() != margins)
        m_bar->setContentsMargins(margins);
    // A floating bar's title band runs along its top: the button stays below it.
    const int top = m_bar->isFloating() ? CCommandBarTheme::FloatingTitleBottom(m_bar->font()) + 1 : 0;
    const QRect place = horizontal ? QRect(m_bar->width() - kExtent, top, kExtent, m_bar->height() - top)
                                   : QRect(0, m_bar->height() - kExtent, m_bar->width(), kExtent);
    if (geometry() != place)
        setGeometry(place);
    raise();
    show();
    update(); // the chevrons follow what the bar hides
}

bool CToolBarExpandButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
            CGuardedApplication::Reporting([this] { Place(); });
            break;
        case QEvent::LayoutRequest:
            // Once the bar has laid its buttons out again.
            QTimer::singleShot(0, this, [this] { CGuardedApplication::Reporting([this] { Place(); }); });
            break;
        default:
            break;
        }
    }
    return QToolButton::eventFilter(watched, event);
}
