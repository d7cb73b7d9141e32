/*
 * Paints a flare in two stages. Render turns the source point and size into glow radii and ghost
 * positions held in members, then hands ranges of rows to PaintRows on the worker pool. PaintRows
 * only reads those members and writes its own rows, adding streaks, then glows, then ghosts to
 * each pixel. SetTarget must come before Render, and the members must not change while Render
 * runs.
 */
#include "composition/LensFlare.h"

#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>

namespace {

// A ghost lies at centre + (centre - source) × position, so a positive position puts it across the
// centre from the source and a negative one on the source's side. With the centre at 500, the
// source at 200 and position 0.6699, it lands at 500 + 200.97, truncated to 700.
struct Ghost {
    int type;
    float radius; // fraction of the reference length
    double position;
    int r, g, b;
};

// Position 1e9 marks the ghost that sits exactly on the source mirrored about the centre.
constexpr double kMirror = 1e9;
constexpr Ghost kGhosts[19] = {
    {1, 0.027f, 0.6699, 0, 14, 113},   {1, 0.01f, 0.2692, 90, 181, 142}, {1, 0.005f, -0.0112, 56, 140, 106},
    {2, 0.031f, 0.649, 9, 29, 19},     {2, 0.015f, 0.4696, 24, 14, 0},   {2, 0.037f, 0.4087, 24, 14, 0},
    {2, 0.022f, -0.2003, 42, 19, 0},   {2, 0.025f, -0.4103, 0, 9, 17},   {2, 0.058f, -0.4503, 0, 4, 10},
    {2, 0.017f, -0.5112, 5, 5, 14},    {2, 0.2f, -1.496, 9, 4, 0},       {2, 0.5f, -1.496, 9, 4, 0},
    {3, 0.075f, 0.4487, 34, 19, 0},    {3, 0.1f, kMirror, 14, 26, 0},    {3, 0.039f, -1.301, 10, 25, 13},
    {4, 0.19f, 1.309, 9, 0, 17},       {4, 0.195f, 1.309, 9, 16, 5},     {4, 0.2f, 1.309, 17, 4, 0},
    {4, 0.038f, -1.301, 17, 4, 0},
};

// Moves each byte toward white by weight t of the colour: b = trunc((255 - b) × c × t + b).
inline void AddTowardWhite(std::uint8_t* p, float cr, float cg, float cb, float t)
{
    // With c × t within 0..1 the result can't pass 255: a byte of 100 with c = 1 and t = 0.5
    // becomes 177. Each call starts from the byte the last one left.
    p[2] = static_cast<std::uint8_t>(static_cast<int>((255 - p[2]) * cr * t + p[2]));
    p[1] = static_cast<std::uint8_t>(static_cast<int>((255 - p[1]) * cg * t + p[1]));
    p[0] = static_cast<std::uint8_t>(static_cast<int>((255 - p[0]) * cb * t + p[0]));
}

int TruncClamped(double v)
{
    // Converting a double beyond the int range is undefined, so it is limited first. The negated
    // comparison also catches NaN, which gives the lower limit.
    if (!(v > -2e9))
        return -2000000000;
    if (!(v < 2e9))
        return 2000000000;
    return static_cast<int>(v);
}

} // namespace

CLensFlare::CLensFlare() = default;

void CLensFlare::SetTarget(std::uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    // The pixels are not copied: the block must outlive Render and hold rows of width ×
    // bytesPerPixel bytes without padding.
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel;
}

int CLensFlare::Render(int x, int y, int size)
{
    if (!m_pixels)
        return 0;
    m_sourceX = x;
    m_sourceY = y;
    // Overwrites the public streakRadius, so a value set by the caller has no effect on Render. A
    // size of 100 gives 160 here and d = 1280, hence a first glow radius of 48.
    streakRadius = static_cast<int>(size * 1.6);
    const float d = static_cast<float>(static_cast<int>(size * 12.8));

    const float glowRadius[5] = {0.0375f * d, 0.078125f * d, 0.1796875f * d, 0.3359375f * d, 0.084375f * d};
    const float glowColour[5][3] = {{239 / 255.f, 239 / 255.f, 239 / 255.f},
                                    {245 / 255.f, 245 / 255.f, 245 / 255.f},
                                    {1.0f, 38 / 255.f, 43 / 255.f},
                                    {69 / 255.f, 59 / 255.f, 64 / 255.f},
                                    {80 / 255.f, 15 / 255.f, 4 / 255.f}};
    for (int i = 0; i < 5; ++i) {
        m_glowRadius[i] = glowRadius[i];
        for (int c = 0; c < 3; ++c)
            m_glowColour[i][c] = glowColour[i][c];
    }

    const int cx = m_width / 2, cy = m_height / 2;
    m_elementCount = 19;
    for (int i = 0; i < 19; ++i) {
        const Ghost& g = kGhosts[i];
        Element& e = m_elements[i];
        e.type = g.type;
        e.radius = g.radius * d;
        e.red = g.r / 255.f;
        e.green = g.g / 255.f;
        e.blue = g.b / 255.f;
        if (g.position == kMirror) {
            e.centreX = 2 * cx - x;
            e.centreY = 2 * cy - y;
        } else {
            e.centreX = TruncClamped(cx + double(cx - x) * g.position);
            e.centreY = TruncClamped(cy + double(cy - y) * g.position);
        }
    }

    // Checked after the geometry is set, so GetElement and GetGlowRadius hold this call's values
    // even when nothing can be painted.
    if (m_width <= 0 || m_height <= 0 || m_bytesPerPixel < 3)
        return 1;
    // Every pixel depends only on itself, so rows can be painted in any order on any thread.
    CWorkerPool::Instance().ParallelFor(m_height, 8, [this](int y0, int y1) { PaintRows(y0, y1); });
    return 1;
}

