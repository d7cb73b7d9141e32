// Files that cost far more memory than their size: sparse files of gigabytes and small pictures of
// hundreds of millions of pixels. Each is refused before the memory is taken.
#include "imaging/ImageFile.h"
#include "imaging/kit/FileFormat.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/KitSource.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/TiffCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScanScriptJpeg.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/TestImages.h"

#include "KitTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include <cstdio>

#include <unistd.h>

#include <jpeglib.h>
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

// A preview is refused only when the memory free cannot hold what it decodes: a small file of
// 400 million pixels is refused before it is decoded, and a picture of more than 64 million
// pixels, which opens as a source, is previewed.
TEST(ReaderLimits, PreviewsDecodeWhatTheMemoryFreeHolds)
{
    const auto folder = kittest::ScratchFolder();
    // A preview file of 1 MB holding 400 million pixels.
    const auto bomb = folder / "bomb.qlx";
    ASSERT_TRUE(testkit::WriteBlankPng(bomb.string(), 20000, 20000));
    EXPECT_LT(std::filesystem::file_size(bomb), 2 * kMiB);
    {
        const MemoryOverride available(1024 * kMiB);
        testkit::ResetPeakMemory();
        CImageFile preview;
        preview.SetPreviewSize(64, 64);
        EXPECT_EQ(preview.Load(bomb.string()), CImageFile::kTooLarge);
        EXPECT_EQ(preview.GetBits(), nullptr);
        const std::uint64_t growth = testkit::PeakMemoryGrowth();
        RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
        EXPECT_LT(growth, kPeakBound) << growth / kMiB << " MiB";
    }

    // 72 million pixels: read when the memory holds four bytes a pixel, refused a byte short.
    const auto large = folder / "large.png";
    ASSERT_TRUE(testkit::WriteBlankPng(large.string(), 9000, 8000));
    const std::uint64_t needed = 9000ull * 8000 * CImageFile::kPreviewBytesPerPixel;
    for (const std::uint64_t memory : {needed, needed - 1}) {
        const MemoryOverride available(memory);
        CImageFile image;
        image.SetPreviewSize(64, 64);
        EXPECT_EQ(image.Load(large.string()), memory == needed ? CImageFile::kOk : CImageFile::kTooLarge) << memory;
        EXPECT_EQ(image.GetWidth(), memory == needed ? 9000 : 0);
    }

    // A colour JPEG is weighed at the size it is decoded at: 1 MiB holds it at an eighth (200 x
    // 150) but not at a half (800 x 600).
    CImageFile colour;
    ASSERT_EQ(colour.Create(1600, 1200, 24), CImageFile::kOk);
    colour.FillSolid(RGB(200, 30, 90));
    const auto jpeg = folder / "colour.jpg";
    ASSERT_EQ(colour.Save(jpeg.string()), CImageFile::kOk);
    ASSERT_LT(std::filesystem::file_size(jpeg), 64 * 1024u);
    const MemoryOverride available(kMiB);
    CImageFile image;
    image.SetPreviewSize(100, 100);
    EXPECT_EQ(image.Load(jpeg.string()), CImageFile::kOk);
    EXPECT_EQ(image.GetWidth(), 200);
    image.SetPreviewSize(0, 0);
    EXPECT_EQ(image.Load(jpeg.string()), CImageFile::kOk); // no preview, no check
    image.SetPreviewSize(500, 500);
    EXPECT_EQ(image.Load(jpeg.string()), CImageFile::kTooLarge);
}

