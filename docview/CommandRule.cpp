/*
 * Packs a view and two conditions into one command update handler.
 */
#include "docview/CommandRule.h"

#include "docview/ViewCommandHost.h"

CCmdTarget::UpdateHandler CommandRule(const IViewCommandHost& view, std::function<bool()> enabled,
                                      std::function<bool()> checked)
{
    // The view is captured by reference, so it must outlive the handler.
    return [&view, enabled = std::move(enabled), checked = std::move(checked)](CCmdUI& ui) {
        if (!view.Document())
            return;
        ui.Enable(enabled());
        if (checked)
            ui.SetCheck(checked() ? 1 : 0);
    };
}
