// Files that once broke a decoder (found by the fuzz targets in fuzz/): each must be refused or
// read cleanly.
#include "imaging/ImageFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(KitRegression, FuzzFindingsLoadOrFailCleanly)
{
    const char* data = std::getenv("CORVALA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::filesystem::path folder = std::filesystem::path(data) / "fuzz";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        CImageFile image;
        const int result = image.Load(entry.path().string());
        if (result == 0)
            EXPECT_EQ(image.GetBitsPerPixel(), 24) << entry.path();
    }
    EXPECT_GT(files, 0);
}
