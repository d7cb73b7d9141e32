/*
 * Supplies codec tests with repeatable pictures in 1, 8 and 24 bits, and with PPM files as the
 * exchange format with ImageMagick. ToRgb is the common ground: it flattens these depths to packed
 * RGB, so WritePpm can store them and MaxDifference can compare pictures of unlike depth. The
 * generators start from Blank and fill its pixels. A picture without pixels stands for failure in
 * ReadPpm.
 */
#include "tests/imaging/kit/OwnCodecHelpers.h"

#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace owncodec {

// The counter gives each call in a process its own folder, and the process id separates test
// programs running side by side. It also works outside a running test, where the name just lacks
// the test part.
std::string TempFolder()
{
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "owncodec";
    if (info)
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::filesystem::path dir = std::filesystem::path(testkit::OutputFolder()) /
                                      (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir.string();
}

bool WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Convert(const std::string& args)
{
    // One thread: the suite runs many tests at once, and ImageMagick would take every core each.
    const std::string cmd = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert " + args + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Accepts binary PPM with a maximum value of 255. Anything else, including a missing or short
// file, returns a picture with no pixels.
KitPicture ReadPpm(const std::string& path)
{
    KitPicture pic;
    const Bytes data = ReadFile(path);
    std::size_t pos = 0;
    // Skips leading whitespace and # comments, then collects characters up to the next whitespace,
    // which it leaves unread. At the end of the data it returns what it has, possibly an empty
    // string.
    auto token = [&]() {
        std::string t;
        while (pos < data.size()) {
            const char c = static_cast<char>(data[pos]);
            if (c == '#') {
                while (pos < data.size() && data[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                if (!t.empty())
                    break;
                ++pos;
            } else {
                t += c;
                ++pos;
            }
        }
        return t;
    };
    if (token() != "P6")
        return pic;
    // The three declarators are evaluated in order, so the tokens are taken as width, height and
    // maximum. An empty or non-numeric token becomes 0 and is refused below.
    const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str()), maxv = std::atoi(token().c_str());
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to equal a space or newline.
    ++pos;
    // The product is computed in size_t to avoid int overflow. Extra bytes after the pixels are
    // tolerated.
    if (w <= 0 || h <= 0 || maxv != 255 || data.size() < pos + static_cast<std::size_t>(w) * h * 3)
        return pic;
    pic.width = w;
    pic.height = h;
    pic.bitsPerPixel = 24;
    if (pic.Allocate() != kKitOk)
        return KitPicture{};
    std::memcpy(pic.pixels.get(), data.data() + pos, pic.BufferSize());
    return pic;
}

bool WritePpm(const std::string& path, const KitPicture& rgb)
{
    const Bytes pixels = ToRgb(rgb);
    const std::string head = "P6\n" + std::to_string(rgb.width) + " " + std::to_string(rgb.height) + "\n255\n";
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return WriteFile(path, file);
}

Bytes ToRgb(const KitPicture& pic)
{
    Bytes out;
    if (!pic.pixels)
        return out;
    out.reserve(static_cast<std::size_t>(pic.width) * pic.height * 3);
    const std::size_t rb = pic.RowBytes();
    for (int y = 0; y < pic.height; ++y) {
        const std::uint8_t* row = pic.pixels.get() + rb * static_cast<std::size_t>(y);
        for (int x = 0; x < pic.width; ++x) {
            if (pic.bitsPerPixel <= 8) {
                // One-bit rows keep the leftmost pixel in the highest bit: x = 10 reads byte 1
                // shifted right by 5. Other depths up to 8 are read as one index per byte.
                const unsigned i = pic.bitsPerPixel == 1 ? (row[x >> 3] >> (7 - (x & 7)) & 1) : row[x];
                // An index past the end of the palette takes a default entry instead of reading
                // out of bounds.
                const KitPaletteEntry e = i < pic.palette.size() ? pic.palette[i] : KitPaletteEntry{};
                out.insert(out.end(), {e.red, e.green, e.blue});
            } else {
                // Bytes after the third, such as the fourth of a 32-bit pixel, are dropped.
                const std::uint8_t* p = row + x * (pic.bitsPerPixel / 8);
                out.insert(out.end(), {p[0], p[1], p[2]});
            }
        }
    }
    return out;
}

KitPicture Blank(int width, int height, int bitsPerPixel)
{
    KitPicture pic;
    pic.width = width;
    pic.height = height;
    pic.bitsPerPixel = bitsPerPixel;
    // EXPECT is used because ASSERT returns without a value and can't be used in a function that
    // returns a picture.
    EXPECT_EQ(pic.Allocate(), kKitOk);
    return pic;
}

KitPicture MakeRgb(int width, int height, std::uint32_t seed)
{
    KitPicture pic = Blank(width, height, 24);
    // The standard fixes this generator's output, so a seed gives the same picture on every
    // platform.
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pic.pixels.get() + (static_cast<std::size_t>(y) * width + x) * 3;
            // Three bands test different content: at height 30, rows 0 to 9 are a ramp, 10 to 19
            // noise, and 20 to 29 flat 8 x 8 blocks.
            if (y < height / 3) {
                p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
                p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
                p[2] = static_cast<std::uint8_t>((x + y) * 7);
            } else if (y < 2 * height / 3) {
                p[0] = static_cast<std::uint8_t>(rng());
                p[1] = static_cast<std::uint8_t>(rng());
                p[2] = static_cast<std::uint8_t>(rng());
            } else {
                const int block = (x / 8 + y / 8) % 4;
                const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 200, 40}, {20, 20, 230}, {255, 255, 255}};
                std::memcpy(p, colours[block], 3);
            }
        }
    return pic;
}

