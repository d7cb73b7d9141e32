#include "platform/qt/TransientMenu.h"

#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

namespace {

// Events that transient menus are handling, nested (a command chosen in one runs inside it).
int g_handling = 0;

// Menus shown once that have closed and wait for the handling to end.
std::vector<QPointer<CTransientMenu>>& Closed()
{
    static std::vector<QPointer<CTransientMenu>> menus;
    return menus;
}

void DeleteClosed()
{
    std::vector<QPointer<CTransientMenu>> menus;
    menus.swap(Closed());
    for (const QPointer<CTransientMenu>& menu : menus)
        if (menu && !menu->isVisible())
            menu->deleteLater();
}

} // namespace

CTransientMenu::CTransientMenu(QWidget* parent) : QMenu(parent) {}

CTransientMenu::CTransientMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

QMenu* CTransientMenu::AddSubmenu(QMenu* menu, const QString& title)
{
    auto* submenu = new CTransientMenu(title, menu);
    menu->addMenu(submenu);
    return submenu;
}

void CTransientMenu::PopUpOnce(QMenu* menu, const QPoint& at)
{
    if (auto* transient = dynamic_cast<CTransientMenu*>(menu))
        transient->m_once = true;
    else
        menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

bool CTransientMenu::event(QEvent* event)
{
    // Closed menus are handed to deleteLater only once no transient menu is handling an event:
    // until then a command chosen in one may still be running, and the events it pumps would
    // run the deletion under it.
    struct Handling {
        Handling() { ++g_handling; }
        ~Handling()
        {
            if (--g_handling == 0)
                DeleteClosed();
        }
    } handling;
    return QMenu::event(event);
}

void CTransientMenu::hideEvent(QHideEvent* event)
{
    QMenu::hideEvent(event);
    if (m_once)
        Closed().emplace_back(this);
}
