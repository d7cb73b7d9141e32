/*
 * Lights a picture with a fixed array of lamps and runs the on-screen handles that place them. A
 * render shades from an unlit copy of the picture into the output buffer: ShadeInto first offers
 * the work to the row-based path and falls back to shading pixel by pixel, and both spread their
 * rows over the worker pool. The two paths must keep the same arithmetic in the same order,
 * because their output bytes are meant to agree. The size of the stored unlit image also sets the
 * scale of the handles. DrawGizmos records the handle rectangles, HitTestGizmo tests a click
 * against them and picks the lamp, and DragGizmo then moves that lamp.
 */
#include "composition/StageLights.h"

#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/Archive.h"
#include "platform/base/ColorRef.h"
#include "platform/base/DC.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Handed to ParallelFor with the row count. It bears only on how rows are divided, since a row's
// result does not depend on its neighbours.
constexpr int kMinRowsPerChunk = 8;

// byte / 255 for every byte value: the same doubles as the division, without dividing per pixel.
struct ByteScale {
    double v[256];
    ByteScale()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = i / 255.0;
    }
};
// Filled during static initialisation and only read afterwards, so the worker threads share it
// without a lock.
const ByteScale kByte;

// A NaN fails both comparisons and comes back unchanged; Clamp01Avx2 keeps to the same behaviour.
double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Light positions and targets are fractions of the image (z a height); a stored one beyond this
// is taken for damaged and brought back.
constexpr double kMaxLightCoordinate = 1000.0;

// trunc(v) with the result kept inside the int range (and NaN as 0), so that any record value,
// however far off, turns into a drawable coordinate without an out-of-range conversion.
int SaturatingTrunc(double v)
{
    // The limit is well under the int maximum of 2147483647, so a coordinate that was cut to it
    // can still be moved by a handle's radius without overflowing.
    constexpr double kLimit = 1.0e9;
    // The negated comparison lets NaN into this branch as well; v != v then tells it apart from a
    // value that is merely far below zero.
    if (!(v > -kLimit))
        return v != v ? 0 : -static_cast<int>(kLimit);
    if (v > kLimit)
        return static_cast<int>(kLimit);
    return static_cast<int>(v);
}

// Adds a half and cuts off the fraction: 2.4 gives 2 and 2.5 gives 3. The cut goes toward zero, so
// -1.2 gives 0.
int RoundHalfUp(double v) { return SaturatingTrunc(v + 0.5); }

// The argument must already lie in 0..1. The product is truncated, not rounded: 0.5 gives 127, and
// 255 is reached only by 1.0 itself.
std::uint8_t ToByte(double unit) { return static_cast<std::uint8_t>(static_cast<int>(unit * 255)); }

// Pens of the handles.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Half of pi, in radians. DrawGizmos adds it to the direction of a lamp's line to get the
// perpendicular.
constexpr double kQuarterTurn = 1.57079632679;

// Restores a surface's state however a drawing pass ends.
class CSavedDC {
public:
    explicit CSavedDC(CDC& dc) : m_dc(dc), m_level(dc.SaveDC()) {}
    // When SaveDC gave no positive level, -1 is passed, which in GDI's convention stands for the
    // most recently saved state.
    ~CSavedDC() { m_dc.RestoreDC(m_level > 0 ? m_level : -1); }
    // A copy would restore the same saved level a second time, so copying is ruled out.
    CSavedDC(const CSavedDC&) = delete;
    CSavedDC& operator=(const CSavedDC&) = delete;

private:
    CDC& m_dc;
    int m_level;
};

} // namespace

