#pragma once

#include "platform/base/CommandRouter.h"

#include <QObject>

#include <map>

class QAction;
class QMenu;

// Ties QActions to command ids: triggering an action routes its command through the router;
// update handlers enable, check and rename the actions before a menu opens, on an idle tick (for
// tool bars) and before a keyboard shortcut runs.
class CActionCommands : public QObject {
    Q_OBJECT
public:
    explicit CActionCommands(const CCommandRouter& router, QObject* parent = nullptr);
    ~CActionCommands() override;

    // Binds an action to a command id (the id is kept in the action's data).
    void Bind(QAction* action, unsigned id);
    // Refreshes the actions of a menu each time before it opens.
    void WatchMenu(QMenu* menu);
    // Runs every update handler now.
    void UpdateAll();
    // Refreshes all actions on an idle tick of the given period (0 stops it).
    void SetIdleInterval(int ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    const CCommandRouter& m_router;
    std::multimap<unsigned, QAction*> m_actions;
    int m_idle = 0; // the idle tick's timer on the program's clock
    void UpdateId(unsigned id);
};
