#pragma once

#include <QMenu>

class QString;

// A pop-up menu made for one showing: PopUpOnce shows it, and it deletes itself once it has
// closed. A command chosen in it runs inside the menu's own handling of the click, and a long
// command pumps events meanwhile (the full-resolution render's progress dialog): the menu, its
// submenus and their actions are deleted only when no transient menu is handling an event any
// more, never under a command that is still running from one of them.
class CTransientMenu : public QMenu {
public:
    explicit CTransientMenu(QWidget* parent = nullptr);
    CTransientMenu(const QString& title, QWidget* parent);

    // Adds a submenu that follows the same rule (a plain QMenu::addMenu would not count its
    // events).
    static QMenu* AddSubmenu(QMenu* menu, const QString& title);

    // Shows the menu at a screen point; it goes once closed. A menu that is not a transient
    // one is deleted on close as Qt does it.
    static void PopUpOnce(QMenu* menu, const QPoint& at);

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_once = false;
};
