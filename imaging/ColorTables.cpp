/*
 * Recolours byte images through 256-entry lookup tables, counts histograms and shifts or replaces
 * hue, lightness and saturation. The curve setters fill the member tables, and ApplyMaster or
 * Apply then maps pixels through them, so a setter has to run first for any change to show.
 * ComputeHistogram stores its counts in those same tables and so replaces the curves.
 * ApplyHueSaturation leaves the members alone and builds its own tables for each call. Pixel work
 * is split by rows over the worker pool, with rows packed without padding.
 */
#include "imaging/ColorTables.h"

#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr int kRowsPerChunk = 8;

// A curve value scaled to 0..255: below 0 gives 0 (NaN too), 255 and above give 255.
template <typename F>
int ToTableEntry(F y)
{
    // The negated test is what sends NaN to 0, since NaN fails every comparison. Both range checks
    // must precede the cast, because converting an out-of-range floating value to int is
    // undefined. The cast truncates, so callers that want rounding add 0.5 first.
    if (!(y >= 0))
        return 0;
    if (y >= 255)
        return 255;
    return static_cast<int>(y);
}

void Identity(int* table)
{
    for (int i = 0; i < 256; ++i)
        table[i] = i;
}

// Calls fn(row pointer, row of mask or null) for every row, rows spread over the worker pool.
template <typename Fn>
void ForEachRow(std::uint8_t* pixels, const std::uint8_t* mask, int width, int height, int bytesPerPixel, Fn fn)
{
    // The product is formed in size_t so that large images do not overflow int. Mask rows are
    // stepped by the same size, so a mask must have the pixel layout of the image.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    CWorkerPool::Instance().ParallelFor(height, kRowsPerChunk, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            fn(pixels + y * rowBytes, mask ? mask + y * rowBytes : nullptr);
    });
}

// Bytes 0, 1, 2 of 4-byte pixels through three byte tables, four bytes at a time.
void ApplyBytes(std::uint8_t* pixels, int width, int height, const int* t0, const int* t1, const int* t2)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    std::uint32_t lut0[256], lut1[256], lut2[256];
    for (int i = 0; i < 256; ++i) {
        // Each entry is cut to its low byte and shifted into place beforehand, so the pixel loop
        // only has to OR three words and no entry can spill into a neighbouring channel.
        lut0[i] = static_cast<std::uint8_t>(t0[i]);
        lut1[i] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(t1[i])) << 8;
        lut2[i] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(t2[i])) << 16;
    }
    ForEachRow(pixels, nullptr, width, height, 4, [&](std::uint8_t* row, const std::uint8_t*) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            // memcpy reads the word without any alignment demand on the row. On a little-endian
            // processor the low 8 bits are byte 0, and the masked top 8 bits carry byte 3 through
            // unchanged.
            std::memcpy(&p, row + 4 * x, 4);
            p = (p & 0xff000000u) | lut0[p & 0xff] | lut1[(p >> 8) & 0xff] | lut2[(p >> 16) & 0xff];
            std::memcpy(row + 4 * x, &p, 4);
        }
    });
}

} // namespace

CColorTables::CColorTables()
{
    Identity(m_red);
    Identity(m_green);
    Identity(m_blue);
    std::fill(m_fourth, m_fourth + 256, 0);
}

CColorTables::~CColorTables() = default;

float CColorTables::BrightnessContrastCurve(float b, float c, float v)
{
    const float x = b >= 0 ? v + b * (1 - v) : v * (1 + b);
    float t = x > 0.5f ? 1 - x : x;
    // A brightness beyond ±1 can push x outside 0..1, and a negative base with a fractional
    // exponent would give NaN.
    if (t < 0)
        t = 0;
    float p;
    // The cap at 10 also keeps c = 1 from dividing by zero.
    if (c >= 0)
        p = c > 0.9f ? 10.0f : 1 / (1 - c);
    else
        p = c + 1;
    const float r = 0.5f * std::pow(2 * t, p);
    return x > 0.5f ? 1 - r : r;
}

// Only m_red is filled, which is the table ApplyMaster uses for all three channels. A brightness
// of ±255 and a contrast of ±127 correspond to ±1 in the curve.
void CColorTables::SetBrightnessContrast(int brightness, int contrast)
{
    const float b = static_cast<float>(brightness) / 255;
    const float c = static_cast<float>(contrast) / 127;
    for (int i = 0; i < 256; ++i) {
        const float y = BrightnessContrastCurve(b, c, static_cast<float>(i) / 255) * 255 + 0.5f;
        m_red[i] = ToTableEntry(y);
    }
}

