#pragma once

// What the main frame's forwarders call on the stage-lights bar.
class ILightsPane {
public:
    virtual ~ILightsPane() = default;
    virtual void RebuildLightList() = 0;
    virtual void SelectLight(int index) = 0;
    virtual void UpdateLightPreview() = 0;
};
