/*
 * Makes test pictures, writes them as PNG, compares them and measures peak memory. Pixel buffers
 * are handled as tightly packed rows, bottom row first and, for colour, in BGRA order; the PNG
 * writers turn them into top-down RGBA. A failed comparison uses those writers to leave both
 * pictures in the output folder. The memory functions share one baseline for the process, so a
 * reset must come before the growth is read.
 */
#include "tests/support/TestImages.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

namespace testkit {

void MakeRamp(CDib32& image, int width, int height)
{
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = image.GetBits() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            // Scales to the full range: at width 5, x = 1 gives 255 / 4 = 63 and x = 4 gives 255.
            // A single column or row takes 0, which avoids dividing by zero.
            p[0] = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
            p[1] = static_cast<std::uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
            p[2] = static_cast<std::uint8_t>((x + y) & 0xFF);
            p[3] = 255;
        }
    }
}

void MakeCheckerboard(CDib32& image, int width, int height, int cell, COLORREF a, COLORREF b)
{
    image.Create(width, height);
    image.FillCheckerboard(cell, a, b);
    // Makes each pixel opaque, whatever alpha the fill left.
    for (int i = 0; i < width * height; ++i)
        image.GetBits()[i * 4 + 3] = 255;
}

namespace {
// Takes the top 8 bits of each generator draw. The standard fixes the mt19937 sequence, so a seed
// gives the same bytes on every platform. In a colour image the alpha bytes are noise too.
template <class Buffer>
void FillNoise(Buffer& buffer, std::size_t bytes, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uint8_t* p = buffer.GetBits();
    for (std::size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(rng() >> 24);
}
} // namespace

void MakeNoise(CDib32& image, int width, int height, std::uint32_t seed)
{
    image.Create(width, height);
    FillNoise(image, static_cast<std::size_t>(width) * height * 4, seed);
}

// Yields the same sequence as FillNoise for the same seed, without an image around it.
std::vector<std::uint8_t> NoiseBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(count);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(rng() >> 24);
    return v;
}

void MakeNoise(CGrayBuffer& plane, int width, int height, std::uint32_t seed)
{
    plane.Create(width, height);
    FillNoise(plane, static_cast<std::size_t>(width) * height, seed);
}

namespace {
// Writes a PNG whose top-down row y is rowAt(y).
bool WritePngRows(const std::string& path, int width, int height, int bitDepth, int colourType, int compression,
                  const std::function<const std::uint8_t*(int)>& rowAt)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in any later call jumps back here with a nonzero value and takes the clean-up
    // path. That jump runs no destructors, so no object that needs one may be created between here
    // and the end of the writing.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // Any size the format allows (libpng's default stops at a million pixels a side).
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A negative level leaves the library's default in place.
    if (compression >= 0)
        png_set_compression_level(png, compression);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rowAt(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
    return std::fclose(f) == 0;
}

// rows: top-down rows of `channels` bytes a pixel (1 grey, 4 RGBA).
bool WritePngRows(const std::string& path, int width, int height, int channels,
                  const std::vector<std::uint8_t>& rows)
{
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    return WritePngRows(path, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, -1,
                        [&](int y) { return rows.data() + stride * y; });
}
} // namespace

bool WritePng(const std::string& path, const CDib32& image)
{
    if (!image.IsValid())
        return false;
    const int w = image.GetWidth(), h = image.GetHeight();
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Row y of the file comes from memory row h - 1 - y: with h = 3, the first row written is
        // memory row 2. Bytes 0 and 2 are then swapped to turn BGRA into RGBA.
        const std::uint8_t* s = image.GetBits() + static_cast<std::size_t>(h - 1 - y) * w * 4;
        std::uint8_t* d = rows.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    }
    return WritePngRows(path, w, h, 4, rows);
}

bool WritePng(const std::string& path, const CGrayBuffer& plane)
{
    if (!plane.IsValid())
        return false;
    const int w = plane.GetWidth(), h = plane.GetHeight();
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h);
    // Same vertical flip as for colour, but a row can be copied whole.
    for (int y = 0; y < h; ++y)
        std::memcpy(rows.data() + static_cast<std::size_t>(y) * w,
                    plane.GetBits() + static_cast<std::size_t>(h - 1 - y) * w, w);
    return WritePngRows(path, w, h, 1, rows);
}