KitPicture MakeIndexed(int width, int height, int colours, std::uint32_t seed)
{
    KitPicture pic = Blank(width, height, 8);
    std::mt19937 rng(seed);
    // The count must be from 1 to 256: indices are stored in bytes and taken modulo it. Green is
    // 255 - i, which keeps the entries distinct even where red wraps.
    pic.palette.resize(static_cast<std::size_t>(colours));
    for (int i = 0; i < colours; ++i)
        pic.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 37 + 11), static_cast<std::uint8_t>(255 - i),
                                                    static_cast<std::uint8_t>(i * 5), 0};
    // Bytes 0 to 96 are random, the next 194 form runs of 13 equal indices, and the pattern
    // repeats. Counting over the whole buffer lets runs continue from one row into the next.
    for (std::size_t i = 0; i < pic.BufferSize(); ++i)
        pic.pixels.get()[i] = static_cast<std::uint8_t>(i / 97 % 3 == 0 ? rng() % colours : (i / 13) % colours);
    return pic;
}

KitPicture MakeBits(int width, int height)
{
    KitPicture pic = Blank(width, height, 1);
    pic.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // The loop below only sets bits, so the buffer has to start at zero.
    std::memset(pic.pixels.get(), 0, pic.BufferSize());
    const std::size_t rb = pic.RowBytes();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (((x / 3) ^ (y / 2)) & 1 || x == y)
                pic.pixels.get()[rb * static_cast<std::size_t>(y) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    return pic;
}

// Returns -1 for unequal sizes or missing pixels, so 0 always means identical colours. That check
// also keeps the loop within both buffers.
int MaxDifference(const KitPicture& a, const KitPicture& b)
{
    if (a.width != b.width || a.height != b.height || !a.pixels || !b.pixels)
        return -1;
    const Bytes ra = ToRgb(a), rb = ToRgb(b);
    int worst = 0;
    for (std::size_t i = 0; i < ra.size(); ++i)
        worst = std::max(worst, std::abs(int(ra[i]) - int(rb[i])));
    return worst;
}

} // namespace owncodec
