#pragma once

// The size at which an imported picture is kept in the project: the long side becomes 1000
// pixels (the width for landscape and square pictures), also when the picture is smaller.
struct DraftSize {
    int width = 0;
    int height = 0;
    // The original width divided by the draft width.
    double coefficient = 1.0;
};

// The draft size of a picture of width x height (both > 0). Neither side is ever below 1, however
// extreme the ratio.
DraftSize ComputeDraftSize(int width, int height);
