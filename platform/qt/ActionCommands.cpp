/*
 * Keeps QActions in step with the command router's update handlers and sends their triggers to it.
 * Bind files each action under its id; UpdateId then asks the router once for that id's state and
 * copies it to the actions sharing the id. Menus about to open, the idle timer, ShortcutOverride
 * events and the trigger itself lead there, so a triggered command is checked against its current
 * state before it executes.
 */
#include "platform/qt/ActionCommands.h"

#include "platform/qt/GuardedApplication.h"
#include "platform/qt/TimerClock.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QTimerEvent>

namespace {

// Applies an update handler's calls to every action of the id.
class CActionCmdUI : public CCmdUI {
public:
    using CCmdUI::CCmdUI;
};

} // namespace

CActionCommands::CActionCommands(const CCommandRouter& router, QObject* parent)
    : QObject(parent), m_router(router)
{
    // Shortcuts are matched after a ShortcutOverride event: refresh first, so a disabled
    // command's shortcut does nothing.
    QCoreApplication::instance()->installEventFilter(this);
}

CActionCommands::~CActionCommands()
{
    // The application object may be gone before this one; instance() is null then.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void CActionCommands::Bind(QAction* action, unsigned id)
{
    action->setData(id);
    m_actions.emplace(id, action);
    // The map holds plain pointers, so a destroyed action must leave it before the next UpdateId
    // dereferences it.
    connect(action, &QObject::destroyed, this, [this, action] {
        for (auto it = m_actions.begin(); it != m_actions.end();)
            it = it->second == action ? m_actions.erase(it) : std::next(it);
    });
    connect(action, &QAction::triggered, this, [this, id] {
        CGuardedApplication::Reporting([&] {
            // The state may have changed since the last refresh.
            UpdateId(id);
            auto range = m_actions.equal_range(id);
            // UpdateId gave the actions of this id the same enabled state, so the first speaks for
            // them.
            if (range.first != range.second && range.first->second->isEnabled())
                m_router.Execute(id);
        });
    });
}

void CActionCommands::WatchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        CGuardedApplication::Reporting([&] {
            for (QAction* a : menu->actions())
                if (a->data().isValid() && !a->isSeparator())
                    UpdateId(a->data().toUInt());
        });
    });
}

void CActionCommands::UpdateId(unsigned id)
{
    CActionCmdUI ui(id);
    m_router.Update(ui);
    auto range = m_actions.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        QAction* a = it->second;
        a->setEnabled(ui.IsEnabled());
        // A first non-zero check makes the action checkable for good, so a later zero can still
        // clear the mark.
        if (ui.GetCheck() != 0 || a->isCheckable()) {
            a->setCheckable(true);
            a->setChecked(ui.GetCheck() != 0);
        }
        if (ui.TextChanged())
            a->setText(QString::fromStdString(ui.Text()));
    }
}

void CActionCommands::UpdateAll()
{
    unsigned last = 0;
    bool first = true;
    for (const auto& [id, action] : m_actions) {
        // The multimap is sorted by id, so duplicates are adjacent: ids 5, 5, 9 run two updates.
        // The `first` flag lets id 0 through, which equals the initial `last`.
        if (!first && id == last)
            continue;
        first = false;
        last = id;
        UpdateId(id);
    }
}

void CActionCommands::SetIdleInterval(int ms)
{
    CTimerClock::KillTimer(this, m_idle);
    m_idle = ms > 0 ? CTimerClock::StartTimer(this, ms) : 0;
}

void CActionCommands::timerEvent(QTimerEvent* event)
{
    if (m_idle && event->timerId() == m_idle)
        CGuardedApplication::Reporting([&] { UpdateAll(); });
    else
        QObject::timerEvent(event);
}

bool CActionCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride)
        CGuardedApplication::Reporting([&] { UpdateAll(); });
    return QObject::eventFilter(watched, event);
}
