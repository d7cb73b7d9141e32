#include "platform/base/CommandRouter.h"

bool CCommandRouter::Execute(unsigned id) const
{
    for (CCmdTarget* t : m_chain())
        if (t && t->OnCmdMsg(id))
            return true;
    return false;
}

bool CCommandRouter::Handles(unsigned id) const
{
    for (CCmdTarget* t : m_chain())
        if (t && t->HasCommand(id))
            return true;
    return false;
}

void CCommandRouter::Update(CCmdUI& ui) const
{
    // A command that no target handles yet is greyed, whatever an update handler made of it: a
    // command is never enabled and inert.
    const bool handled = Handles(ui.m_nID);
    for (CCmdTarget* t : m_chain()) {
        if (t && t->OnUpdateCmdMsg(ui)) {
            if (!handled)
                ui.Enable(false);
            return;
        }
    }
    ui.Enable(handled);
}