// Maps the input span to 0..1, applies the exponent 1 / gamma and stretches the result to the
// output span. For input points 50 and 200, outputs 0 and 255 and gamma 2, entry 125 gives f =
// 0.5, then 0.707, and ends as 180. Values outside the input points are extrapolated; only
// ToTableEntry limits them.
double CColorTables::LevelsCurve(int inBlack, int inWhite, int outBlack, int outWhite, double gamma, double v)
{
    // The spans in double: the points may lie anywhere in the int range, crossed or not.
    double f = v * 255 - inBlack;
    // With equal input points f stays a plain difference, which avoids a division by zero and
    // makes the curve a steep step at that point.
    if (inBlack != inWhite)
        f = f / (static_cast<double>(inWhite) - inBlack);
    // The power is taken of the magnitude and the sign restored, as pow of a negative base would
    // give NaN for most gammas. A gamma of 0 skips the step.
    if (gamma != 0)
        f = f >= 0 ? std::pow(f, 1 / gamma) : -std::pow(-f, 1 / gamma);
    return (outBlack + f * (static_cast<double>(outWhite) - outBlack)) / 255;
}

void CColorTables::SetLevels(int* table, int inBlack, int inWhite, int outBlack, int outWhite, double gamma)
{
    // Neutral arguments leave the table as it stands, which after construction is the identity.
    if (inBlack == 0 && inWhite == 255 && outBlack == 0 && outWhite == 255 && gamma == 1.0)
        return;
    for (int i = 0; i < 256; ++i)
        table[i] = ToTableEntry(LevelsCurve(inBlack, inWhite, outBlack, outWhite, gamma, i / 255.0) * 255 + 0.5);
}

void CColorTables::SetLevelsRed(int inBlack, int inWhite, int outBlack, int outWhite, double gamma)
{
    SetLevels(m_red, inBlack, inWhite, outBlack, outWhite, gamma);
}

void CColorTables::SetLevelsGreen(int inBlack, int inWhite, int outBlack, int outWhite, double gamma)
{
    SetLevels(m_green, inBlack, inWhite, outBlack, outWhite, gamma);
}

void CColorTables::SetLevelsBlue(int inBlack, int inWhite, int outBlack, int outWhite, double gamma)
{
    SetLevels(m_blue, inBlack, inWhite, outBlack, outWhite, gamma);
}

void CColorTables::ApplyMaster(std::uint8_t* pixels, int width, int height) const
{
    ApplyBytes(pixels, width, height, m_red, m_red, m_red);
}

void CColorTables::Apply(std::uint8_t* pixels, int width, int height) const
{
    // Byte 0 goes through m_blue and byte 2 through m_red, so pixels are expected in blue, green,
    // red order.
    ApplyBytes(pixels, width, height, m_blue, m_green, m_red);
}

// Counts bytes 0, 1 and 2 into m_red, m_green and m_blue, and the largest of the three into
// m_fourth: a pixel (10, 200, 30) adds one to m_fourth[200]. Rejected input leaves the tables
// untouched.
void CColorTables::ComputeHistogram(const std::uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    // Fewer than 3 bytes a pixel would read beyond the pixel (and the block).
    if (!pixels || width <= 0 || height <= 0 || bytesPerPixel < 3)
        return;
    std::fill(m_red, m_red + 256, 0);
    std::fill(m_green, m_green + 256, 0);
    std::fill(m_blue, m_blue + 256, 0);
    std::fill(m_fourth, m_fourth + 256, 0);
    std::mutex merge;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
        // Each chunk counts into its own arrays and takes the lock once to add them, so threads do
        // not contend per pixel and the order of chunks cannot alter the sums.
        int counts[4][256] = {};
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* p = pixels + y * rowBytes;
            for (int x = 0; x < width; ++x, p += bytesPerPixel) {
                ++counts[0][p[0]];
                ++counts[1][p[1]];
                ++counts[2][p[2]];
                ++counts[3][std::max({p[0], p[1], p[2]})];
            }
        }
        std::lock_guard lock(merge);
        for (int i = 0; i < 256; ++i) {
            m_red[i] += counts[0][i];
            m_green[i] += counts[1][i];
            m_blue[i] += counts[2][i];
            m_fourth[i] += counts[3][i];
        }
    });
}

// All three results lie in 0..255, so they can index the tables; a full hue turn is 255 and each
// sixth is 42.5. For (200, 100, 50) the lightness is 125, the saturation 150 × 255 / 250 = 153 and
// the hue 42.5 / 3, cut to 14.
void CColorTables::RgbToHsl255(int r, int g, int b, int& h, int& l, int& s)
{
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double light = (mx + mn) * 0.5;
    l = static_cast<int>(light);
    // Greys have no range to divide by, so they leave here with hue and saturation 0.
    if (mx == mn) {
        h = 0;
        s = 0;
        return;
    }
    const double range = mx - mn;
    const double sat = light < 128 ? range * 255 / (mx + mn) : range * 255 / (511 - mn - mx);
    double hue;
    if (r == mx)
        hue = (g - b) / range;
    else if (g == mx)
        hue = (b - r) / range + 2;
    else
        hue = (r - g) / range + 4;
    hue *= 42.5;
    if (hue < 0)
        hue += 255;
    if (hue > 255)
        hue -= 255;
    h = static_cast<int>(hue);
    s = static_cast<int>(sat);
}

