#pragma once

#include "imaging/ColorTables.h"

#include <cstdint>

// Applies a set of colour adjustments to 4-byte pixels: levels, then brightness/contrast, then
// hue/saturation, each on the result of the previous one with fresh tables; a neutral step is
// skipped. `Adjust` is any holder of the adjustment fields as objects and the backdrop name them
// (m_nInBlack[3] ... m_dGamma[3], m_nBrightness, m_nContrast, m_nHue, m_nSaturation, m_nLightness,
// m_bColorize).
template <class Adjust>
void ApplyColorSteps(const Adjust& a, bool levels, bool brightnessContrast, bool hueSaturation, std::uint8_t* pixels,
                     const std::uint8_t* alphaSource, int width, int height)
{
    if (levels) {
        CColorTables tables;
        tables.SetLevelsRed(a.m_nInBlack[0], a.m_nInWhite[0], a.m_nOutBlack[0], a.m_nOutWhite[0], a.m_dGamma[0]);
        tables.SetLevelsGreen(a.m_nInBlack[1], a.m_nInWhite[1], a.m_nOutBlack[1], a.m_nOutWhite[1], a.m_dGamma[1]);
        tables.SetLevelsBlue(a.m_nInBlack[2], a.m_nInWhite[2], a.m_nOutBlack[2], a.m_nOutWhite[2], a.m_dGamma[2]);
        tables.Apply(pixels, width, height);
    }
    if (brightnessContrast) {
        CColorTables tables;
        tables.SetBrightnessContrast(a.m_nBrightness, a.m_nContrast);
        tables.ApplyMaster(pixels, width, height);
    }
    if (hueSaturation) {
        CColorTables tables;
        tables.ApplyHueSaturation(pixels, alphaSource, width, height, 4, a.m_nHue, a.m_nLightness, a.m_nSaturation,
                                  a.m_bColorize != 0, true);
    }
}
