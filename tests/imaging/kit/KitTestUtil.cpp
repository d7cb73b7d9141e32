/*
 * Builds test pictures in memory, moves their bytes to and from disk, and hands files to
 * ImageMagick so that a test can compare its decoding with the project's own. A test usually takes
 * a folder from ScratchFolder, writes a file there, reads it back through MagickPixels and
 * measures the gap with MeanError. Failures come back as false or as an empty vector.
 */
#include "tests/imaging/kit/KitTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace kittest {

// Must run inside a test, because the current test's info is used without a null check. The name
// and process id form the path, so a second call in the same test returns the same folder, emptied
// again.
std::filesystem::path ScratchFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would otherwise create nested
    // folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    const char* out = std::getenv("CORVALA_TEST_OUTPUT");
    std::filesystem::path base = out && *out ? std::filesystem::path(out) : std::filesystem::temp_directory_path();
    std::filesystem::path folder = base / "kit" / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void MakeRgb(CImageFile& image, int width, int height, std::uint32_t seed)
{
    image.Create(width, height, 24);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = image.GetBits() + image.GetRowBytes() * y;
        for (int x = 0; x < width; ++x, p += 3) {
            state = state * 1664525u + 1013904223u;
            // Four bits of the state give noise from -8 to 7.
            const int noise = static_cast<int>((state >> 24) & 15) - 8;
            // The divisor is at least 1, so a picture one pixel wide or high doesn't divide by
            // zero. Clamping keeps the noise from wrapping at the ends of the ramp.
            p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / std::max(1, width - 1) + noise, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / std::max(1, height - 1) + noise, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp((x + y) * 255 / std::max(1, width + height - 2) - noise, 0, 255));
        }
    }
}

void MakeFewColors(CImageFile& image, int width, int height, int colors)
{
    image.Create(width, height, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = image.GetBits() + image.GetRowBytes() * y;
        for (int x = 0; x < width; ++x, p += 3) {
            // Cells are 3 pixels wide and 2 high. With 16 colours, x = 7 and y = 4 give (2 + 14) %
            // 16 = 0. The count must be above zero.
            const int c = ((x / 3) + (y / 2) * 7) % colors;
            p[0] = static_cast<std::uint8_t>(c * 37 % 256);
            p[1] = static_cast<std::uint8_t>(c * 91 % 256);
            p[2] = static_cast<std::uint8_t>(255 - c * 13 % 256);
        }
    }
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Convert(const std::string& arguments)
{
    const std::string command = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

std::vector<std::uint8_t> MagickPixels(const std::filesystem::path& path, int& width, int& height, bool alpha)
{
    width = height = 0;
    // One run writes the pixels and, through the "info:" format, the size.
    const std::filesystem::path raw = path.string() + (alpha ? ".rgba" : ".rgb");
    const std::filesystem::path size = path.string() + ".size";
    // The [0] selects the first frame, so a multi-frame file yields one size and one block of
    // pixels. The quotes keep the shell from expanding the brackets.
    const std::string in = "'" + path.string() + "[0]'";
    if (!Convert(in + " -depth 8 -write " + (alpha ? "rgba:'" : "rgb:'") + raw.string() +
                 "' -format '%w %h' info:'" + size.string() + "'"))
        return {};
    std::ifstream s(size);
    s >> width >> height;
    return ReadFile(raw);
}

bool WriteRawRgb(const CImageFile& image, const std::filesystem::path& path)
{
    if (image.GetBitsPerPixel() != 24)
        return false;
    std::vector<std::uint8_t> bytes(image.GetBits(), image.GetBits() + image.GetRowBytes() * image.GetHeight());
    return WriteFile(path, bytes);
}

// Both buffers must hold size bytes. For {10, 20} against {13, 19} the result is (3 + 1) / 2 = 2.
double MeanError(const std::uint8_t* a, const std::uint8_t* b, std::size_t size)
{
    if (size == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(size);
}

} // namespace kittest
