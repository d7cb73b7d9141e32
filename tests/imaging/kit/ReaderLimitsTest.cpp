// Files that cost far more memory than their size: sparse files of gigabytes and small pictures of
// hundreds of millions of pixels. Each is refused before the memory is taken.
#include "imaging/ImageFile.h"
#include "imaging/kit/FileFormat.h"
#include "imaging/kit/KitSource.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/TestImages.h"

#include "KitTestUtil.h"

#include <gtest/gtest.h>


namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Well under what reading any of the files below whole would cost.
constexpr std::uint64_t kPeakBound = 96 * kMiB;

} // namespace

using testkit::MakeSparse;
using testkit::MemoryOverride;

TEST(ReaderLimits, LargeFilesAreRefusedBeforeTheyAreRead)
{
    const auto folder = kittest::ScratchFolder();
    const std::uint64_t twoGiB = 2048 * kMiB;
    // Nothing a picture begins with: refused on its head, whatever its extension says.
    const auto zeros = folder / "sparse.jpg";
    ASSERT_TRUE(MakeSparse(zeros, twoGiB, {}));
    // A JPEG signature, then more than the memory there is.
    const auto jpegHead = folder / "huge.jpg";
    ASSERT_TRUE(MakeSparse(jpegHead, twoGiB, {0xFF, 0xD8, 0xFF, 0xE0}));
    const MemoryOverride available(1024 * kMiB);

    testkit::ResetPeakMemory();
    CImageFile image;
    EXPECT_NE(image.Load(zeros.string()), CImageFile::kOk);
    EXPECT_NE(image.Load(zeros.string(), CImageFile::kJpeg), CImageFile::kOk);
    EXPECT_EQ(image.DetectImageFileType(zeros.string()), CImageFile::kUnknown);
    EXPECT_EQ(CKitSource::OpenFile(zeros, CKitSource::Content::Picture), nullptr);
    EXPECT_EQ(kit::GetLastError(), kKitErrFormat);
    EXPECT_EQ(CKitSource::OpenFile(jpegHead, CKitSource::Content::Picture), nullptr);
    EXPECT_EQ(kit::GetLastError(), kKitErrMemory);
    EXPECT_EQ(CKitSource::OpenFile(zeros), nullptr);
    EXPECT_EQ(kit::GetLastError(), kKitErrMemory);
    const std::uint64_t growth = testkit::PeakMemoryGrowth();
    RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
    EXPECT_LT(growth, kPeakBound) << growth / kMiB << " MiB";
}

TEST(ReaderLimits, DetectionFromTheHeadKnowsEveryFormatOfALongerFile)
{
    // WBMP has no signature: its size must match the file's length, which the head alone does not
    // give. A picture longer than the head, and one byte off.
    const int width = 1000, height = 600;
    std::vector<std::uint8_t> wbmp = {0, 0, 0x87, 0x68, 0x84, 0x58};
    wbmp.resize(wbmp.size() + static_cast<std::size_t>((width + 7) / 8) * height, 0xAA);
    ASSERT_GT(wbmp.size(), kit::kFormatHeadBytes);
    EXPECT_EQ(kit::GuessFileFormat(wbmp.data(), wbmp.size()), kit::FileFormat::Wbmp);
    EXPECT_EQ(kit::GuessFileFormatFromHead(wbmp.data(), kit::kFormatHeadBytes, wbmp.size()), kit::FileFormat::Wbmp);
    EXPECT_EQ(kit::GuessFileFormatFromHead(wbmp.data(), kit::kFormatHeadBytes, wbmp.size() + 1),
              kit::FileFormat::Unknown);

    const auto path = kittest::ScratchFolder() / "long.wbmp";
    ASSERT_TRUE(kittest::WriteFile(path, wbmp));
    CImageFile image;
    ASSERT_EQ(image.Load(path.string()), CImageFile::kOk);
    EXPECT_EQ(image.GetWidth(), width);
    EXPECT_EQ(image.GetHeight(), height);
}

TEST(ReaderLimits, PreviewsDecodeAtMostTheirPixelLimit)
{
    const auto folder = kittest::ScratchFolder();
    // A preview file of 1 MB holding 400 million pixels.
    const auto bomb = folder / "bomb.qlx";
    ASSERT_TRUE(testkit::WriteBlankPng(bomb.string(), 20000, 20000));
    EXPECT_LT(std::filesystem::file_size(bomb), 2 * kMiB);
    testkit::ResetPeakMemory();
    CImageFile preview;
    preview.SetPreviewSize(64, 64);
    EXPECT_EQ(preview.Load(bomb.string()), kKitErrTooLarge);
    EXPECT_EQ(preview.GetBits(), nullptr);
    const std::uint64_t growth = testkit::PeakMemoryGrowth();
    RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
    EXPECT_LT(growth, kPeakBound) << growth / kMiB << " MiB";

    // At the limit the picture is read; one row more is refused.
    const int side = 8000;
    static_assert(CImageFile::kMaxPreviewPixels == 8000ull * 8000);
    struct Case {
        int height;
        int result;
    };
    for (const Case& c : {Case{side, CImageFile::kOk}, Case{side + 1, kKitErrTooLarge}}) {
        const auto path = folder / ("edge" + std::to_string(c.height) + ".png");
        ASSERT_TRUE(testkit::WriteBlankPng(path.string(), side, c.height));
        CImageFile image;
        image.SetPreviewSize(64, 64);
        EXPECT_EQ(image.Load(path.string()), c.result) << c.height;
    }
    // Without a preview size the whole picture is read as before.
    CImageFile full;
    EXPECT_EQ(full.Load((folder / ("edge" + std::to_string(side + 1) + ".png")).string()), CImageFile::kOk);
}