// Vector helpers (three doubles). normalise divides by the length; a zero vector stays zero.
namespace {
using V3 = CStageLights::Vec3;
inline V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 Add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(const V3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline V3 Normalise(const V3& a)
{
    const double len = Length(a);
    // The length is exactly zero when a lamp or target sits on the shaded point; dividing would
    // give NaN, which would spread into the pixel's colour.
    if (len == 0.0)
        return {0.0, 0.0, 0.0};
    return {a.x / len, a.y / len, a.z / len};
}
} // namespace

CStageLights::CStageLights()
{
    // The nothrow form returns null on failure, which lets the constructor report it as the
    // program's own CMemoryException instead of std::bad_alloc.
    m_lights = new (std::nothrow) StageLight[kLightCount];
    if (!m_lights)
        throw CMemoryException();
    RandomizeLights();
}

CStageLights::~CStageLights()
{
    delete[] m_lights;
    m_unlit.Free();
}

// Resets the whole rig, not only the positions: the ambient level, the normal, the selection and
// each lamp's settings go back to their starting values, and only lamp 0 ends up switched on. The
// seed is the time in whole seconds, so two calls within one second lay the lamps out alike.
void CStageLights::RandomizeLights()
{
    m_random.Seed(static_cast<std::uint32_t>(std::time(nullptr)));
    m_selected = 0;
    m_normal = {0.0, 0.0, 1.0};
    // Brings a draw of 0..kMax into 0..1.
    const double scale = 1.0 / CRandom15::kMax;
    for (int i = 0; i < kLightCount; ++i) {
        StageLight& l = m_lights[i];
        // Four draws are taken per lamp in a fixed order. Adding or dropping one would shift the
        // places of the lamps that follow.
        const double r1 = m_random.Next() * scale;
        const double r2 = m_random.Next() * scale;
        const double r3 = m_random.Next() * scale;
        const double r4 = m_random.Next() * scale;
        // Spreads the target over 0.35..0.65 of the image, around its middle: a draw of 0 gives
        // 0.35, a draw of 1 gives 0.65.
        l.target[0] = r1 * 0.3 - 0.15 + 0.5;
        l.target[1] = r2 * 0.3 - 0.15 + 0.5;
        l.target[2] = 0.25;
        // The lamp itself ranges wider than its target, over 0.2..0.8 of the image.
        l.position[0] = r3 * 0.6 - 0.3 + 0.5;
        l.position[1] = r4 * 0.6 - 0.3 + 0.5;
        l.position[2] = 1.0;
        l.second[0] = 0.0;
        l.second[1] = 0.0;
        l.second[2] = 1.0;
        for (double& c : l.colour)
            c = 1.0;
        l.intensity = 1.0;
        l.on = 0;
        l.diffuse = 0.25;
        l.highlight = 0.6;
        l.falloff = 30.0;
        l.type = StageLight::studio;
    }
    m_ambient = 0.2;

    // Lamp 0 gets a fixed place over its random one, so the first lit picture has the same
    // geometry after each reset. Its diffuse, highlight, falloff and type stay as the loop set
    // them.
    StageLight& first = m_lights[0];
    first.position[0] = 0.7;
    first.position[1] = 0.7;
    first.position[2] = 1.0;
    first.second[0] = 0.5;
    first.second[1] = 0.5;
    first.second[2] = 1.0;
    first.target[0] = 0.4;
    first.target[1] = 0.4;
    first.target[2] = 0.25;
    for (double& c : first.colour)
        c = 1.0;
    first.intensity = 1.0;
    first.on = 1;
}

// Switches on the first free slot with whatever settings it still holds, so a lamp removed earlier
// can come back as it was. Returns 0 when all slots are in use; the selection does not move.
int CStageLights::AddLight()
{
    for (int i = 0; i < kLightCount; ++i) {
        if (!m_lights[i].on) {
            m_lights[i].on = 1;
            return 1;
        }
    }
    return 0;
}

// n counts the switched-on lamps, not the slots: with slots 0, 3 and 5 on, n = 1 switches off slot
// 3. On failure, which includes a negative n, the second value is the number of lamps that are on.
// The selection is left alone even if it pointed at the removed lamp.
CStageLights::FindResult CStageLights::RemoveLight(int n)
{
    int count = 0;
    for (int i = 0; i < kLightCount; ++i) {
        if (!m_lights[i].on)
            continue;
        if (count == n) {
            m_lights[i].on = 0;
            return {1, n};
        }
        ++count;
    }
    return {0, count};
}

// The second value here is a slot index, unlike the ordinal that RemoveLight takes and returns.
CStageLights::FindResult CStageLights::HasActiveLight() const
{
    for (int i = 0; i < kLightCount; ++i)
        if (m_lights[i].on)
            return {1, i};
    return {0, kLightCount};
}

// Uses the same numbering as RemoveLight and as the return value of HitTestGizmo, and turns it
// into a slot index. When there is no such lamp it returns -1 and keeps the earlier selection.
int CStageLights::SelectNthActiveLight(int n)
{
    int count = 0;
    for (int i = 0; i < kLightCount; ++i) {
        if (!m_lights[i].on)
            continue;
        if (count == n) {
            m_selected = i;
            return i;
        }
        ++count;
    }
    return -1;
}

// Gives null for an index out of range. Callers rely on this to pass m_selected directly, which is
// -1 after a click that hit no handle.
StageLight* CStageLights::GetLight(int index)
{
    return index >= 0 && index < kLightCount ? &m_lights[index] : nullptr;
}

const StageLight* CStageLights::GetLight(int index) const
{
    return index >= 0 && index < kLightCount ? &m_lights[index] : nullptr;
}

// Gives the selected lamp the look of another one while it stays where it is: position, the
// target's x and y and the on switch are not copied. Copying a lamp onto itself, or with either
// index out of range, does nothing.
void CStageLights::CopyLightSettings(int sourceIndex)
{
    if (m_selected < 0 || m_selected >= kLightCount || sourceIndex < 0 || sourceIndex >= kLightCount ||
        sourceIndex == m_selected)
        return;
    const StageLight& s = m_lights[sourceIndex];
    StageLight& d = m_lights[m_selected];
    d.diffuse = s.diffuse;
    d.highlight = s.highlight;
    d.falloff = s.falloff;
    d.type = s.type;
    // Copies the whole array, including the fourth value, which the shading uses as alpha.
    std::copy(std::begin(s.colour), std::end(s.colour), std::begin(d.colour));
    d.intensity = s.intensity;
    // Only the target's height is taken over; it shapes the highlight without moving the target
    // across the image.
    d.target[2] = s.target[2];
}

// A value that is not finite leaves the old level in place; others are clamped, so 1.4 becomes 1.
void CStageLights::SetAmbient(double ambient) { m_ambient = std::isfinite(ambient) ? Clamp01(ambient) : m_ambient; }

// ---------------------------------------------------------------------------------------------
// Shading

void CStageLights::SetSample(const std::uint8_t* pixels, int width, int height)
{
    // Only the pointer is kept, so the pixels must stay alive and unchanged until ClearSample.
    // ShadeInto puts the two calls around its render.
    m_samplePixels = pixels;
    m_sampleWidth = width;
    m_sampleHeight = height;
}

// Drops the borrowed pointer. With both sizes at zero, Sample finds each coordinate outside and
// returns m_outside without touching memory.
void CStageLights::ClearSample()
{
    m_samplePixels = nullptr;
    m_sampleWidth = 0;
    m_sampleHeight = 0;
}

// Bilinear sample at pixel coordinates counted from the top. The base pixel is the rounded
// coordinate while the weights use the fraction of the unrounded one: that offset belongs to the
// look of the lit picture.
CStageLights::Colour CStageLights::Sample(double sx, double sy) const
{
    const int w = m_sampleWidth, h = m_sampleHeight;
    // For sx = 2.6 the base is pixel 3 and the fraction is 0.6, so pixels 3 and 4 are mixed 0.4 to
    // 0.6.
    const double fx0 = std::floor(sx + 0.5), fy0 = std::floor(sy + 0.5);
    // Written as a negated conjunction so that a NaN coordinate also ends here, before the
    // conversion to int below.
    if (!(fx0 >= 0.0 && fy0 >= 0.0 && fx0 < w && fy0 < h))
        return m_outside;
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    // The rows are stored bottom-up with four bytes per pixel, blue first, while y counts from the
    // top: in a picture 100 rows high, y = 0 reads stored row 99.
    auto pixel = [&](int x, int y) {
        return m_samplePixels + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
    };
    // The last column and the last row have no further neighbour to mix with; reading one would
    // leave the row or the buffer.
    if (x0 + 1 >= w || y0 + 1 >= h) {
        const std::uint8_t* p = pixel(x0, y0);
        return {kByte.v[p[2]], kByte.v[p[1]], kByte.v[p[0]], 1.0};
    }
    // fmod(v, 1.0): v minus its integer part is exact, and much cheaper than the library call.
    double fx = sx - std::trunc(sx), fy = sy - std::trunc(sy);
    // A coordinate from -0.5 up to 0 still rounds to pixel 0, but its fraction is negative; -0.25
    // becomes 0.75 so that the weights stay within 0..1.
    if (fx < 0.0)
        fx += 1.0;
    if (fy < 0.0)
        fy += 1.0;
    // Every pixel's alpha is 1, so the weights are the bilinear ones as they stand.
    const double w00 = (1.0 - fx) * (1.0 - fy), w10 = fx * (1.0 - fy), w01 = (1.0 - fx) * fy, w11 = fx * fy;
    const std::uint8_t* p00 = pixel(x0, y0);
    const std::uint8_t* p10 = pixel(x0 + 1, y0);
    const std::uint8_t* p01 = pixel(x0, y0 + 1);
    const std::uint8_t* p11 = pixel(x0 + 1, y0 + 1);
    // The four weights add up to 1 apart from rounding. The sum divides the colours and is also
    // handed on as alpha.
    const double sum = w00 + w10 + w01 + w11;
    Colour c{0.0, 0.0, 0.0, sum};
    if (sum > 0.0) {
        c.r = (kByte.v[p00[2]] * w00 + kByte.v[p10[2]] * w10 + kByte.v[p01[2]] * w01 + kByte.v[p11[2]] * w11) / sum;
        c.g = (kByte.v[p00[1]] * w00 + kByte.v[p10[1]] * w10 + kByte.v[p01[1]] * w01 + kByte.v[p11[1]] * w11) / sum;
        c.b = (kByte.v[p00[0]] * w00 + kByte.v[p10[0]] * w10 + kByte.v[p01[0]] * w01 + kByte.v[p11[0]] * w11) / sum;
    }
    return c;
}

// Works out one lamp's share at point p with a halfway-vector highlight, the target standing in
// for the viewer's eye. lc is the lamp colour already multiplied by intensity. The result is what
// the lamp adds, without ambient light; the caller decides whether to add or subtract it.
CStageLights::Colour CStageLights::ShadeLight(int index, const Vec3& p, const Vec3& target, const Vec3& normal,
                                              const Vec3& position, const Colour& c, const Colour& lc) const
{
    const StageLight& light = m_lights[index];
    const V3 l = Normalise(Sub(position, p));
    // The factor of 2 makes the diffuse term reach 2 for a lamp straight along the normal and 1
    // for one at 60 degrees to it. A lamp behind the surface gives 0.
    double d = 2.0 * Dot(normal, l);
    if (d < 0.0)
        d = 0.0;
    const V3 v = Normalise(Sub(target, p));
    const V3 halfway = Normalise(Add(l, v));
    double s = Dot(normal, halfway);
    // The floor keeps the base of the power positive. A lamp behind the surface still adds no
    // highlight, because the power is multiplied by d.
    if (s < 0.01)
        s = 0.01;
    // A falloff below 1 counts as 1. Larger values tighten the highlight: a cosine of 0.9 stays
    // 0.9 at falloff 1 but drops to about 0.04 at falloff 30.
    const double e = light.falloff < 1.0 ? 1.0 : light.falloff;
    const double spread = std::pow(s, e) * d;

    Colour out;
    out.r = lc.r * light.diffuse * c.r * d;
    out.g = lc.g * light.diffuse * c.g * d;
    out.b = lc.b * light.diffuse * c.b * d;
    double sr = lc.r * light.highlight * spread, sg = lc.g * light.highlight * spread,
           sb = lc.b * light.highlight * spread;
    // A natural lamp's highlight takes on the picture's colour; for the other types it has the
    // lamp's colour alone.
    if (light.type == StageLight::natural) {
        sr *= c.r;
        sg *= c.g;
        sb *= c.b;
    }
    // Each lamp is clamped on its own before it joins the sum, so a single lamp can change a
    // channel by at most 1.
    out.r = Clamp01(out.r + sr);
    out.g = Clamp01(out.g + sg);
    out.b = Clamp01(out.b + sb);
    out.a = Clamp01(lc.a);
    return out;
}

// p holds fractions of the image, with z = 0 for the image plane. Starts from the ambient share of
// the sampled colour and goes through the lamps in slot order.
CStageLights::Colour CStageLights::ShadePixel(const Vec3& p) const
{
    const Colour c = Sample((m_sampleWidth - 1) * p.x, (m_sampleHeight - 1) * p.y);
    Colour result{c.r * m_ambient, c.g * m_ambient, c.b * m_ambient, c.a};
    for (int i = 0; i < kLightCount; ++i) {
        const StageLight& light = m_lights[i];
        // ShadeRowsInto uses the same test to build its list of lamps; the two must agree.
        if (!light.on || light.intensity == 0.0)
            continue;
        const Colour lc{light.colour[0] * light.intensity, light.colour[1] * light.intensity,
                        light.colour[2] * light.intensity, light.colour[3]};
        const Colour s = ShadeLight(i, p, {light.target[0], light.target[1], light.target[2]}, m_normal,
                                    {light.position[0], light.position[1], light.position[2]}, c, lc);
        if (light.type == StageLight::blackHole) {
            result.r -= s.r;
            result.g -= s.g;
            result.b -= s.b;
        } else {
            result.r += s.r;
            result.g += s.g;
            result.b += s.b;
        }
    }
    // The sum is clamped only here, so it may leave 0..1 on the way: 0.8 + 0.8 from two lamps less
    // 0.7 from a black hole gives 0.9, not the 0.3 that clamping after each lamp would leave.
    return {Clamp01(result.r), Clamp01(result.g), Clamp01(result.b), Clamp01(result.a)};
}

// One light alone, for its swatch: a black hole adds its light here like any other.
CStageLights::Colour CStageLights::ShadeSingle(const Vec3& p, int index) const
{
    const StageLight& light = m_lights[index];
    // A lamp that gives no light shows the flat m_outside colour instead of the sample under
    // ambient light.
    if (!light.on || light.intensity == 0.0)
        return m_outside;
    const Colour c = Sample((m_sampleWidth - 1) * p.x, (m_sampleHeight - 1) * p.y);
    const Colour lc{light.colour[0] * light.intensity, light.colour[1] * light.intensity,
                    light.colour[2] * light.intensity, light.colour[3]};
    const Colour s = ShadeLight(index, p, {light.target[0], light.target[1], light.target[2]}, m_normal,
                                {light.position[0], light.position[1], light.position[2]}, c, lc);
    return {Clamp01(c.r * m_ambient + s.r), Clamp01(c.g * m_ambient + s.g), Clamp01(c.b * m_ambient + s.b),
            Clamp01(c.a)};
}

// ---------------------------------------------------------------------------------------------
// Shading whole rows
//
// The same arithmetic as ShadePixel, operation for operation, so that every double (and so every
// byte) comes out the same: the terms that depend only on the column, the row or the light are
// worked out once, and the lamp geometry of a row runs four pixels at a time.

namespace {

// Read once at the start of each ShadeRowsInto call, so a change made during a render applies from
// the next one.
std::atomic<bool> g_rowShading{true};

// Where the bilinear sample of one axis falls for each output coordinate.
struct SampleAxis {
    std::vector<int> base;           // rounded coordinate; -1 outside the picture
    std::vector<std::uint8_t> alone; // no next pixel: the base pixel is taken alone
    std::vector<double> frac, rest;  // fraction of the unrounded coordinate, and 1 - fraction

