/*
 * Compares disctint::TintWindow with a slow reference that works out each pixel on its own. Both
 * start from the same random bytes and get the same disc and window, and the results must agree
 * byte for byte, rounding and untouched pixels included.
 */
#include "docview/DiscTint.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The tint pixel by pixel, straight from its definition.
void Reference(std::vector<std::uint8_t>& rgb, int width, int height, int ox, int oy, const disctint::Disc& d)
{
    // The halving and doubling rounds an odd square down to even. Radius 3 gives 8, so the pixel
    // at (2, 2) lies outside; hard 1 gives 0, so that disc has no core.
    const int outer = d.radius * d.radius / 2 * 2, core = d.hard * d.hard / 2 * 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The disc's centre is at (radius, radius) of its square. With radius 40 and the
            // window at 13, 27, the first pixel has dx -27, dy -13 and d2 898.
            const int dx = x + ox - d.radius, dy = y + oy - d.radius, d2 = dx * dx + dy * dy;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            if (d2 >= outer)
                continue;
            if (d.channel < 0) {
                p[0] = static_cast<std::uint8_t>((p[0] * 100 + 39525) >> 8);
                p[1] = static_cast<std::uint8_t>((p[1] * 128 + 19685) >> 8);
            } else if (!d.ring || d2 < core) {
                // The sum fits a byte after the shift as long as strength is at most level: 255 at
                // level 160 and strength 80 gives 44625 >> 8 = 174.
                p[d.channel] = static_cast<std::uint8_t>((p[d.channel] * (255 - d.level) + d.strength * 255) >> 8);
                if (d.pushPull)
                    p[1] = static_cast<std::uint8_t>((p[1] * 128 + d.strength * 127) >> 8);
            } else {
                p[2] = static_cast<std::uint8_t>((p[2] * 128 + 32385) >> 8);
            }
        }
}

} // namespace

// Every kind of disc, whole and clipped windows, odd and tiny radii, core larger than the disc.
TEST(DiscTintTest, MatchesThePixelByPixelDefinition)
{
    struct Case {
        int radius, hard, channel, pushPull, ring;
        int x0, y0, width, height; // the window inside the 2r square
    };
    const Case cases[] = {
        {20, 20, 0, 0, 1, 0, 0, 40, 40},  {20, 10, 2, 0, 1, 0, 0, 40, 40}, {37, 11, 1, 0, 0, 0, 0, 74, 74},
        {25, 25, 0, 1, 1, 0, 0, 50, 50},  {30, 0, -1, 0, 0, 0, 0, 60, 60}, {3, 1, 0, 0, 1, 0, 0, 6, 6},
        {40, 15, 0, 0, 1, 13, 27, 50, 20}, {40, 60, 2, 0, 1, 35, 0, 45, 80}, {41, 0, 0, 0, 1, 0, 50, 82, 32},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.radius << " hard " << c.hard << " ch " << c.channel << " at "
                                        << c.x0 << "," << c.y0);
        disctint::Disc disc;
        disc.radius = c.radius;
        disc.hard = c.hard;
        disc.level = c.channel == 2 ? 210 : 160;
        // Half the level: 105 for channel 2, 80 for the others.
        disc.strength = disc.level * 50 / 100;
        disc.channel = c.channel;
        disc.pushPull = c.pushPull;
        disc.ring = c.ring;
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(c.width) * c.height * 3);
        for (auto& v : expected)
            v = static_cast<std::uint8_t>(rng());
        // Copied before Reference changes expected in place.
        std::vector<std::uint8_t> actual = expected;
        Reference(expected, c.width, c.height, c.x0, c.y0, disc);
        disctint::TintWindow(actual.data(), c.width, c.height, c.x0, c.y0, disc);
        EXPECT_EQ(actual, expected);
    }
}
