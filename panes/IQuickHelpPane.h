#pragma once

#include <string>

// What the main frame's forwarders call on the quick-help pane.
class IQuickHelpPane {
public:
    virtual ~IQuickHelpPane() = default;
    virtual void ShowPage(const std::string& page) = 0;
};