    void Build(int outputSize, int sampleSize)
    {
        base.resize(outputSize);
        alone.resize(outputSize);
        frac.resize(outputSize);
        rest.resize(outputSize);
        for (int i = 0; i < outputSize; ++i) {
            // The expression is grouped as in ShadePixel so that it rounds alike. With both sizes
            // 100 and i = 50, s is 49.5, the base is 50 and the fraction 0.5: pixels 50 and 51 are
            // mixed equally.
            const double s = (sampleSize - 1) * (static_cast<double>(i) / outputSize);
            const double f0 = std::floor(s + 0.5);
            const bool inside = f0 >= 0.0 && f0 < sampleSize;
            // The -1 marks a coordinate for which the rows use m_outside; it must be tested before
            // it is used as an index.
            base[i] = inside ? static_cast<int>(f0) : -1;
            alone[i] = inside && base[i] + 1 >= sampleSize;
            double f = s - std::trunc(s);
            if (f < 0.0)
                f += 1.0;
            frac[i] = f;
            rest[i] = 1.0 - f;
        }
    }
};

// One switched-on light as the rows see it.
struct RowLight {
    double diffuseR, diffuseG, diffuseB;       // lamp colour × intensity × diffuse
    double highlightR, highlightG, highlightB; // lamp colour × intensity × highlight
    double exponent;
    int wholeExponent; // the exponent when it is a whole number 1..1023, otherwise 0
    bool natural, blackHole;
    double posY, posZ, posZSq;          // lamp, less the image plane (z = 0)
    double tgtY, tgtZ, tgtZSq;          // target likewise
    std::vector<double> posX, posXSq;   // per column: lamp x less the pixel's x, and its square
    std::vector<double> tgtX, tgtXSq;
};

// Scratch of one row.
struct RowScratch {
    std::vector<double> r, g, b;    // sampled colour
    std::vector<double> sr, sg, sb; // running sum
    std::vector<double> d, s;       // diffuse factor and highlight cosine of the current light
    std::vector<int> undecided;     // columns whose power the library's pow works out
    std::vector<int> br, bg, bb;    // output bytes