TEST(ReaderLimits, MemoryCheckedLoadsRefuseWhatTheMemoryLeftCannotHold)
{
    const auto path = kittest::ScratchFolder() / "small.png";
    ASSERT_TRUE(testkit::WriteBlankPng(path.string(), 100, 50));
    // What the use keeps beside the load, and what the load of a 1-bit PNG takes: its 24-bit
    // picture and the block it is converted from.
    constexpr std::uint64_t kKept = 8, kPerPixel = kKept + 4;
    struct Case {
        std::uint64_t available;
        int result;
    };
    for (const Case& c : {Case{100 * 50 * kPerPixel, CImageFile::kOk}, Case{100 * 50 * kPerPixel - 1, CImageFile::kTooLarge}}) {
        const MemoryOverride available(c.available);
        CImageFile image;
        image.SetMemoryPerPixel(kKept);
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

// A limit on the address space (RLIMIT_AS) leaves the limit less the address space mapped now
// (the size in pages of /proc/self/statm), when that is less than the system has free.
TEST(ReaderLimits, AvailableMemoryHonoursTheAddressSpaceLimit)
{
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const struct {
        const char* name;
        std::uint64_t limit;
        const char* statm;
        std::uint64_t available;
    } cases[] = {
        {"no limit", UINT64_MAX, "300000 20000 5000 100 0 90000 0\n", 8000000ull * 1024},
        {"a limit above what is free", 64ull << 30, "300000 20000 5000 100 0 90000 0\n", 8000000ull * 1024},
        {"a limit below it", 1200 * kMiB, "200000 20000 5000 100 0 90000 0\n", 1200 * kMiB - 200000 * page},
        {"mapped past the limit", 512 * kMiB, "200000 20000 5000 100 0 90000 0\n", 0},
        {"no usage to be read", 512 * kMiB, "", 8000000ull * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = kittest::ScratchFolder() / "system";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "proc/self");
        const std::string meminfo = "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\n";
        ASSERT_TRUE(kittest::WriteFile(root / "proc/meminfo", std::vector<std::uint8_t>(meminfo.begin(), meminfo.end())));
        if (*c.statm) {
            ASSERT_TRUE(kittest::WriteFile(root / "proc/self/statm",
                                           std::vector<std::uint8_t>(c.statm, c.statm + std::strlen(c.statm))));
        }
        kit::SetSystemRootForTesting(root.string());
        kit::SetAddressSpaceLimitForTesting(c.limit);
        EXPECT_EQ(kit::AvailableMemory(), c.available);
        kit::SetAddressSpaceLimitForTesting(0);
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

    // A JPEG header claiming more pixels than its bytes can hold, as its decoder refuses it: past
    // the pixel limit too large, else cut short.
    for (const auto& [w, h, result] : {std::tuple{49000, 49000, kKitErrTooLarge}, std::tuple{4800, 3200, kKitErrRead}}) {
        const auto lie = folder / ("lie" + std::to_string(w) + ".jpg");
        ASSERT_TRUE(kittest::WriteFile(lie, JpegHeader(w, h)));
        EXPECT_EQ(CImageFile::ReadPictureSize(lie.string(), width, height), result) << w;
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

namespace {

// How a TIFF page stores its samples.
struct TiffLayout {
    const char* name;
    std::uint16_t photometric, samples, bits, planar;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
    int extra = -1;            // the type of the last sample when it is an extra one
    std::uint16_t ycbcr = 1;   // YCbCr sampled in blocks of ycbcr x ycbcr
    int tile = 0;              // tiles of tile x tile instead of strips
};

// A sample of the test pattern: distinct in every row, column and sample, over the full range.
std::uint32_t PatternSample(int x, int y, int k, int bits)
{
    const std::uint32_t v = static_cast<std::uint32_t>(x * 2671 + y * 4057 + k * 19991 + (x ^ y) * 97);
    return bits == 16 ? v & 0xFFFF : (v >> 3) & 0xFF;
}

// Writes the pattern in the layout, in strips of rowsPerStrip (or tiles).
bool WriteLayoutTiff(const std::filesystem::path& path, const TiffLayout& l, int width, int height, int rowsPerStrip)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, l.orientation);
    if (l.extra >= 0) {
        const std::uint16_t extra[1] = {static_cast<std::uint16_t>(l.extra)};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, l.ycbcr, l.ycbcr);
        if (l.compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    const int bytes = l.bits / 8;
    auto put = [&](std::uint8_t* at, std::uint32_t v) {
        if (bytes == 2)
            std::memcpy(at, &v, 2); // libtiff takes 16-bit samples in the machine's order
        else
            *at = static_cast<std::uint8_t>(v);
    };
    bool ok = true;
    if (l.tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tile);
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(l.tile) * l.tile * l.samples * bytes);
        for (int ty = 0; ok && ty < height; ty += l.tile)
            for (int tx = 0; ok && tx < width; tx += l.tile) {
                for (int y = 0; y < l.tile; ++y)
                    for (int x = 0; x < l.tile; ++x)
                        for (int k = 0; k < l.samples; ++k)
                            put(&tile[((static_cast<std::size_t>(y) * l.tile + x) * l.samples + k) * bytes],
                                PatternSample(tx + x, ty + y, k, l.bits));
                ok = TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
            }
    } else if (l.photometric == PHOTOMETRIC_YCBCR && l.compression != COMPRESSION_JPEG) {
        // Blocks of ycbcr x ycbcr luma samples, then Cb and Cr, a block row at a time.
        const int n = l.ycbcr, blocks = (width + n - 1) / n;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
        for (int s = 0; ok && s < strips; ++s) {
            std::vector<std::uint8_t> strip;
            for (int by = s * rowsPerStrip; by < std::min(height, (s + 1) * rowsPerStrip); by += n)
                for (int bx = 0; bx < blocks; ++bx) {
                    for (int y = 0; y < n; ++y)
                        for (int x = 0; x < n; ++x)
                            strip.push_back(static_cast<std::uint8_t>(PatternSample(bx * n + x, by + y, 0, 8)));
                    strip.push_back(static_cast<std::uint8_t>(PatternSample(bx, by, 1, 8)));
                    strip.push_back(static_cast<std::uint8_t>(PatternSample(bx, by, 2, 8)));
                }
            ok = TIFFWriteEncodedStrip(tif, static_cast<std::uint32_t>(s), strip.data(),
                                       static_cast<tmsize_t>(strip.size())) >= 0;
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        const bool contig = l.planar == PLANARCONFIG_CONTIG;
        const int perRow = contig ? l.samples : 1;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * perRow * bytes);
        for (int plane = 0; ok && plane < (contig ? 1 : l.samples); ++plane)
            for (int y = 0; ok && y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < perRow; ++k)
                        put(&row[(static_cast<std::size_t>(x) * perRow + k) * bytes],
                            PatternSample(x, y, contig ? k : plane, l.bits));
                ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(plane)) >= 0;
            }
    }
    ok = TIFFWriteDirectory(tif) && ok;
    TIFFClose(tif);
    return ok;
}

const TiffLayout kTiffLayouts[] = {
    {"16-bit RGBA", PHOTOMETRIC_RGB, 4, 16, PLANARCONFIG_CONTIG, ORIENTATION_TOPLEFT, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA},
    {"16-bit RGB", PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_CONTIG},
    {"16-bit RGB, left side bottom", PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_CONTIG, ORIENTATION_LEFTBOT, COMPRESSION_LZW},
    {"planar RGBA", PHOTOMETRIC_RGB, 4, 8, PLANARCONFIG_SEPARATE, ORIENTATION_TOPLEFT, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA},
    {"planar RGB", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_SEPARATE, ORIENTATION_TOPLEFT, COMPRESSION_LZW},
    {"planar 16-bit RGB, bottom up, stored plain", PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_SEPARATE, ORIENTATION_BOTLEFT, COMPRESSION_NONE},
    {"CMYK", PHOTOMETRIC_SEPARATED, 4, 8, PLANARCONFIG_CONTIG},
    {"planar CMYK", PHOTOMETRIC_SEPARATED, 4, 8, PLANARCONFIG_SEPARATE, ORIENTATION_TOPLEFT, COMPRESSION_PACKBITS},
    {"YCbCr in JPEG", PHOTOMETRIC_YCBCR, 3, 8, PLANARCONFIG_CONTIG, ORIENTATION_TOPLEFT, COMPRESSION_JPEG, -1, 2},
    {"YCbCr in blocks of 2 x 2", PHOTOMETRIC_YCBCR, 3, 8, PLANARCONFIG_CONTIG, ORIENTATION_TOPLEFT, COMPRESSION_ADOBE_DEFLATE, -1, 2},
    {"YCbCr in blocks of 4 x 4", PHOTOMETRIC_YCBCR, 3, 8, PLANARCONFIG_CONTIG, ORIENTATION_TOPLEFT, COMPRESSION_NONE, -1, 4},
    {"orientation 3", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, ORIENTATION_BOTRIGHT},
    {"orientation 3 with alpha", PHOTOMETRIC_RGB, 4, 8, PLANARCONFIG_CONTIG, ORIENTATION_BOTRIGHT, COMPRESSION_NONE, EXTRASAMPLE_ASSOCALPHA},
    {"16-bit grey", PHOTOMETRIC_MINISBLACK, 1, 16, PLANARCONFIG_CONTIG},
    {"16-bit grey, white is zero", PHOTOMETRIC_MINISWHITE, 1, 16, PLANARCONFIG_CONTIG, ORIENTATION_TOPRIGHT, COMPRESSION_NONE},
    {"16-bit RGB in tiles", PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_CONTIG, ORIENTATION_TOPLEFT, COMPRESSION_ADOBE_DEFLATE, -1, 1, 32},
};

} // namespace

