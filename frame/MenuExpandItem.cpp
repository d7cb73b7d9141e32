/*
 * Adds a last row to a shortened pop-up menu that brings back the actions held back from it.
 * Append creates the item, and Qt calls createWidget for the row's face. A left release on the
 * face schedules Expand, which swaps the item for the held-back actions.
 */
#include "frame/MenuExpandItem.h"

#include "frame/CommandBarTheme.h"
#include "platform/qt/GuardedApplication.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// The item's face: the theme's expand item, or plain chevrons under another style.
class CExpandItemWidget : public QWidget {
public:
    CExpandItemWidget(CMenuExpandItem* item, QWidget* parent) : QWidget(parent), m_item(item)
    {
        setObjectName(QStringLiteral("MenuExpandItem"));
        setMouseTracking(true);
        // Minimum and maximum height are equal, so the row stays one height while its width can
        // follow the menu.
        setMinimumSize(CCommandBarTheme::kGlyphSize + 8, CCommandBarTheme::kPopupExpandHeight);
        setMaximumHeight(CCommandBarTheme::kPopupExpandHeight);
        setToolTip(QStringLiteral("Show all commands"));
    }
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool hot = underMouse();
        if (const auto* theme = qobject_cast<const CCommandBarTheme*>(style())) {
            theme->DrawPopupExpandItem(p, rect(), hot);
        } else {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("\u00bb"));
        }
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Letting go outside the face does nothing. The lambda copies the guarded pointer instead
        // of using this, because the face may be gone when the timer fires.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_item)
            // After this event: expanding removes the item, and so this widget.
            QTimer::singleShot(0, m_item, [item = m_item] {
                CGuardedApplication::Reporting([&] {
                    if (item)
                        item->Expand();
                });
            });
    }

private:
    QPointer<CMenuExpandItem> m_item;
};

} // namespace

CMenuExpandItem::CMenuExpandItem(QMenu* menu, const QList<QAction*>& hidden)
    : QWidgetAction(menu), m_menu(menu), m_hidden(hidden)
{
}

CMenuExpandItem* CMenuExpandItem::Append(QMenu* menu, const QList<QAction*>& hidden)
{
    auto* item = new CMenuExpandItem(menu, hidden);
    menu->addAction(item);
    return item;
}

QWidget* CMenuExpandItem::createWidget(QWidget* parent) { return new CExpandItemWidget(this, parent); }

void CMenuExpandItem::Expand()
{
    if (!m_menu)
        return;
    // The item marks the insertion point, so it must leave second: X, item, Y becomes X, A, B, Y,
    // whereas removing it first would give X, Y, A, B.
    m_menu->insertActions(this, m_hidden);
    m_menu->removeAction(this);
    m_hidden.clear();
}
