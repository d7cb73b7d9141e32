#pragma once

#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

// Synthetic pictures and image comparison for the tests.
namespace testkit {

// Blue rises along x, green along y, red along x + y; alpha 255.
void MakeRamp(CDib32& image, int width, int height);
// Cells of `cell` pixels alternating between two colours (alpha 255).
void MakeCheckerboard(CDib32& image, int width, int height, int cell, COLORREF a, COLORREF b);
// Every byte (alpha included) from a fixed-seed generator: the same picture on every run.
void MakeNoise(CDib32& image, int width, int height, std::uint32_t seed);
void MakeNoise(CGrayBuffer& plane, int width, int height, std::uint32_t seed);
// `count` bytes from the same generator.
std::vector<std::uint8_t> NoiseBytes(std::size_t count, std::uint32_t seed);

// `count` values spread evenly over [lo, hi] from a fixed-seed Mersenne twister: whole numbers for
// an integral T (drawn as int), real ones for a floating T.
template <typename T, typename Bound>
std::vector<T> UniformNoise(std::size_t count, std::uint32_t seed, Bound lo, Bound hi)
{
    std::mt19937 gen(seed);
    std::vector<T> v(count);
    if constexpr (std::is_floating_point_v<T>) {
        std::uniform_real_distribution<T> d(static_cast<T>(lo), static_cast<T>(hi));
        for (T& x : v)
            x = d(gen);
    } else {
        std::uniform_int_distribution<int> d(static_cast<int>(lo), static_cast<int>(hi));
        for (T& x : v)
            x = static_cast<T>(d(gen));
    }
    return v;
}

// Writes a 32-bit image (bottom-up B G R A) or an 8-bit plane as a PNG, picture upright.
bool WritePng(const std::string& path, const CDib32& image);
bool WritePng(const std::string& path, const CGrayBuffer& plane);

// A genuine one-bit grey PNG of width x height, all black: a few hundred bytes per million pixels,
// the "picture bomb" shape (a small file of a huge picture).
bool WriteBlankPng(const std::string& path, int width, int height);

// Peak resident memory: ResetPeakMemory() starts a measurement (it clears the process's high-water
// mark where the system allows it) and PeakMemoryGrowth() is how far resident memory rose above
// its level at the start, in bytes.
void ResetPeakMemory();
std::uint64_t PeakMemoryGrowth();

// Compares size and every byte within `tolerance`. On a difference it writes
// <name>.actual.png and <name>.expected.png into the test output folder and returns a message
// naming the first differing pixel and the largest difference; an empty string means equal.
std::string Compare(const CDib32& actual, const CDib32& expected, int tolerance, const std::string& name);
std::string Compare(const CGrayBuffer& actual, const CGrayBuffer& expected, int tolerance,
                    const std::string& name);

// The folder the failure images go to (CORVALA_TEST_OUTPUT, else the working directory).
std::string OutputFolder();

} // namespace testkit

// gtest form: EXPECT_IMAGES_EQ(actual, expected, tolerance)
#define EXPECT_IMAGES_EQ(actual, expected, tolerance)                                                   \
    do {                                                                                                \
        const std::string corvalaDiff_ = ::testkit::Compare(                                            \
            (actual), (expected), (tolerance),                                                          \
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +  \
                "." + ::testing::UnitTest::GetInstance()->current_test_info()->name());                 \
        EXPECT_TRUE(corvalaDiff_.empty()) << corvalaDiff_;                                              \
    } while (0)
