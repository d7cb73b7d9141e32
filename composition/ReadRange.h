#pragma once

#include "platform/base/ArchiveException.h"

#include <algorithm>
#include <cmath>
#include <string>

// Values read from a project file are brought into the ranges the program's own controls give
// them, so that no damaged or hostile value reaches arithmetic that cannot take it. A double that
// is not a finite number cannot come from this program: the file is refused as damaged.
namespace readrange {

inline int Clamp(int value, int low, int high) { return std::clamp(value, low, high); }

inline int Flag(int value) { return value != 0 ? 1 : 0; }

// The value itself; throws CArchiveException(badValue) when it is not a finite number.
inline double Finite(double value, const char* what)
{
    if (!std::isfinite(value))
        throw CArchiveException(CArchiveException::badValue, std::string(what) + " is not a finite number");
    return value;
}

inline double Clamp(double value, double low, double high, const char* what)
{
    return std::clamp(Finite(value, what), low, high);
}

// An angle in degrees. Turns add up without bound as the user rotates, so every angle a person
// can reach is kept as it is; only one too large for any number of turns is brought into
// -360..360 (the same direction).
inline double Degrees(double value, const char* what)
{
    constexpr double kMaxDegrees = 1e9;
    value = Finite(value, what);
    return std::fabs(value) <= kMaxDegrees ? value : std::fmod(value, 360.0);
}

// Levels, brightness/contrast and hue/saturation/lightness as the adjustment dialogs give them.
// Brightness, contrast, hue, saturation and lightness are taken as the dialogs store them: any
// integer typed in their boxes, which the colour tables take. Levels take what the Levels dialog
// writes: typed black points are only raised to 0 and typed
// white points only lowered to 255, the black dropper sets black just under a white point that
// may lie anywhere below, black may lie at or above white, and gamma is any number above 0 (0
// itself after a typed gamma too small to invert), so the input black point is taken as stored.
// The levels curve takes all of these.
inline void ColourAdjustments(double gamma[3], int inWhite[3], int outBlack[3], int outWhite[3], int& colorize)
{
    for (int c = 0; c < 3; ++c) {
        gamma[c] = std::max(Finite(gamma[c], "levels gamma"), 0.0);
        inWhite[c] = std::min(inWhite[c], 255);
        outBlack[c] = std::max(outBlack[c], 0);
        outWhite[c] = std::min(outWhite[c], 255);
    }
    colorize = Flag(colorize);
}

} // namespace readrange
