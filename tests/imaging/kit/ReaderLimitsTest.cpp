// Files that cost far more memory than their size: sparse files of gigabytes and small pictures of
// hundreds of millions of pixels. Each is refused before the memory is taken.
#include "imaging/ImageFile.h"
#include "imaging/kit/FileFormat.h"
#include "imaging/kit/KitSource.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/TiffCodec.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/TestImages.h"

#include "KitTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <tiffio.h>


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

// The memory a control group leaves the process: its own group's and every group's above it,
// under control groups version 2 and version 1's memory controller, from a made-up system.
TEST(ReaderLimits, AvailableMemoryHonoursEveryControlGroupAboveTheProcess)
{
    struct File {
        std::string path;
        std::string text;
    };
    struct Case {
        std::string name;
        std::vector<File> files;
        std::uint64_t available;
    };
    const std::string meminfo = "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\n";
    const std::string v2Mount = "30 1 0:26 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n";
    const std::string v1Mounts = "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
                                 "32 31 0:29 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
                                 "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                                 "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
    const Case cases[] = {
        {"no limit",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"}, {"proc/self/mountinfo", v2Mount},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"}},
         8000000ull * 1024},
        {"v2, a group above the process's own",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"}, {"proc/self/mountinfo", v2Mount},
          {"sys/fs/cgroup/user.slice/memory.max", "3221225472\n"}, {"sys/fs/cgroup/user.slice/memory.current", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", "536870912\n"}},
         2048 * kMiB},
        {"v2, the process's own group",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"}, {"proc/self/mountinfo", v2Mount},
          {"sys/fs/cgroup/user.slice/memory.max", "3221225472\n"}, {"sys/fs/cgroup/user.slice/memory.current", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", "805306368\n"}},
         256 * kMiB},
        {"v2, used past the limit",
         {{"proc/self/cgroup", "0::/a\n"}, {"proc/self/mountinfo", v2Mount},
          {"sys/fs/cgroup/a/memory.max", "1000\n"}, {"sys/fs/cgroup/a/memory.current", "2000\n"}},
         0},
        {"v1 memory controller, nested",
         {{"proc/self/cgroup", "4:memory:/jobs/job7\n3:cpu:/\n0::/\n"}, {"proc/self/mountinfo", v1Mounts},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "12090109952\n"},
          {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "2147483648\n"},
          {"sys/fs/cgroup/memory/jobs/memory.usage_in_bytes", "1610612736\n"},
          {"sys/fs/cgroup/memory/jobs/job7/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/jobs/job7/memory.usage_in_bytes", "268435456\n"}},
         512 * kMiB},
        {"v1 inside a container (the mount's root is the process's group)",
         {{"proc/self/cgroup", "4:memory:/jobs/job7\n"},
          {"proc/self/mountinfo", "35 31 0:32 /jobs/job7 /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "268435456\n"}},
         768 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = kittest::ScratchFolder() / "system";
        std::filesystem::remove_all(root);
        std::vector<File> files = c.files;
        files.push_back({"proc/meminfo", meminfo});
        for (const File& f : files) {
            std::filesystem::create_directories((root / f.path).parent_path());
            ASSERT_TRUE(kittest::WriteFile(root / f.path, std::vector<std::uint8_t>(f.text.begin(), f.text.end())));
        }
        kit::SetSystemRootForTesting(root.string());
        EXPECT_EQ(kit::AvailableMemory(), c.available);
        kit::SetSystemRootForTesting({});
    }
}

// Colour TIFF pages are read into the picture a band of rows at a time (or row by row, whatever
// their strips), never through a second picture of 4-byte pixels: the same pixels as libtiff's
// whole-page reader, for every layout, orientation and kind of alpha.
TEST(ReaderLimits, ColourTiffPagesReadInBandsAsLibtiffReadsThemWhole)
{
    struct Case {
        const char* name;
        int samples, orientation, rowsPerStrip, tile;
        std::uint16_t compression;
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA; // what the fourth sample is
    };
    const Case cases[] = {
        {"plain rows", 3, ORIENTATION_TOPLEFT, 16, 0, COMPRESSION_ADOBE_DEFLATE},
        {"bottom up, strips of 7", 3, ORIENTATION_BOTLEFT, 7, 0, COMPRESSION_NONE},
        {"right to left", 3, ORIENTATION_TOPRIGHT, 5, 0, COMPRESSION_LZW},
        {"bottom up, right to left", 3, ORIENTATION_BOTRIGHT, 64, 0, COMPRESSION_NONE},
        {"tiles", 3, ORIENTATION_TOPLEFT, 0, 32, COMPRESSION_ADOBE_DEFLATE},
        {"tiles bottom up", 3, ORIENTATION_BOTLEFT, 0, 16, COMPRESSION_LZW},
        {"with alpha", 4, ORIENTATION_TOPLEFT, 9, 0, COMPRESSION_NONE},
        {"one strip", 3, ORIENTATION_BOTLEFT, 1000, 0, COMPRESSION_PACKBITS},
        {"with alpha, one strip bottom up", 4, ORIENTATION_BOTLEFT, 1000, 0, COMPRESSION_ADOBE_DEFLATE},
        {"associated alpha, one strip", 4, ORIENTATION_TOPLEFT, 1000, 0, COMPRESSION_LZW, EXTRASAMPLE_ASSOCALPHA},
        {"unnamed fourth sample", 4, ORIENTATION_TOPLEFT, 9, 0, COMPRESSION_NONE, EXTRASAMPLE_UNSPECIFIED},
        {"with alpha, right to left", 4, ORIENTATION_TOPRIGHT, 1000, 0, COMPRESSION_NONE},
    };
    const int width = 150, height = 197;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = kittest::ScratchFolder() / "bands.tif";
        {
            TIFF* tif = TIFFOpen(path.c_str(), "w");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samples);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
            TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
            if (c.samples == 4) {
                const std::uint16_t extra[1] = {c.extra};
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
            }
            auto sample = [&](int x, int y, int k) { return static_cast<std::uint8_t>(x * 3 + y * 5 + k * 70 + (x ^ y)); };
            if (c.tile > 0) {
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.tile);
                TIFFSetField(tif, TIFFTAG_TILELENGTH, c.tile);
                std::vector<std::uint8_t> tile(static_cast<std::size_t>(c.tile) * c.tile * c.samples);
                for (int ty = 0; ty < height; ty += c.tile)
                    for (int tx = 0; tx < width; tx += c.tile) {
                        for (int y = 0; y < c.tile; ++y)
                            for (int x = 0; x < c.tile; ++x)
                                for (int k = 0; k < c.samples; ++k)
                                    tile[(static_cast<std::size_t>(y) * c.tile + x) * c.samples + k] = sample(tx + x, ty + y, k);
                        ASSERT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0);
                    }
            } else {
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
                std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * c.samples);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x)
                        for (int k = 0; k < c.samples; ++k)
                            row[static_cast<std::size_t>(x) * c.samples + k] = sample(x, y, k);
                    ASSERT_GE(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 0);
                }
            }
            TIFFClose(tif);
        }
        std::vector<std::uint32_t> whole(static_cast<std::size_t>(width) * height);
        {
            TIFF* tif = TIFFOpen(path.c_str(), "r");
            ASSERT_NE(tif, nullptr);
            ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, width, height, whole.data(), ORIENTATION_TOPLEFT, 0));
            TIFFClose(tif);
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        KitPicture picture;
        ASSERT_EQ(kit::ReadTiff(bytes.data(), bytes.size(), picture, 24), kKitOk);
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        int differences = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const std::uint8_t* p = picture.pixels.get() + 3 * i;
            differences += p[0] != TIFFGetR(whole[i]) || p[1] != TIFFGetG(whole[i]) || p[2] != TIFFGetB(whole[i]);
        }
        EXPECT_EQ(differences, 0);
    }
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
