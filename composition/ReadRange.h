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

// An angle in degrees, turned into -360..360 (the same direction).
inline double Degrees(double value, const char* what) { return std::fmod(Finite(value, what), 360.0); }

// Levels, brightness/contrast and hue/saturation/lightness as the adjustment dialogs give them.
inline void ColourAdjustments(double gamma[3], int inBlack[3], int inWhite[3], int outBlack[3], int outWhite[3],
                              int& brightness, int& contrast, int& hue, int& saturation, int& lightness,
                              int& colorize)
{
    for (int c = 0; c < 3; ++c) {
        gamma[c] = Clamp(gamma[c], 0.1, 255.0, "levels gamma");
        // The input black point lies below its white point: levels divide by their distance.
        inWhite[c] = Clamp(inWhite[c], 1, 255);
        inBlack[c] = Clamp(inBlack[c], 0, inWhite[c] - 1);
        outBlack[c] = Clamp(outBlack[c], 0, 255);
        outWhite[c] = Clamp(outWhite[c], 0, 255);
    }
    brightness = Clamp(brightness, -127, 127);
    contrast = Clamp(contrast, -127, 127);
    hue = Clamp(hue, -180, 180);
    saturation = Clamp(saturation, -100, 100);
    lightness = Clamp(lightness, -100, 100);
    colorize = Flag(colorize);
}

} // namespace readrange
