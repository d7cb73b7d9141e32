/*
 * Decides which colour steps differ from neutral and runs just those over the pixels in place, so
 * a neutral record leaves them untouched.
 */
#include "composition/ColorAdjustment.h"

#include "imaging/ColorTables.h"

bool CColorAdjustment::HasLevels() const
{
    // One channel off its identity values is enough, as the step handles all three together. Gamma
    // is compared exactly, so even 1.0001 counts as a change.
    for (int c = 0; c < 3; ++c)
        if (m_dGamma[c] != 1.0 || m_nInBlack[c] != 0 || m_nOutBlack[c] != 0 || m_nInWhite[c] != 255 ||
            m_nOutWhite[c] != 255)
            return true;
    return false;
}

bool CColorAdjustment::HasBrightnessContrast() const { return m_nBrightness != 0 || m_nContrast != 0; }

bool CColorAdjustment::HasHueSaturation() const { return m_nHue != 0 || m_nSaturation != 0 || m_nLightness != 0; }

void CColorAdjustment::Apply(std::uint8_t* pixels, const std::uint8_t* alphaSource, int width, int height) const
{
    if (HasLevels()) {
        CColorTables tables;
        tables.SetLevelsRed(m_nInBlack[0], m_nInWhite[0], m_nOutBlack[0], m_nOutWhite[0], m_dGamma[0]);
        tables.SetLevelsGreen(m_nInBlack[1], m_nInWhite[1], m_nOutBlack[1], m_nOutWhite[1], m_dGamma[1]);
        tables.SetLevelsBlue(m_nInBlack[2], m_nInWhite[2], m_nOutBlack[2], m_nOutWhite[2], m_dGamma[2]);
        tables.Apply(pixels, width, height);
    }
    if (HasBrightnessContrast()) {
        // Fresh tables keep the levels set above out of this step.
        CColorTables tables;
        tables.SetBrightnessContrast(m_nBrightness, m_nContrast);
        tables.ApplyMaster(pixels, width, height);
    }
    if (HasHueSaturation()) {
        CColorTables tables;
        // Lightness is passed before saturation here, unlike the order of the fields.
        tables.ApplyHueSaturation(pixels, alphaSource, width, height, 4, m_nHue, m_nLightness, m_nSaturation,
                                  m_bColorize != 0, true);
    }
}