    // Made once for each block of rows a worker takes, so threads do not share scratch and the
    // rows of a block reuse the same memory.
    explicit RowScratch(int width)
        : r(width), g(width), b(width), sr(width), sg(width), sb(width), d(width), s(width), undecided(width),
          br(width), bg(width), bb(width)
    {
    }
};

// Adds (a black hole subtracts) one light's diffuse and highlight terms, the highlight power
// already in row.s, to the running sums.
void AddLightPlain(const RowLight& light, RowScratch& row, int begin, int end)
{
    // The range lets this loop finish the columns that the four-wide form leaves: at width 10,
    // AddLightAvx2 does 0..7 and this does 8 and 9.
    for (int x = begin; x < end; ++x) {
        const double d = row.d[x];
        const double spread = row.s[x] * d;
        double hr = light.highlightR * spread, hg = light.highlightG * spread, hb = light.highlightB * spread;
        if (light.natural) {
            hr *= row.r[x];
            hg *= row.g[x];
            hb *= row.b[x];
        }
        // The factors are multiplied in the order ShadeLight uses; another grouping could round
        // differently and change a byte.
        const double lr = Clamp01(light.diffuseR * row.r[x] * d + hr);
        const double lg = Clamp01(light.diffuseG * row.g[x] * d + hg);
        const double lb = Clamp01(light.diffuseB * row.b[x] * d + hb);
        if (light.blackHole) {
            row.sr[x] -= lr;
            row.sg[x] -= lg;
            row.sb[x] -= lb;
        } else {
            row.sr[x] += lr;
            row.sg[x] += lg;
            row.sb[x] += lb;
        }
    }
}

// The running sums clamped to 0..1, times 255, truncated.
void ToBytesPlain(RowScratch& row, int begin, int end)
{
    for (int x = begin; x < end; ++x) {
        row.br[x] = ToByte(Clamp01(row.sr[x]));
        row.bg[x] = ToByte(Clamp01(row.sg[x]));
        row.bb[x] = ToByte(Clamp01(row.sb[x]));
    }
}

// d = 2 (n · l) with d < 0 taken as 0, and s = n · h with s < 0.01 taken as 0.01, for the normal
// n = (0, 0, 1): l is the unit vector to the lamp, h the unit halfway vector between l and the
// unit vector to the target. A zero vector normalises to zero. n · v is taken as v.z: the full
// dot product differs at most in the sign of a zero, which no output byte shows.
void LampGeometryPlain(const RowLight& light, double ly, double lySq, double ty, double tySq, int begin, int end,
                       double* d, double* s)
{
    for (int x = begin; x < end; ++x) {
        // The squares are added in the order x, y, z, as Length adds them. The column and row
        // parts come in ready-made.
        const double lLen = std::sqrt(light.posXSq[x] + lySq + light.posZSq);
        double lx = 0.0, lyn = 0.0, lz = 0.0;
        if (lLen != 0.0) {
            lx = light.posX[x] / lLen;
            lyn = ly / lLen;
            lz = light.posZ / lLen;
        }
        const double vLen = std::sqrt(light.tgtXSq[x] + tySq + light.tgtZSq);
        double vx = 0.0, vy = 0.0, vz = 0.0;
        if (vLen != 0.0) {
            vx = light.tgtX[x] / vLen;
            vy = ty / vLen;
            vz = light.tgtZ / vLen;
        }
        const double hx = lx + vx, hy = lyn + vy, hz = lz + vz;
        const double hLen = std::sqrt(hx * hx + hy * hy + hz * hz);
        // Only the z parts are needed for both results, since the normal has no x or y.
        double sv = hLen != 0.0 ? hz / hLen : 0.0;
        if (sv < 0.01)
            sv = 0.01;
        double dv = 2.0 * lz;
        if (dv < 0.0)
            dv = 0.0;
        d[x] = dv;
        s[x] = sv;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// a / len, or 0 where len is 0.
__attribute__((target("avx2"))) inline __m256d DivideOrZero(__m256d a, __m256d len, __m256d zero)
{
    // The division runs in all four lanes, including those with a zero length; the blend then
    // throws away the infinity or NaN it made there.
    return _mm256_blendv_pd(_mm256_div_pd(a, len), _mm256_setzero_pd(), zero);
}

// Returns how many columns it did, a multiple of four, and LampGeometryPlain carries on from
// there. The target attribute asks for avx2 without fma, because fused multiply-adds would round
// differently from the plain loop.
__attribute__((target("avx2"))) int LampGeometryAvx2(const RowLight& light, double ly, double lySq, double ty,
                                                     double tySq, int width, double* d, double* s)
{
    const __m256d vLy = _mm256_set1_pd(ly), vLySq = _mm256_set1_pd(lySq);
    const __m256d vTy = _mm256_set1_pd(ty), vTySq = _mm256_set1_pd(tySq);
    const __m256d lz = _mm256_set1_pd(light.posZ), lzSq = _mm256_set1_pd(light.posZSq);
    const __m256d tz = _mm256_set1_pd(light.tgtZ), tzSq = _mm256_set1_pd(light.tgtZSq);
    const __m256d zeroV = _mm256_setzero_pd(), two = _mm256_set1_pd(2.0), floor = _mm256_set1_pd(0.01);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m256d lLen = _mm256_sqrt_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(light.posXSq.data() + x), vLySq), lzSq));
        const __m256d lZero = _mm256_cmp_pd(lLen, zeroV, _CMP_EQ_OQ);
        const __m256d lx = DivideOrZero(_mm256_loadu_pd(light.posX.data() + x), lLen, lZero);
        const __m256d lyn = DivideOrZero(vLy, lLen, lZero);
        const __m256d lzn = DivideOrZero(lz, lLen, lZero);
        const __m256d vLen = _mm256_sqrt_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(light.tgtXSq.data() + x), vTySq), tzSq));
        const __m256d vZero = _mm256_cmp_pd(vLen, zeroV, _CMP_EQ_OQ);
        const __m256d vx = DivideOrZero(_mm256_loadu_pd(light.tgtX.data() + x), vLen, vZero);
        const __m256d vy = DivideOrZero(vTy, vLen, vZero);
        const __m256d vz = DivideOrZero(tz, vLen, vZero);
        const __m256d hx = _mm256_add_pd(lx, vx), hy = _mm256_add_pd(lyn, vy), hz = _mm256_add_pd(lzn, vz);
        const __m256d hLen = _mm256_sqrt_pd(_mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(hx, hx), _mm256_mul_pd(hy, hy)), _mm256_mul_pd(hz, hz)));
        __m256d sv = DivideOrZero(hz, hLen, _mm256_cmp_pd(hLen, zeroV, _CMP_EQ_OQ));
        // The ordered less-than is false for NaN, so a NaN lane is left as it is, just as the
        // scalar test leaves it.
        sv = _mm256_blendv_pd(sv, floor, _mm256_cmp_pd(sv, floor, _CMP_LT_OQ));
        __m256d dv = _mm256_mul_pd(two, lzn);
        dv = _mm256_blendv_pd(dv, zeroV, _mm256_cmp_pd(dv, zeroV, _CMP_LT_OQ));
        _mm256_storeu_pd(d + x, dv);
        _mm256_storeu_pd(s + x, sv);
    }
    return x;
}

// s^n in place along a row, n a whole number from 2 to 1023, giving exactly what std::pow gives.
// The power is taken in double-double arithmetic (relative error below 2^-90) and rounded to the
// nearest double. The C library's pow (glibc) is within 0.54 units in the last place of the exact
// power, so where the exact power lies within 0.4 units of a double that is not a power of two,
// pow returns that very double. Everywhere else (about one value in five) and for powers below
// 2^-700, where pow takes its scaled path, pow itself is called.
__attribute__((target("avx2,fma"))) void WholePowerRowAvx2(double* s, int width, int n, int* undecided)
{
    // The position of the highest set bit, 4 for n = 30 (binary 11110). The bit count is undefined
    // for 0, which the caller's test for an exponent above 1 rules out.
    const int top = 31 - __builtin_clz(static_cast<unsigned>(n));
    const double exponent = n;
    const __m256d smallest = _mm256_set1_pd(0x1p-700), margin = _mm256_set1_pd(0.4);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256i fraction = _mm256_set1_epi64x(0x000fffffffffffff);
    const __m256i one = _mm256_set1_epi64x(1), zeroI = _mm256_setzero_si256();
    int x = 0, count = 0;
    for (; x + 4 <= width; x += 4) {
        const __m256d base = _mm256_loadu_pd(s + x);
        // The running power is the sum hi + lo, where lo holds what rounding took from hi. It
        // starts at the first power, which accounts for the highest bit of n.
        __m256d hi = base, lo = _mm256_setzero_pd();
        // Squares for each remaining bit and multiplies by the base where the bit is set. For n =
        // 30 the power goes 1, 2, 3, 6, 7, 14, 15, 30.
        for (int bit = top - 1; bit >= 0; --bit) {
            __m256d p = _mm256_mul_pd(hi, hi);
            // The fused multiply-subtract yields the exact rounding error of hi * hi; the cross
            // term 2 * hi * lo joins it, and the tiny lo * lo is dropped.
            __m256d e = _mm256_add_pd(_mm256_fmsub_pd(hi, hi, p), _mm256_mul_pd(_mm256_add_pd(hi, hi), lo));
            // Renormalises the pair: hi takes the rounded sum and lo what that sum lost. This
            // relies on e being much smaller than p.
            hi = _mm256_add_pd(p, e);
            lo = _mm256_sub_pd(e, _mm256_sub_pd(hi, p));
            if (n >> bit & 1) {
                p = _mm256_mul_pd(hi, base);
                e = _mm256_add_pd(_mm256_fmsub_pd(hi, base, p), _mm256_mul_pd(lo, base));
                hi = _mm256_add_pd(p, e);
                lo = _mm256_sub_pd(e, _mm256_sub_pd(hi, p));
            }
        }
        const __m256i bits = _mm256_castpd_si256(hi);
        // Taking one from the bit pattern of a positive double gives the next smaller double, so
        // the difference is one unit in the last place. At a power of two the gap below is half
        // the gap above, which is why those lanes are left to pow.
        const __m256d spacing = _mm256_sub_pd(hi, _mm256_castsi256_pd(_mm256_sub_epi64(bits, one)));
        const __m256d near = _mm256_cmp_pd(_mm256_and_pd(lo, magnitude), _mm256_mul_pd(margin, spacing), _CMP_LE_OQ);
        const __m256d large = _mm256_cmp_pd(hi, smallest, _CMP_GE_OQ);
        const __m256d powerOfTwo =
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(bits, fraction), zeroI));
        // A lane is settled only if it passes all three tests; a failed one costs a call to pow
        // but does not alter the result.
        const __m256d decided = _mm256_andnot_pd(powerOfTwo, _mm256_and_pd(near, large));
        // The undecided lanes keep their base and are listed (without branching) for pow.
        _mm256_maskstore_pd(s + x, _mm256_castpd_si256(decided), hi);
        const int mask = _mm256_movemask_pd(decided);
        for (int i = 0; i < 4; ++i) {
            // The entry is written each time and the counter moves on only for an undecided lane.
            // The counter cannot run ahead of the column number, so a list of width entries is
            // enough.
            undecided[count] = x + i;
            count += (mask >> i & 1) ^ 1;
        }
    }
    // The last columns, fewer than four, still hold their base and go to pow as well.
    for (; x < width; ++x)
        undecided[count++] = x;
    for (int i = 0; i < count; ++i)
        s[undecided[i]] = std::pow(s[undecided[i]], exponent);
}

// Clamp01 four at a time (NaN passes through, as in the scalar form).
__attribute__((target("avx2"))) inline __m256d Clamp01Avx2(__m256d v)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d high = _mm256_blendv_pd(v, one, _mm256_cmp_pd(v, one, _CMP_GT_OQ));
    return _mm256_blendv_pd(high, zero, _mm256_cmp_pd(v, zero, _CMP_LT_OQ));
}

