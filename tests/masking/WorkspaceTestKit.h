#pragma once

#include "composition/CompObject.h"
#include "composition/ObjectList.h"
#include "masking/SourceWorkspace.h"
#include "tests/support/FrameRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace wstest {

inline std::uint8_t& Alpha(CDib32& image, int x, int memRow)
{
    return image.GetBits()[(static_cast<std::size_t>(memRow) * image.GetWidth() + x) * 4 + 3];
}

inline std::uint8_t Alpha(const CDib32& image, int x, int memRow)
{
    return image.GetBits()[(static_cast<std::size_t>(memRow) * image.GetWidth() + x) * 4 + 3];
}

inline const std::uint8_t* Pixel(const CDib32& image, int x, int memRow)
{
    return image.GetBits() + (static_cast<std::size_t>(memRow) * image.GetWidth() + x) * 4;
}

// Packed 24-bit red, green, blue rows, top-down, every pixel the same colour.
inline std::vector<std::uint8_t> SolidRgb(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return rgb;
}

// A square tip of side `side` with every byte `value`.
inline std::vector<std::uint8_t> FlatTip(int side, std::uint8_t value)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side, value);
}

// A workspace with the frame recorder installed for the test's lifetime.
class WorkspaceTest : public ::testing::Test {
protected:
    // Adds a white source of the given size and returns its id (it becomes current).
    int AddWhite(int width, int height)
    {
        const auto rgb = SolidRgb(width, height, 255, 255, 255);
        ws.AddObjectFromRgb(rgb.data(), width, height, "white.png", 1.0, 0);
        return ws.GetCurrentObjectId();
    }
    CCompObject* Find(int id) { return ws.GetObjectList().FindObjectById(id); }
    CDib32& Source() { return *ws.GetCurrentSourceImage(); }

    CSourceWorkspace ws;
    CFrameRecorder frame;
};

} // namespace wstest
