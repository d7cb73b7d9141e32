#pragma once

#include "platform/base/CmdTarget.h"

#include <functional>

class IViewCommandHost;

// The update rule most of the view's command sets give a command: nothing while the view has no
// document; else enabled when `enabled` holds and, when `checked` is given, checked when it holds.
CCmdTarget::UpdateHandler CommandRule(const IViewCommandHost& view, std::function<bool()> enabled,
                                      std::function<bool()> checked = {});