// The callers' offsets of ±85, a third of a turn, need at most one wrap. The channel rises from m1
// to m2 over one sixth, holds for two, falls over one and rests at m1.
int CColorTables::HueToChannel255(double m1, double m2, double h)
{
    if (h > 255)
        h -= 255;
    if (h < 0)
        h += 255;
    double v;
    if (h < 42.5)
        v = m1 + (m2 - m1) * h * 6 / 255;
    else if (h < 127.5)
        v = m2;
    else if (h < 170)
        v = m1 + (m2 - m1) * (170 - h) * 6 / 255;
    else
        v = m1;
    return ToTableEntry(v * 255);
}

void CColorTables::HslToRgb255(int h, int l, int s, int& r, int& g, int& b)
{
    // Greys return the lightness itself, free of floating-point truncation.
    if (s == 0) {
        r = g = b = l;
        return;
    }
    const double m2 = l >= 128 ? (s + l - s * l / 255.0) / 255 : l * (s + 255) / 65025.0;
    const double m1 = 2.0 * l / 255 - m2;
    r = HueToChannel255(m1, m2, h + 85);
    g = HueToChannel255(m1, m2, h);
    b = HueToChannel255(m1, m2, h - 85);
}

void CColorTables::ApplyHueSaturation(std::uint8_t* pixels, const std::uint8_t* mask, int width, int height,
                                      int bytesPerPixel, int hue, int lightness, int saturation, bool colorize,
                                      bool blueFirst) const
{
    // A pixel needs its three colour bytes; the mask is read at byte 3, so it needs four.
    if (!pixels || width <= 0 || height <= 0 || bytesPerPixel < 3 || (blueFirst && mask && bytesPerPixel != 4))
        return;
    // Clearing the mask here makes every row pointer null, so the blend is skipped for red-first
    // pixels.
    if (!blueFirst)
        mask = nullptr;

    int hueTable[256], lightTable[256], satTable[256];
    const int hueShift = static_cast<int>(hue * 0.7083333);
    // The clamp keeps an extreme lightness within int for the cast and the products below. A
    // lightness of 50 gives k = 63, which lifts entry 100 to 100 + 155 × 63 / 255 = 138.
    const int k = static_cast<int>(std::clamp(lightness * 1.27, -1e6, 1e6));
    // In integers: 2.55 has no exact double, and -100 % must give -255 (every pixel grey).
    const int sat = static_cast<int>(std::clamp(static_cast<long long>(saturation) * 255 / 100, -255LL, 255LL));
    for (int g = 0; g < 256; ++g) {
        // One wrap is enough while hue stays within ±360; a larger shift would leave indices
        // outside the turn.
        int h = hueShift + g;
        if (h < 0)
            h += 255;
        else if (h > 255)
            h -= 255;
        hueTable[g] = h;
        int l;
        if (k > 255)
            l = 255;
        else if (k < -255)
            l = 0;
        else if (k < 0)
            l = g * (k + 255) / 255;
        else
            l = g + (255 - g) * k / 255;
        lightTable[g] = l & 0xff;
        // At saturation 50, sat is 127, so entry 100 becomes 149 and entry 200 is clamped from 299
        // to 255.
        satTable[g] = std::clamp(g * (sat + 255) / 255, 0, 255);
    }
    const int colorizeHue = static_cast<int>((hue + 180.0) * 0.7083333);

    const int ri = blueFirst ? 2 : 0, bi = blueFirst ? 0 : 2;
    ForEachRow(pixels, mask, width, height, bytesPerPixel, [&](std::uint8_t* row, const std::uint8_t* maskRow) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = row + x * bytesPerPixel;
            int r = p[ri], g = p[1], b = p[bi];
            int h, l, s;
            if (colorize) {
                // Colorizing gives all pixels one hue and one saturation and keeps only their
                // average brightness, passed through the lightness table.
                h = colorizeHue;
                l = lightTable[(r + g + b) / 3];
                s = satTable[128];
            } else {
                RgbToHsl255(r, g, b, h, l, s);
                h = hueTable[h];
                l = lightTable[l];
                s = satTable[s];
            }
            HslToRgb255(h, l, s, r, g, b);
            if (maskRow) {
                const int a = maskRow[x * 4 + 3];
                // The original bytes are still in p here, so the blend must come before the
                // writes. With a = 128, a new value of 200 over an old 100 gives 38300 >> 8 = 149.
                r = (a * r + (255 - a) * p[ri]) >> 8;
                g = (a * g + (255 - a) * p[1]) >> 8;
                b = (a * b + (255 - a) * p[bi]) >> 8;
            }
            p[ri] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[bi] = static_cast<std::uint8_t>(b);
        }
    });
}
