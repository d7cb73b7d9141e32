#pragma once

#include "platform/base/CmdTarget.h"

#include <functional>
#include <vector>

// Routes a command through the chain view, document, main frame, application: the first target
// with a handler runs it. Update handlers are found the same way; a command whose targets have
// no update handler is enabled when one of them handles it and disabled otherwise, and a command
// that none of them handles is disabled even when an update handler enabled it.
class CCommandRouter {
public:
    // The chain is asked anew at every routing, since the active view and document change.
    using Chain = std::function<std::vector<CCmdTarget*>()>;

    explicit CCommandRouter(Chain chain) : m_chain(std::move(chain)) {}

    // Returns whether a target handled the command.
    bool Execute(unsigned id) const;
    // Whether a target of the chain has a handler for the command.
    bool Handles(unsigned id) const;
    // Fills ui through the chain's update handlers (or the default rule above).
    void Update(CCmdUI& ui) const;

private:
    Chain m_chain;
};
