#include "docview/DraftSize.h"

#include "composition/Composition.h"

#include <cmath>

DraftSize ComputeDraftSize(int width, int height)
{
    constexpr double kLongSide = CComposition::kWorkLongSide;
    DraftSize draft;
    if (width <= 0 || height <= 0)
        return draft;
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    // Compared before the conversion to int: a very tall picture would overflow it.
    const double tall = std::trunc(kLongSide / ratio);
    if (tall > kLongSide) {
        draft.height = static_cast<int>(kLongSide);
        draft.width = static_cast<int>(ratio * kLongSide);
    } else {
        draft.width = static_cast<int>(kLongSide);
        draft.height = static_cast<int>(tall);
    }
    // A picture wider (or taller) than 1000:1 would give a side of 0.
    if (draft.width < 1)
        draft.width = 1;
    if (draft.height < 1)
        draft.height = 1;
    draft.coefficient = static_cast<double>(width) / draft.width;
    return draft;
}
