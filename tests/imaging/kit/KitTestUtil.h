#pragma once

#include "imaging/ImageFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Helpers of the codec and image-file tests: scratch folders, synthetic pictures, and ImageMagick
// (/usr/bin/convert) as the independent reader and writer.
namespace kittest {

// A fresh empty folder for the running test.
std::filesystem::path ScratchFolder();

// 24-bit pictures: a smooth ramp with some texture, or a few flat colours (at most `colors`).
void MakeRgb(CImageFile& image, int width, int height, std::uint32_t seed = 1);
void MakeFewColors(CImageFile& image, int width, int height, int colors);

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// Runs /usr/bin/convert with the arguments; true on exit status 0.
bool Convert(const std::string& arguments);

// ImageMagick's reading of a file as packed RGB (or RGBA) bytes, with its size. Empty on failure.
std::vector<std::uint8_t> MagickPixels(const std::filesystem::path& path, int& width, int& height,
                                       bool alpha = false);

// Writes the image's 24-bit pixels where ImageMagick can read them ("rgb:" raw data).
bool WriteRawRgb(const CImageFile& image, const std::filesystem::path& path);

// Mean absolute difference per byte; 255 when the sizes differ.
double MeanError(const std::uint8_t* a, const std::uint8_t* b, std::size_t size);

} // namespace kittest
