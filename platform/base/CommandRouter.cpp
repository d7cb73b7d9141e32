#include "platform/base/CommandRouter.h"

bool CCommandRouter::Execute(unsigned id) const
{
    for (CCmdTarget* t : m_chain())
        if (t && t->OnCmdMsg(id))
            return true;
    return false;
}

void CCommandRouter::Update(CCmdUI& ui) const
{
    const std::vector<CCmdTarget*> chain = m_chain();
    for (CCmdTarget* t : chain)
        if (t && t->OnUpdateCmdMsg(ui))
            return;
    bool handled = false;
    for (CCmdTarget* t : chain)
        handled = handled || (t && t->HasCommand(ui.m_nID));
    ui.Enable(handled);
}