bool WriteBlankPng(const std::string& path, int width, int height)
{
    // One 1-bit row written again and again: no buffer of the whole picture, however large.
    const std::vector<std::uint8_t> row((static_cast<std::size_t>(width) + 7) / 8, 0);
    // Pixels are packed eight to a byte and rounded up, so a width of 9 takes (9 + 7) / 8 = 2
    // bytes.
    return WritePngRows(path, width, height, 1, PNG_COLOR_TYPE_GRAY, 9, [&](int) { return row.data(); });
}

namespace {
// Resident bytes at the last ResetPeakMemory; 0 until then, which makes PeakMemoryGrowth report
// the whole peak.
std::uint64_t g_peakBaseline = 0;

// A "Name:   123 kB" line of /proc/self/status, in bytes.
std::uint64_t StatusBytes(const char* name)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    std::uint64_t bytes = 0;
    const std::size_t length = std::strlen(name);
    // The colon check rejects longer names that merely begin with `name`. A name that is not found
    // gives 0.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            bytes = std::strtoull(line + length + 1, nullptr, 10) * 1024;
            break;
        }
    std::fclose(f);
    return bytes;
}
} // namespace

void ResetPeakMemory()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    // Read after the high-water mark is reset, so that growth counts from the level the new peak
    // starts at.
    g_peakBaseline = StatusBytes("VmRSS");
}

std::uint64_t PeakMemoryGrowth()
{
    const std::uint64_t peak = StatusBytes("VmHWM");
    // A peak below the baseline gives 0 rather than wrapping round.
    return peak > g_peakBaseline ? peak - g_peakBaseline : 0;
}

std::string OutputFolder()
{
    if (const char* env = std::getenv("CORVALA_TEST_OUTPUT"))
        return env;
    return std::filesystem::current_path().string();
}

namespace {
// Returns an empty string for a match, otherwise a message that describes the mismatch. Sizes are
// checked first, because the byte loop uses one length for both buffers.
template <class Buffer>
std::string CompareBuffers(const Buffer& actual, const Buffer& expected, int tolerance, const std::string& name,
                           int channels)
{
    std::ostringstream msg;
    if (actual.GetWidth() != expected.GetWidth() || actual.GetHeight() != expected.GetHeight()) {
        msg << name << ": size " << actual.GetWidth() << "x" << actual.GetHeight() << ", expected "
            << expected.GetWidth() << "x" << expected.GetHeight();
        return msg.str();
    }
    // Two buffers without pixels count as equal when their sizes agree; just one without is a
    // mismatch.
    if (!actual.IsValid() && !expected.IsValid())
        return {};
    if (!actual.IsValid() || !expected.IsValid())
        return name + ": one of the images has no pixels";
    const std::size_t n = static_cast<std::size_t>(actual.GetWidth()) * actual.GetHeight() * channels;
    const std::uint8_t* a = actual.GetBits();
    const std::uint8_t* e = expected.GetBits();
    // firstBad = n stands for "none yet", since no valid index reaches n.
    std::size_t firstBad = n, bad = 0;
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = std::abs(int(a[i]) - int(e[i]));
        // A difference equal to the tolerance passes: with tolerance 2, 10 against 12 is accepted
        // and 10 against 13 is counted.
        if (d > tolerance) {
            if (firstBad == n)
                firstBad = i;
            ++bad;
        }
        if (d > worst)
            worst = d;
    }
    if (!bad)
        return {};
    // With 4 channels and width 10, byte 94 is pixel 23: x = 3, memory row 2, byte 2. Memory rows
    // run bottom-up, so in the written pictures that row is the third from the bottom.
    const std::size_t px = firstBad / channels;
    const int w = actual.GetWidth();
    const std::string base = OutputFolder() + "/" + name;
    WritePng(base + ".actual.png", actual);
    WritePng(base + ".expected.png", expected);
    msg << name << ": " << bad << " bytes differ by more than " << tolerance << " (largest " << worst
        << "); first at x=" << px % w << " memory row " << px / w << " byte " << firstBad % channels << ": "
        << int(a[firstBad]) << " vs " << int(e[firstBad]) << "; pictures written to " << base << ".*.png";
    return msg.str();
}
} // namespace

std::string Compare(const CDib32& actual, const CDib32& expected, int tolerance, const std::string& name)
{
    return CompareBuffers(actual, expected, tolerance, name, 4);
}

std::string Compare(const CGrayBuffer& actual, const CGrayBuffer& expected, int tolerance,
                    const std::string& name)
{
    return CompareBuffers(actual, expected, tolerance, name, 1);
}

} // namespace testkit