void CLensFlare::PaintRows(int y0, int y1) const
{
    const double angle = streakAngle * 0.01745277777777778;
    const int n = streakCount > 0 ? streakCount : 1;
    // Half a ray's sector as a fraction of a full turn: 8 streaks give 0.0625, so a sector spans
    // 0.125.
    const double w = 1.0 / (2.0 * n);
    // Solves 0.8^p = streakSharpness / 100. For 10, p is about 10.3, and a ray falls to a tenth at
    // a fifth of the way from its middle to the sector's edge. A sharpness of 0 has no finite p,
    // and streaks is false then.
    const double p = std::log(streakSharpness * 0.01) / std::log(0.8);
    const bool streaks = streakRadius > 0 && streakSharpness > 0;

    for (int py = y0; py < y1; ++py) {
        std::uint8_t* row = m_pixels + static_cast<std::size_t>(py) * m_width * m_bytesPerPixel;
        // Only the shapes that reach this row can add anything to it.
        const float sdy = static_cast<float>(py - m_sourceY);
        // The margins of 1.08 here and 1.05 for the ghosts take in the rings, which reach 1.07 and
        // 1.04 times their radius. Radii of 0 or less are left out, so the divisions by R below
        // never meet zero.
        bool glowOnRow[5];
        for (int g = 0; g < 5; ++g)
            glowOnRow[g] = m_glowRadius[g] > 0.f && std::fabs(sdy) < m_glowRadius[g] * 1.08f;
        bool elementOnRow[19];
        for (int i = 0; i < 19; ++i) {
            const Element& e = m_elements[i];
            elementOnRow[i] = e.radius > 0.f && std::fabs(static_cast<float>(py - e.centreY)) < e.radius * 1.05f;
        }
        const bool streakRow = streaks && std::fabs(sdy) < streakRadius;

        for (int px = 0; px < m_width; ++px) {
            std::uint8_t* pix = row + static_cast<std::size_t>(px) * m_bytesPerPixel;
            const float dx = static_cast<float>(px - m_sourceX);
            const float dy = sdy;
            const float r = std::sqrt(dx * dx + dy * dy);

            if (streakRow && r < streakRadius) {
                const double a = std::atan2(-double(dy), double(dx)) + angle;
                double q = a * 0.15915963711602737;
                // Leaves the fraction of a turn in 0..1 for negative angles too, so that fmod
                // finds the place within a sector.
                q -= std::floor(q);
                const double m = std::fmod(q, 2.0 * w);
                // Runs from -1 to 1 across the sector, with 0 at the ray's brightest line.
                const double s = (m - w) / w;
                double f = r / streakRadius;
                f = std::clamp(f, 0.0, 1.0);
                double v = std::pow(1.0 - std::fabs(s), p) * (1.0 - f) * 0.00392156862745098;
                // The division by 255 above is undone when the pixel is written, so at strength 1
                // a ray moves a channel at most a quarter of the way to white.
                v = std::clamp(v, 0.0, 1.0) * (strength * 0.25);
                for (int c = 0; c < 3; ++c)
                    pix[c] = static_cast<std::uint8_t>(static_cast<int>((255 - pix[c]) * v * 255 + pix[c]));
            }

            for (int g = 0; g < 5; ++g) {
                if (!glowOnRow[g])
                    continue;
                const float R = m_glowRadius[g];
                float t = 0.f;
                // The first three glows fade by the square, the fourth linearly: halfway out they
                // weigh 0.25 and 0.5. The fifth is a ring that peaks at R and ends 7% to either
                // side.
                if (g < 3) {
                    if (r < R) {
                        const float u = (R - r) / R;
                        t = u * u;
                    }
                } else if (g == 3) {
                    if (r < R)
                        t = (R - r) / R;
                } else {
                    const float u = (r - R) / (0.07f * R);
                    if (std::fabs(u) < 1.f)
                        t = 1.f - std::fabs(u);
                }
                if (t > 0.f)
                    AddTowardWhite(pix, m_glowColour[g][0], m_glowColour[g][1], m_glowColour[g][2], t);
            }

            for (int i = 0; i < 19; ++i) {
                if (!elementOnRow[i])
                    continue;
                const Element& el = m_elements[i];
                const float ex = static_cast<float>(px - el.centreX);
                const float ey = static_cast<float>(py - el.centreY);
                const float e = std::sqrt(ex * ex + ey * ey);
                const float R = el.radius;
                float t = 0.f;
                switch (el.type) {
                case 1:
                    if (e < R) {
                        const float u = (R - e) / R;
                        t = u * u;
                    }
                    break;
                case 2:
                    if (e < R)
                        t = std::min(1.f, (R - e) / (0.15f * R));
                    break;
                case 3:
                    if (e < R) {
                        t = (R - e) / (0.12f * R);
                        if (t > 1.f)
                            t = 1.f - 0.12f * t;
                    }
                    break;
                default: {
                    const float u = (e - R) / (0.04f * R);
                    if (std::fabs(u) < 1.f)
                        t = 1.f - std::fabs(u);
                }
                }
                if (t > 0.f)
                    AddTowardWhite(pix, el.red, el.green, el.blue, t);
            }
        }
    }
}
