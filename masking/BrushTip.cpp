/*
 * Builds the square coverage bitmap a mask brush paints with, either as a disc, blurred when soft,
 * or from a grey image scaled to the brush size. Rebuild picks the builder; both replace m_tip and
 * m_side together, so m_tip holds m_side × m_side bytes after either. The image path falls back to
 * the disc when its image is invalid or the size is below 1.
 */
#include "masking/BrushTip.h"

#include "imaging/BlurFilter.h"
#include "imaging/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

void CBrushTip::Rebuild()
{
    if (m_useImage)
        BuildFromImage();
    else
        BuildRoundTip();
}

int CBrushTip::GetHardDiameter() const
{
    // Each point of softness takes 1% off the diameter: size 80 at softness 50 gives 40. Above 100
    // the result turns negative, hence the floor at 0.
    const int d = static_cast<int>(m_size * (1.0 - m_softness * 0.02 * 0.5));
    return d < 0 ? 0 : d;
}

void CBrushTip::BuildRoundTip()
{
    // Negative settings would ask for a negative bitmap: they count as 0.
    const int size = std::max(0, m_size);
    const double softness = std::max(0.0, m_softness);
    int side = static_cast<int>(size + 4 * softness);
    if (side < 1)
        side = 1;
    m_side = side;
    m_tip.assign(static_cast<std::size_t>(side) * side, 0);

    int c = (side - 1) / 2;
    if (c < 1)
        c = 1;
    int r = size / 2;
    if (r == 0)
        r = 1;
    // Rounds r² down to an even number: r = 5 gives 24. r = 1 gives 0 and is raised to 1, which
    // lights the centre pixel alone.
    long long limit = (static_cast<long long>(r) * r / 2) * 2;
    if (limit == 0)
        limit = 1;
    double o = m_opacity * 0.01;
    if (o < 0.1)
        o = 0.1;
    const std::uint8_t v = static_cast<std::uint8_t>(std::min(255, static_cast<int>(o * 255)));
    // c was raised to 1, outside a one-pixel bitmap, so the loop below would leave this pixel at
    // 0.
    if (side == 1) {
        m_tip[0] = v;
        return;
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const long long dx = x - c, dy = y - c;
            m_tip[static_cast<std::size_t>(y) * side + x] = dx * dx + dy * dy < limit ? v : 0;
        }
    if (softness == 0.0)
        return;

    std::vector<std::uint8_t> copy = m_tip;
    CBlurFilter blur;
    blur.GaussianBlur(copy.data(), side, side, softness);
    // One range serves both axes, so the crop stays square.
    int lo = side / 2, hi = side / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (copy[static_cast<std::size_t>(y) * side + x]) {
                lo = std::min(lo, std::min(x, y));
                hi = std::max(hi, std::max(x, y));
            }
    m_tip = copy;
    hi = std::min(hi + 1, side);
    lo = std::max(lo - 1, 0);
    const int n = hi - lo;
    if (n > 0 && n < side) {
        std::vector<std::uint8_t> cropped(static_cast<std::size_t>(n) * n);
        for (int y = 0; y < n; ++y)
            std::memcpy(cropped.data() + static_cast<std::size_t>(y) * n,
                        m_tip.data() + static_cast<std::size_t>(y + lo) * side + lo, static_cast<std::size_t>(n));
        m_tip.swap(cropped);
        m_side = n;
    }
}

void CBrushTip::BuildFromImage()
{
    if (!m_tipImage.IsValid() || m_size < 1) {
        BuildRoundTip();
        return;
    }
    const int side = m_size;
    CImageResampler resampler;
    std::uint8_t* scaled =
        resampler.Rescale(m_tipImage.GetBits(), m_tipImage.GetWidth(), m_tipImage.GetHeight(), side, side);
    m_side = side;
    if (scaled) {
        m_tip.assign(scaled, scaled + static_cast<std::size_t>(side) * side);
        std::free(scaled);
    } else {
        // Already side × side.
        m_tip.assign(m_tipImage.GetBits(), m_tipImage.GetBits() + static_cast<std::size_t>(side) * side);
    }
    CBlurFilter blur;
    blur.GaussianBlur(m_tip.data(), side, side, m_softness * 0.25);
    const auto [mnIt, mxIt] = std::minmax_element(m_tip.begin(), m_tip.end());
    const int mn = *mnIt, mx = *mxIt;
    // Stretches the values to 0..255: within 50..150, a 100 becomes 127. A flat bitmap is left
    // alone, as its range of 0 would be the divisor.
    if (mx != 0 && mn != 255 && mx - mn >= 1)
        for (std::uint8_t& b : m_tip)
            b = static_cast<std::uint8_t>((b - mn) * 255 / (mx - mn));
}
