#pragma once

#include "docview/tools/ViewTool.h"

#include <functional>

// Liquify: the tool's command opens the liquify dialog over the view (given as `enterMode`),
// which then takes the mouse itself; the view's part is to hand over the keys that end it.
class CLiquifyTool : public CViewTool {
public:
    CLiquifyTool(IToolContext& context, std::function<void()> enterMode)
        : CViewTool(context, ToolScope::Source), m_enterMode(std::move(enterMode))
    {
    }
    bool EnterOwnMode(ToolMode) override;

private:
    std::function<void()> m_enterMode;
};
