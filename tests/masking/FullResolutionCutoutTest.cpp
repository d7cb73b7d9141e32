/*
 * Checks that a cutout takes its colours and size from the linked file and its alpha from the
 * working source's mask, scaled up to match. With no linked file the working source itself is the
 * result. An unreadable file or a missing current object leaves the output bitmap alone.
 */
#include "masking/FullResolutionCutout.h"

#include "imaging/ImageFile.h"
#include "WorkspaceTestKit.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace wstest;

std::string TempPath(const char* name)
{
    // An unset or empty variable falls back to the system's temporary directory.
    const char* dir = std::getenv("CORVALA_TEST_OUTPUT");
    std::filesystem::path p = dir && *dir ? dir : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(p);
    return (p / name).string();
}

TEST_F(WorkspaceTest, CutoutTakesFileColoursAndScaledMask)
{
    // The linked file: 8 x 6, red (10, 20, 30) on the top half, (200, 100, 50) below.
    const std::string path = TempPath("maskops_cutout.png");
    CImageFile file;
    ASSERT_EQ(file.Create(8, 6, 24), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Stepping by GetRowBytes keeps the rows right even if they are padded beyond 8 × 3 =
            // 24 bytes.
            std::uint8_t* p = file.GetBits() + y * file.GetRowBytes() + x * 3;
            p[0] = y < 3 ? 10 : 200;
            p[1] = y < 3 ? 20 : 100;
            p[2] = y < 3 ? 30 : 50;
        }
    ASSERT_EQ(file.Save(path, CImageFile::kPng), 0);

    // Half the file's size and another colour, so pixels taken from the source by mistake would
    // show.
    const auto rgb = SolidRgb(4, 3, 1, 2, 3);
    ws.AddObjectFromRgb(rgb.data(), 4, 3, path, 1.0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            Alpha(Source(), x, y) = 255;

    CDib32 out;
    maskops::GetFullResolutionCutout(ws, out);
    ASSERT_EQ(out.GetWidth(), 8);
    ASSERT_EQ(out.GetHeight(), 6);
    // Memory row 0 is the bottom of the picture.
    const std::uint8_t* bottom = Pixel(out, 5, 0);
    // The file's bytes run red, green, blue and the cutout's blue, green, red, so 200, 100, 50
    // reads back as 50, 100, 200.
    EXPECT_EQ(bottom[0], 50);
    EXPECT_EQ(bottom[1], 100);
    EXPECT_EQ(bottom[2], 200);
    EXPECT_EQ(bottom[3], 255);
    const std::uint8_t* top = Pixel(out, 0, 5);
    EXPECT_EQ(top[0], 30);
    EXPECT_EQ(top[2], 10);

    // An unreadable linked file leaves the output as it was.
    Find(ws.GetCurrentObjectId())->m_strFile = TempPath("maskops_missing.jpg");
    // A new bitmap is needed here, since out still holds the first cutout.
    CDib32 untouched;
    maskops::GetFullResolutionCutout(ws, untouched);
    EXPECT_FALSE(untouched.IsValid());

    // No linked file: the working source with its mask.
    Find(ws.GetCurrentObjectId())->m_strFile.clear();
    maskops::GetFullResolutionCutout(ws, out);
    // Width 4 instead of 8 shows that the earlier cutout was replaced.
    EXPECT_EQ(out.GetWidth(), 4);
    EXPECT_EQ(Pixel(out, 1, 1)[3], 255);
    std::filesystem::remove(path);
}

TEST_F(WorkspaceTest, CutoutWithoutCurrentObjectDoesNothing)
{
    CDib32 out;
    maskops::GetFullResolutionCutout(ws, out);
    EXPECT_FALSE(out.IsValid());
}

} // namespace