// Every layout libtiff's RGBA reader takes is read a band of rows at a time, each row decoded on
// its own (planes through handles of their own), and comes out as that reader gives it read whole:
// in one strip, in strips of a few rows, and in a page whose height is no multiple of its blocks.
// A long read asks the thread's cancel check as it goes.
// A page that declares thousands of samples a pixel makes every row of a small picture megabytes
// long: the file is refused before its rows are read, not read row by row at that width.
TEST(ReaderLimits, TiffRowsFarWiderThanTheirPixelsAreRefused)
{
    // 300 x 377 pixels of 12289 samples of 16 bits, in 249 bytes.
    const std::vector<std::uint8_t> bytes = {
        0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x2c, 0x01, 0x00, 0x00, 0x01, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x79, 0x01, 0x00, 0x00,
        0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x86, 0x00, 0x00, 0x00, 0x15, 0x01, 0x03,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x30, 0x00, 0x00, 0x16, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x2c, 0x01, 0x00, 0x00, 0x17, 0x01, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0xc5, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2f, 0x00,
        0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xa0, 0xf7, 0x4f, 0x6d, 0x0e, 0x37, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00, 0x20, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3e, 0x78, 0x32, 0xbf, 0x01};
    KitPicture picture;
    EXPECT_EQ(kit::ReadTiff(bytes.data(), bytes.size(), picture, 24), kKitErrTooComplex);
    EXPECT_FALSE(picture.pixels);
}

