#pragma once

// What the main frame's forwarders call on the stereo bar.
class IStereoPane {
public:
    virtual ~IStereoPane() = default;
    virtual void UpdateStereoValues() = 0;
};