// One colour channel of AddLightPlain for four pixels, where c is the sampled picture colour. The
// products are grouped as in the plain loop.
__attribute__((target("avx2"))) inline __m256d LightTermAvx2(__m256d diffuse, __m256d highlight, __m256d c,
                                                            __m256d d, __m256d spread, bool natural)
{
    __m256d h = _mm256_mul_pd(highlight, spread);
    if (natural)
        h = _mm256_mul_pd(h, c);
    return Clamp01Avx2(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(diffuse, c), d), h));
}

__attribute__((target("avx2"))) int AddLightAvx2(const RowLight& light, RowScratch& row, int width)
{
    const __m256d dR = _mm256_set1_pd(light.diffuseR), dG = _mm256_set1_pd(light.diffuseG),
                  dB = _mm256_set1_pd(light.diffuseB);
    const __m256d hR = _mm256_set1_pd(light.highlightR), hG = _mm256_set1_pd(light.highlightG),
                  hB = _mm256_set1_pd(light.highlightB);
    const bool natural = light.natural, subtract = light.blackHole;
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m256d d = _mm256_loadu_pd(row.d.data() + x);
        const __m256d spread = _mm256_mul_pd(_mm256_loadu_pd(row.s.data() + x), d);
        const __m256d lr = LightTermAvx2(dR, hR, _mm256_loadu_pd(row.r.data() + x), d, spread, natural);
        const __m256d lg = LightTermAvx2(dG, hG, _mm256_loadu_pd(row.g.data() + x), d, spread, natural);
        const __m256d lb = LightTermAvx2(dB, hB, _mm256_loadu_pd(row.b.data() + x), d, spread, natural);
        // Pointers to the three sums let one loop update the channels in place.
        double* sums[3] = {row.sr.data() + x, row.sg.data() + x, row.sb.data() + x};
        const __m256d terms[3] = {lr, lg, lb};
        for (int c = 0; c < 3; ++c) {
            const __m256d sum = _mm256_loadu_pd(sums[c]);
            _mm256_storeu_pd(sums[c], subtract ? _mm256_sub_pd(sum, terms[c]) : _mm256_add_pd(sum, terms[c]));
        }
    }
    return x;
}

__attribute__((target("avx2"))) int ToBytesAvx2(RowScratch& row, int width)
{
    const __m256d scale = _mm256_set1_pd(255.0);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const double* sums[3] = {row.sr.data() + x, row.sg.data() + x, row.sb.data() + x};
        int* bytes[3] = {row.br.data() + x, row.bg.data() + x, row.bb.data() + x};
        // The conversion cuts toward zero like the cast in ToByte; the rounding variant would turn
        // 0.5 into 128 instead of 127.
        for (int c = 0; c < 3; ++c)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes[c]),
                             _mm256_cvttpd_epi32(_mm256_mul_pd(Clamp01Avx2(_mm256_loadu_pd(sums[c])), scale)));
    }
    return x;
}
#endif

} // namespace

// Chooses between the row path and the per-pixel path for full renders. Single-lamp previews go
// pixel by pixel either way.
void CStageLights::SetRowShadingEnabled(bool enabled) { g_rowShading.store(enabled); }

namespace {

// What hears the rows lit so far on this thread (RenderFullResolution's afterRuns), or null.
thread_local const std::function<void(int)>* t_afterRuns = nullptr;

// The rows [0, height) spread over the workers; with a listener on this thread, in runs of 256
// rows, the listener told the rows done after each run.
void ShadeRuns(int height, const std::function<void(int, int)>& rows)
{
    // The listener is thread-local, so it has to be picked up here on the calling thread; a worker
    // would see its own null pointer.
    const std::function<void(int)>* after = t_afterRuns;
    if (!after || !*after) {
        CWorkerPool::Instance().ParallelFor(height, kMinRowsPerChunk, rows);
        return;
    }
    constexpr int kRun = 256;
    // For 600 rows the runs end at 256, 512 and 600, and those are the numbers the listener hears.
    // It is called between runs, on the thread that started the render.
    for (int r0 = 0; r0 < height; r0 += kRun) {
        const int r1 = std::min(height, r0 + kRun);
        CWorkerPool::Instance().ParallelFor(r1 - r0, kMinRowsPerChunk, [&](int a, int b) { rows(r0 + a, r0 + b); });
        (*after)(r1);
    }
}

// Sets the listener of this thread for its lifetime.
class AfterRuns {
public:
    // Only the address is kept, so the function must outlive this object. The earlier listener is
    // remembered, which lets one render run inside another's callback.
    explicit AfterRuns(const std::function<void(int)>& after) : m_previous(t_afterRuns) { t_afterRuns = &after; }
    ~AfterRuns() { t_afterRuns = m_previous; }
    AfterRuns(const AfterRuns&) = delete;
    AfterRuns& operator=(const AfterRuns&) = delete;

private:
    const std::function<void(int)>* m_previous;
};

} // namespace