TEST(ReaderLimits, MemoryCheckedLoadsRefuseWhatTheMemoryLeftCannotHold)
{
    const auto path = kittest::ScratchFolder() / "small.png";
    ASSERT_TRUE(testkit::WriteBlankPng(path.string(), 100, 50));
    constexpr std::uint64_t kPerPixel = 8;
    struct Case {
        std::uint64_t available;
        int result;
    };
    for (const Case& c : {Case{100 * 50 * kPerPixel, CImageFile::kOk}, Case{100 * 50 * kPerPixel - 1, CImageFile::kTooLarge}}) {
        const MemoryOverride available(c.available);
        CImageFile image;
        image.SetMemoryPerPixel(kPerPixel);
        EXPECT_EQ(image.Load(path.string()), c.result) << c.available;
        if (c.result == CImageFile::kTooLarge) {
            EXPECT_EQ(image.GetBits(), nullptr);
            EXPECT_EQ(image.m_fullWidth, 100);
            EXPECT_EQ(image.m_fullHeight, 50);
        }
    }
    EXPECT_FALSE(kit::FitsInMemory(UINT64_MAX / 2, 3, UINT64_MAX)); // overflow is no fit
}

namespace {

// A baseline JPEG header with nothing after its scan header: one grey component of width x height.
std::vector<std::uint8_t> JpegHeader(int width, int height)
{
    const auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
    const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    return {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, hi(height), lo(height), hi(width), lo(width), 1, 1, 0x11, 0,
            0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0};
}

} // namespace

// The size of a picture from its header reads the file's ends only, applies the limits of the
// decoders and of the memory left, and still finds a header that lies elsewhere.
TEST(ReaderLimits, HeaderSizeReadsTheHeaderAlone)
{
    const auto folder = kittest::ScratchFolder();
    // A raw 4000 x 4000 RGB PSD: 48 MB, of which the size read needs 26 bytes.
    std::vector<std::uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0x0F, 0xA0, 0, 0, 0x0F, 0xA0,
                                     0, 8, 0, 3};
    psd.resize(psd.size() + 14, 0);
    const auto big = folder / "big.psd";
    ASSERT_TRUE(MakeSparse(big, psd.size() + 4000ull * 4000 * 3, psd));
    int width = 0, height = 0;
    {
        const MemoryOverride available(1024 * kMiB);
        testkit::ResetPeakMemory();
        EXPECT_EQ(CImageFile::ReadPictureSize(big.string(), width, height), CImageFile::kOk);
        const std::uint64_t growth = testkit::PeakMemoryGrowth();
        RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
        EXPECT_LT(growth, 8 * kMiB) << growth / kMiB << " MiB";
        EXPECT_EQ(width, 4000);
        EXPECT_EQ(height, 4000);
    }
    // Its 24-bit decode needs 48 MB: with less left it is too large.
    {
        const MemoryOverride available(40 * kMiB);
        EXPECT_EQ(CImageFile::ReadPictureSize(big.string(), width, height), CImageFile::kTooLarge);
        EXPECT_EQ(width, 0);
    }

    // A JPEG header claiming more pixels than its bytes can hold, as its decoder refuses it.
    for (const auto& [w, h] : {std::pair{49000, 49000}, std::pair{4800, 3200}}) {
        const auto lie = folder / ("lie" + std::to_string(w) + ".jpg");
        ASSERT_TRUE(kittest::WriteFile(lie, JpegHeader(w, h)));
        EXPECT_EQ(CImageFile::ReadPictureSize(lie.string(), width, height), kKitErrTooLarge) << w;
    }
    const auto honest = folder / "honest.jpg";
    ASSERT_TRUE(kittest::WriteFile(honest, JpegHeader(40, 30)));
    EXPECT_EQ(CImageFile::ReadPictureSize(honest.string(), width, height), CImageFile::kOk);
    EXPECT_EQ(width, 40);

    // A JPEG whose frame header lies past the first 256 KB and before the last 64 KB (behind six
    // application segments of 64 KB, with 100 KB of scan after it) is read whole.
    const auto noise = folder / "noise.jpg";
    ASSERT_TRUE(kittest::Convert("-size 400x300 xc: +noise Random -quality 95 '" + noise.string() + "'"));
    std::vector<std::uint8_t> jpeg = kittest::ReadFile(noise);
    ASSERT_GT(jpeg.size(), CImageFile::kHeaderTailBytes + 1000);
    std::vector<std::uint8_t> padded(jpeg.begin(), jpeg.begin() + 2);
    for (int i = 0; i < 6; ++i) {
        padded.insert(padded.end(), {0xFF, 0xEF, 0xFF, 0xFF});
        padded.resize(padded.size() + 0xFFFD, 0x20);
    }
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    const auto deep = folder / "deep.jpg";
    ASSERT_TRUE(kittest::WriteFile(deep, padded));
    EXPECT_EQ(CImageFile::ReadPictureSize(deep.string(), width, height), CImageFile::kOk);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
}
