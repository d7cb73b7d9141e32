#pragma once

#include "platform/base/CmdUI.h"

#include <functional>
#include <vector>

// A receiver of commands: it keeps a table of command handlers and update handlers by command id
// (single ids or ranges), filled by the derived class at construction.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    using Handler = std::function<void(unsigned id)>;
    using UpdateHandler = std::function<void(CCmdUI& ui)>;

    // Runs the handler of the id. Returns whether this target has one.
    virtual bool OnCmdMsg(unsigned id);
    // Runs the update handler of the id. Returns whether this target has one.
    virtual bool OnUpdateCmdMsg(CCmdUI& ui);
    bool HasCommand(unsigned id) const;

protected:
    void OnCommand(unsigned id, Handler fn) { OnCommandRange(id, id, std::move(fn)); }
    void OnCommandRange(unsigned first, unsigned last, Handler fn);
    void OnUpdateCommand(unsigned id, UpdateHandler fn) { OnUpdateCommandRange(id, id, std::move(fn)); }
    void OnUpdateCommandRange(unsigned first, unsigned last, UpdateHandler fn);
    // Takes the command and update handlers of a part that lives as long as this target (a command
    // set of its own), after the handlers registered so far.
    void RouteTo(CCmdTarget& part);

private:
    struct Entry {
        unsigned first, last;
        Handler fn;
    };
    struct UpdateEntry {
        unsigned first, last;
        UpdateHandler fn;
    };
    std::vector<Entry> m_handlers;
    std::vector<UpdateEntry> m_updates;
};
