#pragma once

// What the main frame's forwarders call on the composition pane's dialog.
class ICompositionPane {
public:
    virtual ~ICompositionPane() = default;
    virtual void UpdatePreview() = 0;
    virtual void UpdateObjectParameters() = 0;
    virtual void UpdateKnockOutButtons(int hasKnockOut) = 0;
    virtual void UpdateEditModeButtons() = 0;
};
