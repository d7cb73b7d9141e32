#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstdint>
#include <string>
#include <vector>

// Files, ImageMagick runs and pixel comparisons for the tests of the kit's own codecs.
namespace owncodec {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder for this test's files under the test output folder.
std::string TempFolder();
bool WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);

// Runs /usr/bin/convert with the arguments (one shell string); true on exit status 0.
bool Convert(const std::string& args);

// A binary PPM read into a 24-bit picture (empty picture on failure).
KitPicture ReadPpm(const std::string& path);
bool WritePpm(const std::string& path, const KitPicture& rgb);

// Red, green, blue bytes of every pixel of a 1, 8, 24 or 32-bit picture (palette looked up,
// alpha dropped).
Bytes ToRgb(const KitPicture& pic);

// A picture of that size and depth with its block allocated (contents undefined).
KitPicture Blank(int width, int height, int bitsPerPixel);
// A 24-bit picture: smooth ramps with a seeded noise band and flat blocks.
KitPicture MakeRgb(int width, int height, std::uint32_t seed);
// An 8-bit picture of `colours` palette entries (all used) and a 1-bit checker with a pattern.
KitPicture MakeIndexed(int width, int height, int colours, std::uint32_t seed);
KitPicture MakeBits(int width, int height);

// Largest channel difference of two pictures of equal size as RGB, or -1 when sizes differ.
int MaxDifference(const KitPicture& a, const KitPicture& b);

} // namespace owncodec