TEST(ReaderLimits, EveryTiffLayoutReadsInBandsAsLibtiffReadsItWhole)
{
    const int width = 150;
    for (const TiffLayout& layout : kTiffLayouts)
        for (const int height : {96, 101})
            for (const bool oneStrip : {true, false}) {
                if (layout.compression == COMPRESSION_JPEG && height % 16 != 0)
                    continue;
                SCOPED_TRACE(std::string(layout.name) + ", height " + std::to_string(height) +
                             (oneStrip ? ", one strip" : ", strips"));
                const int rowsPerStrip = oneStrip ? height : layout.compression == COMPRESSION_JPEG ? 16 : 8;
                const auto path = kittest::ScratchFolder() / "layout.tif";
                ASSERT_TRUE(WriteLayoutTiff(path, layout, width, height, rowsPerStrip));
                std::vector<std::uint32_t> whole(static_cast<std::size_t>(width) * height);
                {
                    TIFF* tif = TIFFOpen(path.c_str(), "r");
                    ASSERT_NE(tif, nullptr);
                    ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, width, height, whole.data(), ORIENTATION_TOPLEFT, 0));
                    TIFFClose(tif);
                }
                const std::vector<std::uint8_t> bytes = kittest::ReadFile(path);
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

                int asked = 0;
                kit::SetCancelCheck([&asked] {
                    ++asked;
                    return true;
                });
                KitPicture cancelled;
                EXPECT_EQ(kit::ReadTiff(bytes.data(), bytes.size(), cancelled, 24), kKitErrCancelled);
                kit::SetCancelCheck({});
                EXPECT_GE(asked, 1);
                EXPECT_FALSE(cancelled.pixels);
            }
}

