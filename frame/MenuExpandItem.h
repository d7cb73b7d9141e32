#pragma once

#include <QList>
#include <QPointer>
#include <QWidgetAction>

class QMenu;

// The last item of a pop-up menu that holds back some commands: clicking it puts them into the
// menu in its place.
class CMenuExpandItem : public QWidgetAction {
    Q_OBJECT
public:
    // Appends the item to a menu; hidden are the actions it shows when expanded.
    static CMenuExpandItem* Append(QMenu* menu, const QList<QAction*>& hidden);

    // Inserts the held-back commands where the item was and takes the item out of the menu.
    void Expand();
    const QList<QAction*>& Hidden() const { return m_hidden; }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    CMenuExpandItem(QMenu* menu, const QList<QAction*>& hidden);
    QPointer<QMenu> m_menu;
    QList<QAction*> m_hidden;
};
