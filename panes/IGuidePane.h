#pragma once

// What the main frame's forwarders call on the masking-guide bar.
class IGuidePane {
public:
    virtual ~IGuidePane() = default;
    virtual void RefreshButtons() = 0;
};
