/*
 * Finds handlers by scanning a table in registration order, so the first range that holds the id
 * wins and a later overlapping one is not reached for it.
 */
#include "platform/base/CmdTarget.h"

bool CCmdTarget::OnCmdMsg(unsigned id)
{
    for (const Entry& e : m_handlers) {
        if (id >= e.first && id <= e.last) {
            e.fn(id);
            return true;
        }
    }
    return false;
}

bool CCmdTarget::OnUpdateCmdMsg(CCmdUI& ui)
{
    for (const UpdateEntry& e : m_updates) {
        if (ui.m_nID >= e.first && ui.m_nID <= e.last) {
            e.fn(ui);
            return true;
        }
    }
    return false;
}

bool CCmdTarget::HasCommand(unsigned id) const
{
    for (const Entry& e : m_handlers)
        if (id >= e.first && id <= e.last)
            return true;
    return false;
}

void CCmdTarget::OnCommandRange(unsigned first, unsigned last, Handler fn)
{
    m_handlers.push_back({first, last, std::move(fn)});
}

void CCmdTarget::RouteTo(CCmdTarget& part)
{
    // The new entry forwards to the part, whose own table then picks the handler; an id the part
    // registers later is missed unless a range copied here covers it.
    for (const Entry& e : part.m_handlers)
        m_handlers.push_back({e.first, e.last, [&part](unsigned id) { part.OnCmdMsg(id); }});
    for (const UpdateEntry& e : part.m_updates)
        m_updates.push_back({e.first, e.last, [&part](CCmdUI& ui) { part.OnUpdateCmdMsg(ui); }});
}

void CCmdTarget::OnUpdateCommandRange(unsigned first, unsigned last, UpdateHandler fn)
{
    m_updates.push_back({first, last, std::move(fn)});
}
