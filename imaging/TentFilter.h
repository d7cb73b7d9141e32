#pragma once

#include "imaging/ResampleFilter.h"

// The tent (linear interpolation) kernel: width - |x| inside the support, 0 outside.
class CTentFilter final : public CResampleFilter {
public:
    double GetWeight(double x) const override
    {
        const double a = x < 0.0 ? -x : x;
        return a < width ? width - a : 0.0;
    }
};
