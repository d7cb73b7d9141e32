#pragma once

// A resampling kernel: weight of an input sample at distance x (in the kernel's own units)
// from the output sample's centre. `width` is the kernel's half-support.
class CResampleFilter {
public:
    double width = 1.0;

    virtual ~CResampleFilter() = default;
    virtual double GetWeight(double x) const = 0;
};
