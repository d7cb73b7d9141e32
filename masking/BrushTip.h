#pragma once

#include "imaging/GrayBuffer.h"

#include <cstdint>
#include <vector>

// The stamp of the mask brushes: a square coverage bitmap built from the brush size, softness
// and opacity (or from a grey tip image). The setters only store; callers then call Rebuild.
class CBrushTip {
public:
    virtual ~CBrushTip() = default;

    void SetSize(int pixels) { m_size = pixels; }
    int GetSize() const { return m_size; }
    void SetOpacity(int percent) { m_opacity = percent; }
    int GetOpacity() const { return m_opacity; }
    void SetSoftness(double softness) { m_softness = softness; }
    double GetSoftness() const { return m_softness; }
    void SetUseImage(int use) { m_useImage = use; }
    CGrayBuffer& TipImage() { return m_tipImage; }

    void Rebuild();
    void BuildRoundTip();
    void BuildFromImage();
    int GetHardDiameter() const;

    const std::uint8_t* GetTip() const { return m_tip.empty() ? nullptr : m_tip.data(); }
    int GetSide() const { return m_side; }

private:
    std::vector<std::uint8_t> m_tip;
    int m_side = 80;
    int m_size = 80;
    double m_softness = 0.0;
    int m_opacity = 100;
    int m_useImage = 0;
    CGrayBuffer m_tipImage;
};
