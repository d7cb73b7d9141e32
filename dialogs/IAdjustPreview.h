#pragma once

struct CColorAdjustment;

// Where a colour-adjustment dialog shows its settings: the view, which applies them to the
// pixels of the dialog's target (the live pixels, just restored from their pristine copy) and
// repaints.
class IAdjustPreview {
public:
    virtual ~IAdjustPreview() = default;
    virtual void PreviewAdjustment(const CColorAdjustment* settings) = 0;
    virtual void InvalidatePreview() = 0;
};