// Returns false before writing anything when the row path cannot be used, and the caller then
// shades pixel by pixel. It takes the sample as an argument and leaves the sample members alone.
bool CStageLights::ShadeRowsInto(const std::uint8_t* sample, int width, int height, const OutputLayout& out)
{
    // The comparison is exact because the lamp geometry has the normal (0, 0, 1) built into its
    // formulas; any other normal needs ShadeLight.
    if (!g_rowShading.load() || m_normal.x != 0.0 || m_normal.y != 0.0 || m_normal.z != 1.0)
        return false;
#if defined(__x86_64__) || defined(__i386__)
    const bool vector = simd::Avx2();
    // Checked apart from plain AVX2 because the power routine also needs fused multiply-add.
    const bool powerVector = simd::Avx2Fma();
#else
    [[maybe_unused]] const bool vector = false;
#endif

    SampleAxis columns, rows;
    // Sample and output have the same size here, yet each axis still shrinks by (size - 1) / size,
    // as it does in ShadePixel.
    columns.Build(width, width);
    rows.Build(height, height);
    std::vector<double> px(width);
    for (int x = 0; x < width; ++x)
        px[x] = static_cast<double>(x) / width;

    std::vector<RowLight> lights;
    for (int i = 0; i < kLightCount; ++i) {
        const StageLight& light = m_lights[i];
        if (!light.on || light.intensity == 0.0)
            continue;
        // The reference is good only until the next emplace_back, which may move the lamps; it is
        // not used beyond this pass of the loop.
        RowLight& l = lights.emplace_back();
        const double lr = light.colour[0] * light.intensity, lg = light.colour[1] * light.intensity,
                     lb = light.colour[2] * light.intensity;
        l.diffuseR = lr * light.diffuse;
        l.diffuseG = lg * light.diffuse;
        l.diffuseB = lb * light.diffuse;
        l.highlightR = lr * light.highlight;
        l.highlightG = lg * light.highlight;
        l.highlightB = lb * light.highlight;
        l.exponent = light.falloff < 1.0 ? 1.0 : light.falloff;
        // A falloff of 30 is stored as 30 and can take the fast power. 12.5 is stored as 0 and
        // goes through pow for each column.
        l.wholeExponent = l.exponent >= 1.0 && l.exponent <= 1023.0 && l.exponent == std::trunc(l.exponent)
                              ? static_cast<int>(l.exponent)
                              : 0;
        l.natural = light.type == StageLight::natural;
        l.blackHole = light.type == StageLight::blackHole;
        l.posY = light.position[1];
        l.posZ = light.position[2] - 0.0;
        l.posZSq = l.posZ * l.posZ;
        l.tgtY = light.target[1];
        l.tgtZ = light.target[2] - 0.0;
        l.tgtZSq = l.tgtZ * l.tgtZ;
        l.posX.resize(width);
        l.posXSq.resize(width);
        l.tgtX.resize(width);
        l.tgtXSq.resize(width);
        // The horizontal distances are the same for each row, so they are worked out once per
        // lamp; the rows add only their vertical part.
        for (int x = 0; x < width; ++x) {
            l.posX[x] = light.position[0] - px[x];
            l.posXSq[x] = l.posX[x] * l.posX[x];
            l.tgtX[x] = light.target[0] - px[x];
            l.tgtXSq[x] = l.tgtX[x] * l.tgtX[x];
        }
    }

    const double ambient = m_ambient;
    const Colour outside = m_outside;
    const std::size_t step = static_cast<std::size_t>(out.bytesPerPixel);
    // Green sits at byte 1 in either order, so red and blue simply trade places 0 and 2.
    const int red = out.redFirst ? 0 : 2, blue = 2 - red;
    // Runs on several workers at once. What it captures is only read, its scratch is local, and
    // each call writes just its own output rows.
    auto shadeRows = [&](int begin, int end) {
        RowScratch row(width);
        for (int y = begin; y < end; ++y) {
            // The sampled colour, as Sample gives it.
            const int y0 = rows.base[y];
            const bool rowAlone = rows.alone[y];
            const double fy = rows.frac[y], ry = rows.rest[y];
            // Points at the stored row for y0, counted from the top of the picture, or is null
            // when the row falls outside it.
            const std::uint8_t* top =
                y0 >= 0 ? sample + static_cast<std::size_t>(height - 1 - y0) * width * 4 : nullptr;
            // The next row down the picture lies one row earlier in memory: with height 100 and y0
            // = 0, top is stored row 99 and this is row 98.
            const std::uint8_t* below =
                y0 >= 0 && !rowAlone ? sample + static_cast<std::size_t>(height - 2 - y0) * width * 4 : nullptr;
            for (int x = 0; x < width; ++x) {
                const int x0 = columns.base[x];
                if (!top || x0 < 0) {
                    row.r[x] = outside.r;
                    row.g[x] = outside.g;
                    row.b[x] = outside.b;
                    continue;
                }
                const std::uint8_t* p00 = top + static_cast<std::size_t>(x0) * 4;
                // The same rule as in Sample: at the last row or column the base pixel counts
                // alone. It also keeps the null below from being read.
                if (rowAlone || columns.alone[x]) {
                    row.r[x] = kByte.v[p00[2]];
                    row.g[x] = kByte.v[p00[1]];
                    row.b[x] = kByte.v[p00[0]];
                    continue;
                }
                const std::uint8_t* p10 = p00 + 4;
                const std::uint8_t* p01 = below + static_cast<std::size_t>(x0) * 4;
                const std::uint8_t* p11 = p01 + 4;
                const double fx = columns.frac[x], rx = columns.rest[x];
                const double w00 = rx * ry, w10 = fx * ry, w01 = rx * fy, w11 = fx * fy;
                // Added in the same order as in Sample, so that the quotients round alike.
                const double sum = w00 + w10 + w01 + w11;
                if (sum > 0.0) {
                    row.r[x] = (kByte.v[p00[2]] * w00 + kByte.v[p10[2]] * w10 + kByte.v[p01[2]] * w01 +
                                kByte.v[p11[2]] * w11) /
                               sum;
                    row.g[x] = (kByte.v[p00[1]] * w00 + kByte.v[p10[1]] * w10 + kByte.v[p01[1]] * w01 +
                                kByte.v[p11[1]] * w11) /
                               sum;
                    row.b[x] = (kByte.v[p00[0]] * w00 + kByte.v[p10[0]] * w10 + kByte.v[p01[0]] * w01 +
                                kByte.v[p11[0]] * w11) /
                               sum;
                } else {
                    row.r[x] = row.g[x] = row.b[x] = 0.0;
                }
            }
            for (int x = 0; x < width; ++x) {
                row.sr[x] = row.r[x] * ambient;
                row.sg[x] = row.g[x] * ambient;
                row.sb[x] = row.b[x] * ambient;
            }

            const double py = static_cast<double>(y) / height;
            // The lamps stay in slot order, because the rounding of a floating-point sum depends
            // on the order of its terms.
            for (const RowLight& light : lights) {
                const double ly = light.posY - py, ty = light.tgtY - py;
                int done = 0;
#if defined(__x86_64__) || defined(__i386__)
                if (vector)
                    done = LampGeometryAvx2(light, ly, ly * ly, ty, ty * ty, width, row.d.data(), row.s.data());
#endif
                LampGeometryPlain(light, ly, ly * ly, ty, ty * ty, done, width, row.d.data(), row.s.data());
                // The highlight cosine raised to the falloff.
                const double e = light.exponent;
#if defined(__x86_64__) || defined(__i386__)
                // Exponent 1, fractional exponents and processors without fused multiply-add go to
                // the pow loop. The else binds to the loop beyond the #endif; on other processors
                // that loop stands alone and serves each lamp.
                if (light.wholeExponent > 1 && powerVector)
                    WholePowerRowAvx2(row.s.data(), width, light.wholeExponent, row.undecided.data());
                else
#endif
                    for (int x = 0; x < width; ++x)
                        row.s[x] = std::pow(row.s[x], e);
                int added = 0;
#if defined(__x86_64__) || defined(__i386__)
                if (vector)
                    added = AddLightAvx2(light, row, width);
#endif
                AddLightPlain(light, row, added, width);
            }

            int converted = 0;
#if defined(__x86_64__) || defined(__i386__)
            if (vector)
                converted = ToBytesAvx2(row, width);
#endif
            ToBytesPlain(row, converted, width);
            // Turns the row counted from the top into its place in memory: for a bottom-up picture
            // 100 rows high, y = 0 is written to row 99. Rows are taken to follow one another
            // without padding.
            const int memRow = out.bottomUp ? height - 1 - y : y;
            std::uint8_t* dst = out.pixels + static_cast<std::size_t>(memRow) * width * step;
            for (int x = 0; x < width; ++x, dst += step) {
                // Three bytes are written per pixel; in a four-byte layout the fourth keeps what
                // it held.
                dst[red] = static_cast<std::uint8_t>(row.br[x]);
                dst[1] = static_cast<std::uint8_t>(row.bg[x]);
                dst[blue] = static_cast<std::uint8_t>(row.bb[x]);
            }
        }
    };
    ShadeRuns(height, shadeRows);
    return true;
}

void CStageLights::ShadeInto(const std::uint8_t* sample, int width, int height, const OutputLayout& out,
                             int singleLight)
{
    // A negative singleLight stands for all lamps together, the only case the row path handles.
    if (singleLight < 0 && ShadeRowsInto(sample, width, height, out))
        return;
    // The per-pixel path reads the sample from members, so only one such render may run on an
    // object at a time.
    SetSample(sample, width, height);
    std::uint8_t* pixels = out.pixels;
    const std::size_t step = static_cast<std::size_t>(out.bytesPerPixel);
    const int red = out.redFirst ? 0 : 2, blue = 2 - red;
    // Each row is shaded the same way whichever thread takes it: the result does not depend on
    // the number of threads.
    auto rows = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const double py = static_cast<double>(y) / height;
            const int memRow = out.bottomUp ? height - 1 - y : y;
            std::uint8_t* d = pixels + static_cast<std::size_t>(memRow) * width * step;
            for (int x = 0; x < width; ++x, d += step) {
                const Vec3 p{static_cast<double>(x) / width, py, 0.0};
                const Colour c = singleLight >= 0 ? ShadeSingle(p, singleLight) : ShadePixel(p);
                d[red] = ToByte(c.r);
                d[1] = ToByte(c.g);
                d[blue] = ToByte(c.b);
            }
        }
    };
    // An exception from a worker or from the listener must not leave the members pointing at
    // pixels the caller is about to free.
    try {
        ShadeRuns(height, rows);
    } catch (...) {
        ClearSample();
        throw;
    }
    ClearSample();
}

// Lights the stored unlit copy, not what pixels holds, so repeated calls with changed lamps do not
// build up. The output has three bytes per pixel, blue first, bottom row first.
void CStageLights::Render(std::uint8_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    // The current pixels become the unlit copy only when there is none or the size differs. A new
    // picture of the same size has to be announced with SetUnlit, or the old one is lit again.
    if (!m_unlit.IsValid() || m_unlit.GetWidth() != width || m_unlit.GetHeight() != height)
        SetUnlit(pixels, width, height);
    if (m_unlit.IsValid())
        ShadeInto(m_unlit.GetBits(), width, height, {pixels, 3, true, false});
}

// Works on a four-byte picture through a temporary copy and leaves m_unlit alone, so the handles
// keep their scale. As nothing is kept, a second call on the same buffer lights the already lit
// picture.
void CStageLights::RenderFullResolution(std::uint8_t* pixels, int width, int height,
                                        const std::function<void(int rows)>& afterRuns)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    CDib32 unlit;
    unlit.SetFrom32Bit(pixels, width, height);
    // Must stay alive across ShadeInto, which looks up the listener while it runs.
    const AfterRuns reporting(afterRuns);
    ShadeInto(unlit.GetBits(), width, height, {pixels, 4, true, false});
}

