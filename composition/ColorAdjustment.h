#pragma once

#include <cstdint>

// One set of colour adjustments, channels red, green, blue: levels (input black and white point,
// output black and white point, gamma), brightness/contrast and hue/saturation/lightness with the
// colorize switch. The object, the backdrop, the placement undo and the source workspace's
// temporary adjustment each hold one. A new record is neutral.
struct CColorAdjustment {
    double m_dGamma[3] = {1.0, 1.0, 1.0};
    int m_nInBlack[3] = {0, 0, 0};
    int m_nInWhite[3] = {255, 255, 255};
    int m_nOutBlack[3] = {0, 0, 0};
    int m_nOutWhite[3] = {255, 255, 255};
    int m_nBrightness = 0;
    int m_nContrast = 0;
    int m_nHue = 0;
    int m_nSaturation = 0;
    int m_nLightness = 0;
    int m_bColorize = 0;

    // Whether a step changes pixels. Colorize alone changes nothing: it only takes effect with a
    // hue, saturation or lightness.
    bool HasLevels() const;
    bool HasBrightnessContrast() const;
    bool HasHueSaturation() const;
    bool HasAny() const { return HasLevels() || HasBrightnessContrast() || HasHueSaturation(); }

    void Reset() { *this = CColorAdjustment(); }

    // Applies the steps to 4-byte pixels: levels, then brightness/contrast, then hue/saturation,
    // each on the result of the previous one; a neutral step is skipped. alphaSource (may be
    // null) holds the 4-byte pixels whose alpha limits the hue/saturation step.
    void Apply(std::uint8_t* pixels, const std::uint8_t* alphaSource, int width, int height) const;

    bool operator==(const CColorAdjustment&) const = default;
};