namespace {

struct ScanScript {
    const char* name;
    bool colour;  // three components sampled 4:2:0, else grey
    int bitSteps; // scans per coefficient: a first scan and bitSteps - 1 refinements
};

// The picture of a JPEG as libjpeg decodes it by default, rows of RGB (or grey) samples.
std::vector<std::uint8_t> LibjpegPixels(const std::vector<std::uint8_t>& jpeg, int& components)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    components = cinfo.output_components;
    const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    std::vector<std::uint8_t> pixels(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

} // namespace

// A progressive JPEG split into scans of one coefficient each is intact: decoded as libjpeg decodes
// it, however many scans it takes. The same scan repeated is work no intact file asks for, and is
// refused as soon as it passes the bound, however little of each block it holds.
TEST(ReaderLimits, ProgressiveJpegsOfOneCoefficientPerScanDecodeAsLibjpegDoes)
{
    const ScanScript scripts[] = {
        {"grey, 64 scans", false, 1},
        {"4:2:0, 66 scans", true, 1},
        {"grey, refined: 128 scans", false, 2},
        {"4:2:0, refined: 132 scans", true, 2},
    };
    kit::SetJpegDctScale(1, 1);
    for (const auto& [width, height] : {std::pair{64, 48}, std::pair{333, 250}})
        for (const ScanScript& script : scripts) {
            SCOPED_TRACE(std::string(script.name) + " at " + std::to_string(width) + " x " + std::to_string(height));
            CImageFile source;
            kittest::MakeRgb(source, width, height, 5);
            const std::vector<std::uint8_t> jpeg =
                testkit::OneCoefficientPerScanJpeg(source.GetBits(), width, height, script.colour, script.bitSteps);
            int components = 0;
            const std::vector<std::uint8_t> expected = LibjpegPixels(jpeg, components);
            KitPicture decoded;
            ASSERT_EQ(kit::ReadJpeg(jpeg.data(), jpeg.size(), decoded, components == 1 ? 8 : 24), kKitOk);
            ASSERT_EQ(decoded.BufferSize(), expected.size());
            EXPECT_EQ(std::memcmp(decoded.pixels.get(), expected.data(), expected.size()), 0);

            // The last scan again and again.
            std::size_t last = 0;
            for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
                if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
                    last = i;
            std::vector<std::uint8_t> repeated(jpeg.begin(), jpeg.end() - 2);
            for (int i = 0; i < 400; ++i)
                repeated.insert(repeated.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
            repeated.insert(repeated.end(), {0xFF, 0xD9});
            EXPECT_EQ(kit::ReadJpeg(repeated.data(), repeated.size(), decoded, components == 1 ? 8 : 24),
                      kKitErrTooComplex);
        }
}

// Each scan of a progressive JPEG costs a pass over its components' blocks, however little it
// holds. Scans of one coefficient in more bits than any encoder writes ask for more passes than
// the picture needs; they are refused from their markers, before a row is decoded (the decode's
// progress, which asks the cancel check, never runs).
TEST(ReaderLimits, ProgressiveJpegsOfTooManyPassesAreRefusedBeforeTheyAreDecoded)
{
    const ScanScript bombs[] = {
        {"grey, 3 bits: 192 scans", false, 3},
        {"grey, 11 bits: 704 scans", false, 11},
        {"4:2:0, 3 bits: 198 scans", true, 3},
    };
    CImageFile source;
    kittest::MakeRgb(source, 96, 80, 9);
    for (const ScanScript& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        const std::vector<std::uint8_t> jpeg =
            testkit::OneCoefficientPerScanJpeg(source.GetBits(), 96, 80, bomb.colour, bomb.bitSteps);
        int asked = 0;
        kit::SetCancelCheck([&asked] {
            ++asked;
            return false;
        });
        KitPicture decoded;
        EXPECT_EQ(kit::ReadJpeg(jpeg.data(), jpeg.size(), decoded, bomb.colour ? 24 : 8), kKitErrTooComplex);
        kit::SetCancelCheck({});
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(decoded.pixels);
    }
}

namespace {

// A page of one strip of zeros in the layout (deflated fast: the strip is long).
bool WriteFlatLayoutTiff(const std::filesystem::path& path, const TiffLayout& l, int width, int height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, l.orientation);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (l.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    if (l.extra >= 0) {
        const std::uint16_t extra[1] = {static_cast<std::uint16_t>(l.extra)};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, l.ycbcr, l.ycbcr);
        if (l.compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    const bool contig = l.planar == PLANARCONFIG_CONTIG;
    const tmsize_t scan = TIFFScanlineSize(tif);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(scan > 0 ? scan : 0), 0);
    bool ok = scan > 0;
    // YCbCr in blocks is written a block row a scanline's share at a time.
    for (int plane = 0; ok && plane < (contig ? 1 : l.samples); ++plane)
        for (int y = 0; ok && y < height; ++y)
            ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(plane)) >= 0;
    ok = TIFFWriteDirectory(tif) && ok;
    TIFFClose(tif);
    return ok;
}

// A fax page of width x height, all white, in one G4 strip.
bool WriteFaxPage(const std::filesystem::path& path, int width, int height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width + 7) / 8, 0);
    bool ok = true;
    for (int y = 0; ok && y < height; ++y)
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
    TIFFClose(tif);
    return ok;
}

} // namespace