void CStageLights::RenderTopDown(std::uint8_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    CDib32 unlit;
    // The shader reads bottom-up, four-byte pixels, so the top-down picture is converted first;
    // the output layout then puts the result back top-down with red first.
    unlit.SetFromRgbTopDown(pixels, width, height);
    ShadeInto(unlit.GetBits(), width, height, {pixels, 3, false, true});
}

void CStageLights::RenderLightPreview(std::uint8_t* pixels, int width, int height, int index, int grey)
{
    if (!pixels || width <= 0 || height <= 0 || index < 0 || index >= kLightCount)
        return;
    CDib32 surface;
    surface.Create(width, height);
    // One value fills all the bytes, which gives an even grey; clamping keeps a grey of 300 at 255
    // instead of letting it wrap to 44.
    std::memset(surface.GetBits(), std::clamp(grey, 0, 255), static_cast<std::size_t>(width) * height * 4);
    ShadeInto(surface.GetBits(), width, height, {pixels, 3, false, true}, index);
}

// ---------------------------------------------------------------------------------------------
// The unlit image

void CStageLights::RestoreUnlit(std::uint8_t* pixels, int width, int height) const
{
    // Without a copy of exactly this size the pixels stay as they are.
    if (!pixels || !m_unlit.IsValid() || width != m_unlit.GetWidth() || height != m_unlit.GetHeight())
        return;
    m_unlit.CopyTo24Bit(pixels, width, height);
}

// Trades the two pictures without a third buffer, and a second call undoes the first. Until then
// m_unlit holds the other picture, and a Render in between would light that one.
void CStageLights::SwapUnlit(std::uint8_t* pixels, int width, int height)
{
    if (!pixels || !m_unlit.IsValid() || width != m_unlit.GetWidth() || height != m_unlit.GetHeight())
        return;
    std::uint8_t* u = m_unlit.GetBits();
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // The stored picture has four bytes per pixel and the caller's has three, hence the unequal
    // steps; the fourth stored byte is not touched.
    for (std::size_t i = 0; i < n; ++i, pixels += 3, u += 4) {
        std::swap(pixels[0], u[0]);
        std::swap(pixels[1], u[1]);
        std::swap(pixels[2], u[2]);
    }
}

// Besides being the source for Render, the copy gives the width and height by which the handle
// functions turn image fractions into pixels. Bad arguments leave the earlier copy in place.
void CStageLights::SetUnlit(const std::uint8_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    m_unlit.SetFrom24Bit(pixels, width, height);
}

// ---------------------------------------------------------------------------------------------
// The lights record

