#pragma once

#include "platform/base/EditCodes.h"

// What the masking-guide bar asks of the document it works on: the kind of guide the strokes
// paint, the calculation from the painted guides, its quality, and clearing the guides.
class IGuideBarDocument {
public:
    virtual ~IGuideBarDocument() = default;
    virtual GuideKind GetGuideKind() const = 0;
    // The next strokes paint this kind of guide; a view that shows a computed result shows the
    // guides again.
    virtual void SetGuideKind(GuideKind kind) = 0;
    // Cuts the current source along the painted guides and shows the result for review.
    virtual void CalculateAutoMask() = 0;
    virtual void SetAutoMaskQuality(AutoMaskQuality quality) = 0;
    // Removes every guide and a computed result.
    virtual void ClearGuides() = 0;
};