// Pages of one strip cost what their picture costs: every layout is read a band at a time, and a
// one-bit page goes to 24 bits with no 8-bit picture between. Each load runs in a child process,
// which measures its peak and its time.
TEST(ReaderLimits, PagesOfOneStripCostTheirPictureInEveryLayout)
{
    const auto folder = kittest::ScratchFolder();
    struct Case {
        std::string name;
        int width, height;
    };
    std::vector<Case> cases;
    const int side = 2400;
    for (const TiffLayout& layout : kTiffLayouts) {
        if (layout.tile > 0)
            continue;
        const std::string name = std::string(layout.name) + ".tif";
        ASSERT_TRUE(WriteFlatLayoutTiff(folder / name, layout, side, side)) << name;
        cases.push_back({name, side, side});
    }
    ASSERT_TRUE(WriteFaxPage(folder / "fax.tif", 8000, 8000));
    ASSERT_LT(std::filesystem::file_size(folder / "fax.tif"), 64 * 1024u);
    cases.push_back({"fax.tif", 8000, 8000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        const testkit::ChildRun run = testkit::RunInChild([&] {
            CImageFile image;
            const int result = image.Load(path);
            if (result != CImageFile::kOk)
                return std::to_string(result);
            return std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight());
        });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.text, std::to_string(c.width) + " x " + std::to_string(c.height));
        RecordProperty(c.name + "_peak_kib", std::to_string(run.peakGrowth / 1024));
        RecordProperty(c.name + "_cpu_ms", std::to_string(static_cast<long>(run.cpuSeconds * 1000)));
        if (std::getenv("CORVALA_PRINT_PEAKS"))
            std::printf("%-45s peak +%llu MiB, %.2f s\n", c.name.c_str(),
                        static_cast<unsigned long long>(run.peakGrowth / kMiB), run.cpuSeconds);
        // The file's bytes and the 24-bit picture, AddressSanitizer's shadow of them, and a few bands.
        const std::uint64_t held = static_cast<std::uint64_t>(c.width) * c.height * 3 + std::filesystem::file_size(path);
        EXPECT_LT(run.peakGrowth, held + held / 4 + 6 * kMiB) << run.peakGrowth / kMiB << " MiB";
    }
}