void CStageLights::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_ambient;
        for (int i = 0; i < kLightCount; ++i) {
            const StageLight& l = m_lights[i];
            // The field order and the 32-bit width of the integers are the file format; the
            // reading half below must follow them step by step.
            ar << static_cast<std::int32_t>(l.on) << l.diffuse << l.highlight << l.falloff
               << static_cast<std::int32_t>(l.type) << l.intensity;
            for (double v : l.colour)
                ar << v;
            for (double v : l.target)
                ar << v;
            for (double v : l.position)
                ar << v;
            for (double v : l.second)
                ar << v;
        }
        ar << static_cast<std::int32_t>(0);
        return;
    }

    // Everything is read into locals first, so a record that breaks off or proves invalid leaves
    // the present lamps and ambient level untouched.
    double ambient = 0.0;
    StageLight read[kLightCount];
    bool valid = true;
    // A bad number is only noted, and reading goes on; the decision to refuse the record falls
    // once it has been read to its end.
    auto number = [&](double& v) {
        ar >> v;
        valid = valid && std::isfinite(v);
    };
    number(ambient);
    for (StageLight& l : read) {
        std::int32_t on = 0, type = 0;
        ar >> on;
        number(l.diffuse);
        number(l.highlight);
        number(l.falloff);
        ar >> type;
        number(l.intensity);
        for (double& v : l.colour)
            number(v);
        for (double& v : l.target)
            number(v);
        for (double& v : l.position)
            number(v);
        for (double& v : l.second)
            number(v);
        valid = valid && (on == 0 || on == 1) && type >= StageLight::studio && type <= StageLight::blackHole;
        l.on = on;
        l.type = type;
    }
    // Takes the closing integer out of the archive so that the next record starts at the right
    // place; its value is not checked.
    std::int32_t trailer = 0;
    ar >> trailer;
    if (!valid)
        throw CArchiveException(CArchiveException::badValue, "invalid stage lights record");

    // Levels the lights bar sets within fixed ranges are kept in them.
    m_ambient = Clamp01(ambient);
    for (int i = 0; i < kLightCount; ++i) {
        for (double& c : read[i].colour)
            c = Clamp01(c);
        // DrawGizmos divides the falloff by the same 150 to get a share of 0..1 for the cone's
        // width.
        read[i].falloff = std::clamp(read[i].falloff, 0.0, 150.0);
        read[i].intensity = Clamp01(read[i].intensity);
        read[i].diffuse = Clamp01(read[i].diffuse);
        read[i].highlight = Clamp01(read[i].highlight);
        for (double* point : {read[i].position, read[i].second, read[i].target})
            for (int k = 0; k < 3; ++k)
                point[k] = std::clamp(point[k], -kMaxLightCoordinate, kMaxLightCoordinate);
        m_lights[i] = read[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Handles

// Where the line from the mirrored target through q meets the image plane, in image pixels.
CStageLights::PointD CStageLights::Project(const Vec3& mt, const Vec3& q) const
{
    const double w = m_unlit.GetWidth(), h = m_unlit.GetHeight();
    // TargetPoint passes the same point twice, which makes this direction zero; the code then
    // falls through to the plain return and gives the target's own x and y.
    const V3 d = Normalise(Sub(q, mt));
    if (d.z != 0.0) {
        // Solves mt.z + t * d.z = 0. With a target at x 0.4 and height 0.25 and a lamp at x 0.7
        // and height 1, the plane is met a fifth of the way along, at 0.4 + 0.2 * 0.3 = 0.46,
        // which is pixel 46 in an image 100 wide.
        const double t = -mt.z / d.z;
        return {(mt.x + t * d.x) * w, (mt.y + t * d.y) * h};
    }
    return {q.x * w, q.y * h};
}

// The light's x and y that put its highlight at image point (u, v), its height kept.
void CStageLights::Unproject(const Vec3& mt, Vec3& position, double u, double v) const
{
    // Both sizes are divisors below, so callers make sure the unlit image is valid first.
    const double w = m_unlit.GetWidth(), h = m_unlit.GetHeight();
    if (mt.z != 0.0) {
        // Undoes Project by extending the line from the mirrored target to the lamp's height. For
        // mirrored height -0.25 and lamp height 1, k is -5, and the point 0.46 with target 0.4
        // leads back to 0.4 - 5 * (0.4 - 0.46) = 0.7.
        const double k = (position.z - mt.z) / mt.z;
        if (k != 0.0) {
            position.x = mt.x + k * (mt.x - u / w);
            position.y = mt.y + k * (mt.y - v / h);
            return;
        }
    }
    // With the mirrored target in the image plane, or the lamp at its height, no line can be
    // solved, and the lamp is put straight over the point.
    position.x = u / w;
    position.y = v / h;
}

// Mirroring the target in the image plane turns the reflected path from lamp to target into a
// straight line. Where it crosses the plane, the halfway vector matches the normal and the
// highlight peaks.
CStageLights::PointD CStageLights::HighlightPoint(const StageLight& light) const
{
    const Vec3 mt{light.target[0], light.target[1], -light.target[2]};
    return Project(mt, {light.position[0], light.position[1], light.position[2]});
}

CStageLights::PointD CStageLights::TargetPoint(const StageLight& light) const
{
    const Vec3 mt{light.target[0], light.target[1], -light.target[2]};
    return Project(mt, mt);
}

// The rectangle is in view coordinates as of the last DrawGizmos, so it lags behind a lamp, zoom
// or origin changed since then.
CRect CStageLights::GetHighlightHandle(int index) const
{
    return index >= 0 && index < kLightCount ? m_highlightHandles[index] : CRect();
}

CRect CStageLights::GetTargetHandle(int index) const
{
    return index >= 0 && index < kLightCount ? m_targetHandles[index] : CRect();
}

// Gives rounded image pixels, before zoom and origin are applied.
bool CStageLights::GetLightHandlePositions(int index, CPoint& highlight, CPoint& target) const
{
    const StageLight* light = GetLight(index);
    if (!light)
        return false;
    const PointD hp = HighlightPoint(*light), tp = TargetPoint(*light);
    highlight = CPoint(RoundHalfUp(hp.x), RoundHalfUp(hp.y));
    target = CPoint(RoundHalfUp(tp.x), RoundHalfUp(tp.y));
    return true;
}

namespace {
// The zoom applies to the image coordinate only; the origin is already in view pixels. Saturation
// keeps a far-off lamp at a high zoom within the int range.
CPoint ToView(CPoint p, int ox, int oy, double zoom)
{
    return {SaturatingTrunc(p.x * zoom + ox), SaturatingTrunc(p.y * zoom + oy)};
}
} // namespace

CPoint CStageLights::GetSelectedLightScreenPos(int ox, int oy, double zoom) const
{
    CPoint highlight, target;
    if (!GetLightHandlePositions(m_selected, highlight, target))
        return {0, 0};
    return ToView(highlight, ox, oy, zoom);
}

// Also refreshes the rectangles that HitTestGizmo relies on, so it has to run after lamps, zoom or
// origin change and before the next click is tested.
void CStageLights::DrawGizmos(CDC& dc, int ox, int oy, double zoom)
{
    CSavedDC saved(dc);
    dc.SetBkMode(TRANSPARENT);
    const int imageWidth = m_unlit.GetWidth();
    for (int i = 0; i < kLightCount; ++i) {
        // Emptied for switched-off lamps too, so no stale handle of a removed lamp can be fetched
        // or hit.
        m_highlightHandles[i].SetRectEmpty();
        m_targetHandles[i].SetRectEmpty();
        const StageLight& light = m_lights[i];
        if (!light.on)
            continue;
        CPoint highlight, target;
        GetLightHandlePositions(i, highlight, target);
        const CPoint hp = ToView(highlight, ox, oy, zoom), tp = ToView(target, ox, oy, zoom);
        CRect hr(hp.x, hp.y, hp.x, hp.y), tr(tp.x, tp.y, tp.x, tp.y);
        // The handles have a fixed size in view pixels, 20 across for the highlight and 10 for the
        // target, whatever the zoom.
        hr.InflateRect(10, 10);
        tr.InflateRect(5, 5);
        m_highlightHandles[i] = hr;
        m_targetHandles[i] = tr;
        const bool selected = i == m_selected;

        // The dotted line from the highlight to the target, and the cone around it whose
        // width narrows as the falloff grows.
        dc.SelectPen(PS_DOT, 1, RGB(selected ? 255 : 128, 0, 0));
        dc.MoveTo(hp.x, hp.y);
        dc.LineTo(tp.x, tp.y);
        const double a = std::atan2(double(tp.y - hp.y), double(tp.x - hp.x)) + kQuarterTurn;
        const double f = light.falloff / 150.0;
        // Half the cone's width, from a fifteenth of the image width at falloff 0 down to a
        // thirtieth at 150. For an image 600 wide at zoom 1 and falloff 30 it is 0.8 * 40 + 0.2 *
        // 20 = 36.
        const int half = SaturatingTrunc((1.0 - f) * zoom * (imageWidth / 15) + f * zoom * (imageWidth / 30));
        const CPoint side1(SaturatingTrunc(hp.x + half * std::cos(a)), SaturatingTrunc(hp.y + half * std::sin(a)));
        const CPoint side2(SaturatingTrunc(hp.x - half * std::cos(a)), SaturatingTrunc(hp.y - half * std::sin(a)));
        dc.MoveTo(hp.x, hp.y);
        dc.LineTo(side1.x, side1.y);
        dc.MoveTo(hp.x, hp.y);
        dc.LineTo(side2.x, side2.y);
        dc.MoveTo(tp.x, tp.y);
        dc.LineTo(side1.x, side1.y);
        dc.MoveTo(tp.x, tp.y);
        dc.LineTo(side2.x, side2.y);

        // The highlight handle with the lamp's colour inside.
        dc.SelectPen(PS_SOLID, 1, kBlack);
        if (selected)
            dc.SelectSolidBrush(kWhite);
        else
            dc.SelectHollowBrush();
        dc.Ellipse(hr.left, hr.top, hr.right, hr.bottom);
        CRect inner = hr;
        inner.DeflateRect(2, 2);
        dc.SelectSolidBrush(RGB(ToByte(Clamp01(light.colour[0])), ToByte(Clamp01(light.colour[1])),
                                ToByte(Clamp01(light.colour[2]))));
        dc.Ellipse(inner.left, inner.top, inner.right, inner.bottom);
        // A cross over the swatch marks a lamp whose light ShadePixel subtracts.
        if (light.type == StageLight::blackHole) {
            dc.MoveTo(inner.left, inner.top);
            dc.LineTo(inner.right, inner.bottom);
            dc.MoveTo(inner.right, inner.top);
            dc.LineTo(inner.left, inner.bottom);
        }

        // The target handle.
        if (selected)
            dc.SelectSolidBrush(kWhite);
        else
            dc.SelectHollowBrush();
        dc.Ellipse(tr.left, tr.top, tr.right, tr.bottom);
    }
}

// Begins a drag. Takes view coordinates and returns the lamp's ordinal among those switched on,
// while m_selected gets its slot: with slots 0 and 3 on, a hit on the second returns 1 and selects
// 3. A miss returns -1 and clears the selection. Where handles of two lamps overlap, the lower
// slot wins.
int CStageLights::HitTestGizmo(int x, int y)
{
    m_dragMode = 0;
    m_selected = -1;
    m_moved = 0;
    const CPoint point(x, y);
    int ordinal = 0;
    for (int i = 0; i < kLightCount; ++i) {
        if (!m_lights[i].on)
            continue;
        // The target is tested first because its rectangle is the smaller one; under an
        // overlapping highlight handle it could not be grabbed otherwise.
        if (m_targetHandles[i].PtInRect(point))
            m_dragMode = 2;
        else if (m_highlightHandles[i].PtInRect(point))
            m_dragMode = 1;
        if (m_dragMode) {
            m_selected = i;
            return ordinal;
        }
        ++ordinal;
    }
    return -1;
}

// x and y are image pixels for the highlight, not for the lamp itself. The target and the lamp's
// height stay, and the lamp is moved so that its highlight lands on the point.
void CStageLights::MoveLightTo(int index, int x, int y)
{
    StageLight* light = GetLight(index);
    if (!light || !m_unlit.IsValid())
        return;
    const Vec3 mt{light->target[0], light->target[1], -light->target[2]};
    Vec3 position{light->position[0], light->position[1], light->position[2]};
    Unproject(mt, position, x, y);
    light->position[0] = position.x;
    light->position[1] = position.y;
}

// Takes image pixels, unlike HitTestGizmo, which takes view coordinates. It does nothing unless
// that call has chosen a lamp and a drag mode.
void CStageLights::DragGizmo(int x, int y)
{
    StageLight* light = GetLight(m_selected);
    if (!light || !m_unlit.IsValid() || (m_dragMode != 1 && m_dragMode != 2))
        return;
    // The old handle positions must be read before the target is changed below, since both are
    // worked out from it.
    CPoint highlight, target;
    GetLightHandlePositions(m_selected, highlight, target);
    const double w = m_unlit.GetWidth(), h = m_unlit.GetHeight();
    double u = x, v = y;
    if (m_dragMode == 1) {
        // The target moves with the mouse, keeping its offset from the highlight.
        light->target[0] = (x + target.x - highlight.x) / w;
        light->target[1] = (y + target.y - highlight.y) / h;
    } else {
        // The target follows the mouse while the highlight stays where it is.
        light->target[0] = x / w;
        light->target[1] = y / h;
        // The lamp is solved for the old highlight pixel, so moving the target changes the lamp's
        // position but not where its highlight shows.
        u = highlight.x;
        v = highlight.y;
    }
    // Built from the target just changed; the earlier one would put the highlight in the wrong
    // place.
    const Vec3 mt{light->target[0], light->target[1], -light->target[2]};
    Vec3 position{light->position[0], light->position[1], light->position[2]};
    Unproject(mt, position, u, v);
    light->position[0] = position.x;
    light->position[1] = position.y;
    // Tells a real drag from a plain click; HitTestGizmo clears it at the start of each one.
    m_moved = 1;
}
