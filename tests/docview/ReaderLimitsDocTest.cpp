// The document's readers of outside files against files that cost far more memory than their size,
// and the leftovers of saves killed before their rename.
#include "DocviewFixture.h"

#include "composition/ProjectFile.h"
#include "platform/base/ReplaceFile.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/MemoryBudget.h"
#include "platform/qt/GuardedApplication.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScanScriptJpeg.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/TestImages.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <tiffio.h>
#include <zlib.h>


namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kPeakBound = 96 * kMiB;
// AddressSanitizer's shadow and its quarantine of freed blocks are resident beside what a load
// takes itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSanitizerSlack = 1.25;
#else
constexpr double kSanitizerSlack = 1.0;
#endif

using ReaderLimitsDocTest = DocviewFixture;

const std::vector<std::uint8_t> kMagic = {0x91, 0xD5, 0x12, 0x00};

// A small project: a grey backdrop and one source.
void MakeProject(CCorvalaDoc& doc)
{
    doc.OnNewDocument();
    const std::vector<std::uint8_t> back(48 * 32 * 3, 120), source(16 * 12 * 3, 200);
    doc.m_composition.SetBackdrop(back.data(), 48, 32);
    doc.m_workspace.AddObjectFromRgb(source.data(), 16, 12, "source.png", 1.0, 0);
    doc.m_composition.RenderDraft();
}

} // namespace

using testkit::MakeSparse;
using testkit::MemoryOverride;

// A large file is never read whole: one of another kind is refused at its magic number, one that
// only begins like a project at the first block whose size cannot be right, however much memory
// is free, and nothing of it reaches the project on screen. Zeros after the magic number are an empty project of
// the oldest form, and what follows its blocks is not read.
TEST_F(ReaderLimitsDocTest, LargeProjectsAreRefusedBeforeTheyAreRead)
{
    const std::uint64_t threeGiB = 3072 * kMiB;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> head;
        std::string outcome; // "opened" or "refused", then the messages
    };
    std::vector<std::uint8_t> counted = kMagic;
    counted.insert(counted.end(), {0x40, 0x42, 0x0F, 0x00}); // a million objects
    const Case cases[] = {
        {"zeros.cvl", {}, "refused|Error opening file\nThis isn't Corvala Project file"},
        {"magic.cvl", kMagic, "opened|the project on screen changed"},
        {"counted.cvl", counted, "refused|Unexpected file format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeSparse(Path(c.name), threeGiB, c.head));
        const testkit::ChildRun run = testkit::RunInChild([&] {
            const MemoryOverride available(64 * 1024 * kMiB);
            CCorvalaDoc doc;
            MakeProject(doc);
            const CCompObject* firstObject = doc.m_workspace.GetObjectList().GetAt(0);
            doc.SetPathName(Path("current.cvl"), false);
            doc.SetModifiedFlag(FALSE);
            messages.clear();
            std::string text = doc.OpenProject(Path(c.name)) ? "opened" : "refused";
            for (const std::string& m : messages)
                text += "|" + m;
            // The open marks the document before reading whatever the outcome: its caller then
            // replaces a refused project with a new one.
            if (doc.GetPathName() != Path("current.cvl") || doc.m_workspace.GetObjectList().GetAt(0) != firstObject)
                text += "|the project on screen changed";
            return text;
        });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.text, c.outcome);
        RecordProperty(c.name + "_peak_kib", std::to_string(run.peakGrowth / 1024));
        EXPECT_LT(run.peakGrowth, kPeakBound) << run.peakGrowth / kMiB << " MiB";
    }
}

// A picture too large for the memory free is refused before it is decoded, with the program's
// memory report, and the project stays as it was.
TEST_F(ReaderLimitsDocTest, PictureBombsAreReportedBeforeTheyAreDecoded)
{
    // 400 million pixels in about a megabyte, wider than high, once as PNG (the 32-bit source path)
    // and once under another name (the path of every other format).
    const std::string png = Path("bomb.png");
    ASSERT_TRUE(testkit::WriteBlankPng(png, 25000, 16000));
    const std::string other = Path("bomb.pic");
    std::filesystem::copy_file(png, other);

    CCorvalaDoc doc;
    MakeProject(doc);
    const int objects = doc.m_workspace.GetObjectList().GetCount();
    const std::uint8_t* backdrop = doc.m_composition.m_pBackdrop;
    const MemoryOverride available(1024 * kMiB);
    const std::function<void()> loads[] = {
        [&] { doc.AddSource(png); },
        [&] { doc.AddSource(other); },
        [&] { doc.SetBackdrop(png); },
    };
    for (std::size_t i = 0; i < std::size(loads); ++i) {
        SCOPED_TRACE(i);
        messages.clear();
        testkit::ResetPeakMemory();
        EXPECT_FALSE(CGuardedApplication::Reporting(loads[i]));
        const std::uint64_t growth = testkit::PeakMemoryGrowth();
        RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
        EXPECT_LT(growth, kPeakBound) << growth / kMiB << " MiB";
        EXPECT_EQ(messages, std::vector<std::string>{CGuardedApplication::kMemoryMessage});
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), objects);
        EXPECT_EQ(doc.m_composition.m_pBackdrop, backdrop);
    }
}

namespace {

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void PutLe16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A GIF of one black pixel at (left, top) on a logical screen of screenWidth x screenHeight,
// lengthened by a comment of `padding` bytes (the decoders believe a picture only as large as a
// file that size can hold).
std::vector<std::uint8_t> Gif(int screenWidth, int screenHeight, int left, int top, int padding)
{
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(g, screenWidth);
    PutLe16(g, screenHeight);
    g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // two global colours
    g.insert(g.end(), {0x21, 0xFE});
    for (; padding > 0; padding -= 255) {
        g.push_back(255);
        g.insert(g.end(), 255, 'x');
    }
    g.push_back(0);
    g.push_back(0x2C);
    PutLe16(g, left);
    PutLe16(g, top);
    PutLe16(g, 1);
    PutLe16(g, 1);
    g.push_back(0);
    // LZW, minimum code size 2: clear, pixel 0, end.
    g.insert(g.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
    return g;
}

// A grey progressive JPEG of side x side (a multiple of 1024) whose first scan gives every block
// its DC coefficient (one bit a block) and whose `acScans` refinement scans after it each pass over
// every coefficient of every block with a few bytes: runs of 16384 empty blocks, one bit of code
// and 14 of length each.
std::vector<std::uint8_t> ScanBombJpeg(int side, int acScans)
{
    std::vector<std::uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    j.insert(j.end(), 64, 1);
    j.insert(j.end(), {0xFF, 0xC2, 0, 11, 8, static_cast<std::uint8_t>(side >> 8), static_cast<std::uint8_t>(side),
                       static_cast<std::uint8_t>(side >> 8), static_cast<std::uint8_t>(side), 1, 1, 0x11, 0});
    // DC table 0: one code of one bit, for category 0; AC table 0: one code of one bit, for a run
    // of 2^14 empty blocks and more.
    for (const std::uint8_t table : {0x00, 0x10}) {
        j.insert(j.end(), {0xFF, 0xC4, 0, 20, table, 1});
        j.insert(j.end(), 15, 0);
        j.push_back(table == 0x00 ? 0x00 : 0xE0);
    }
    const std::size_t blocks = static_cast<std::size_t>(side / 8) * static_cast<std::size_t>(side / 8);
    j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0x00});
    j.insert(j.end(), blocks / 8, 0);
    const std::size_t bits = blocks / 16384 * 15;
    for (int scan = 0; scan < acScans; ++scan) {
        j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0x10});
        j.insert(j.end(), bits / 8, 0);
        if (bits % 8)
            j.push_back(static_cast<std::uint8_t>(0xFF >> (bits % 8)));
    }
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutLe16(out, static_cast<int>(v & 0xFFFF));
    PutLe16(out, static_cast<int>(v >> 16));
}

// An EMF of a frame x frame pixels holding `records` bitmap records each drawn over it all: an
// RLE8 bitmap of width x height whose rows are all empty, padded to the length the RLE reader
// believes such a picture needs.
std::vector<std::uint8_t> EmfWithLargeBitmap(int width, int height, int frame = 100, int records = 1)
{
    std::vector<std::uint8_t> rle;
    for (int y = 0; y < height; ++y)
        rle.insert(rle.end(), {0, 0});
    rle.insert(rle.end(), {0, 1});
    rle.resize((std::max<std::size_t>(rle.size(), static_cast<std::size_t>(width) * height / 1024 + 1) + 3) / 4 * 4, 0);
    const auto last = static_cast<std::uint32_t>(frame - 1), size = static_cast<std::uint32_t>(frame);
    std::vector<std::uint8_t> record;
    PutLe32(record, 81); // StretchDIBits
    PutLe32(record, static_cast<std::uint32_t>(80 + 40 + 1024 + rle.size()));
    for (std::uint32_t v : {0u, 0u, last, last, 0u, 0u, 0u, 0u})
        PutLe32(record, v); // bounds, destination, source position
    PutLe32(record, static_cast<std::uint32_t>(width));
    PutLe32(record, static_cast<std::uint32_t>(height));
    for (std::uint32_t v : {80u, 40u + 1024u, 80u + 40u + 1024u, static_cast<std::uint32_t>(rle.size()), 0u, 0x00CC0020u,
                            size, size})
        PutLe32(record, v);
    for (std::uint32_t v : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
        PutLe32(record, v);
    PutLe16(record, 1);
    PutLe16(record, 8);
    for (std::uint32_t v : {1u, static_cast<std::uint32_t>(rle.size()), 0u, 0u, 256u, 0u})
        PutLe32(record, v);
    record.insert(record.end(), 1024, 0x80); // the colour table
    record.insert(record.end(), rle.begin(), rle.end());
    std::vector<std::uint8_t> end;
    for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u})
        PutLe32(end, v);
    // Header: bounds, a frame of frame x frame pixels at 96 an inch, the reference device.
    const auto hundredths = static_cast<std::uint32_t>(std::llround(frame * 2540.0 / 96.0)) - 1;
    std::vector<std::uint8_t> e;
    for (std::uint32_t v : {1u, 88u, 0u, 0u, last, last, 0u, 0u, hundredths, hundredths, 0x464D4520u, 0x10000u})
        PutLe32(e, v);
    PutLe32(e, static_cast<std::uint32_t>(88 + record.size() * static_cast<std::size_t>(records) + end.size()));
    PutLe32(e, static_cast<std::uint32_t>(records + 2));
    PutLe16(e, 1);
    PutLe16(e, 0);
    for (std::uint32_t v : {0u, 0u, 0u, 9600u, 9600u, 2540u, 2540u})
        PutLe32(e, v);
    for (int i = 0; i < records; ++i)
        e.insert(e.end(), record.begin(), record.end());
    e.insert(e.end(), end.begin(), end.end());
    return e;
}

// A placeable WMF of 100 x 100 pixels with an object table of `objects` slots and `creates`
// records that each make a brush (none deleted: the table fills, and the rest are dropped).
std::vector<std::uint8_t> WmfWithManyObjects(int objects, int creates)
{
    std::vector<std::uint8_t> w;
    PutLe32(w, 0x9AC6CDD7);
    for (int v : {0, 0, 0, 100, 100, 96})
        PutLe16(w, v);
    PutLe32(w, 0);
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= static_cast<std::uint16_t>(w[i] | w[i + 1] << 8);
    PutLe16(w, checksum);
    const std::uint32_t words = 9 + static_cast<std::uint32_t>(creates) * 7 + 3;
    for (int v : {1, 9, 0x300})
        PutLe16(w, v);
    PutLe32(w, words);
    PutLe16(w, objects);
    PutLe32(w, 7);
    PutLe16(w, 0);
    for (int i = 0; i < creates; ++i) {
        PutLe32(w, 7);
        for (int v : {0x02FC, 0, 0x00FF, 0, 0})
            PutLe16(w, v);
    }
    PutLe32(w, 3);
    PutLe16(w, 0);
    return w;
}

// A TIFF of one deflated strip of width x height RGBA pixels of `bits` bits a sample (alpha not
// associated), all 0; the strip is compressed as it is made, never held whole.
bool WriteOneStripRgbaTiff(const std::string& path, int width, int height, int bits)
{
    std::vector<std::uint8_t> strip(1 << 16);
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK)
        return false;
    const std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4 * (bits / 8), 0);
    std::size_t used = 0;
    for (int y = 0; y <= height; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        int result = Z_OK;
        do {
            if (strip.size() - used < 4096)
                strip.resize(strip.size() * 2);
            z.next_out = strip.data() + used;
            z.avail_out = static_cast<uInt>(strip.size() - used);
            result = deflate(&z, flush);
            used = strip.size() - z.avail_out;
        } while (z.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&z);
    strip.resize(used);
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0};
    PutLe32(t, 8);
    struct Entry {
        int tag, type;
        std::uint32_t count, value;
    };
    const std::uint32_t bitsAt = 8 + 2 + 11 * 12 + 4, stripAt = bitsAt + 8;
    const Entry entries[] = {{256, 4, 1, static_cast<std::uint32_t>(width)},
                             {257, 4, 1, static_cast<std::uint32_t>(height)},
                             {258, 3, 4, bitsAt},
                             {259, 3, 1, COMPRESSION_ADOBE_DEFLATE},
                             {262, 3, 1, PHOTOMETRIC_RGB},
                             {273, 4, 1, stripAt},
                             {277, 3, 1, 4},
                             {278, 4, 1, static_cast<std::uint32_t>(height)},
                             {279, 4, 1, static_cast<std::uint32_t>(strip.size())},
                             {284, 3, 1, PLANARCONFIG_CONTIG},
                             {338, 3, 1, EXTRASAMPLE_UNASSALPHA}};
    PutLe16(t, static_cast<int>(std::size(entries)));
    for (const Entry& e : entries) {
        PutLe16(t, e.tag);
        PutLe16(t, e.type);
        PutLe32(t, e.count);
        PutLe32(t, e.value);
    }
    PutLe32(t, 0);
    for (int i = 0; i < 4; ++i)
        PutLe16(t, bits);
    t.insert(t.end(), strip.begin(), strip.end());
    return WriteBytes(path, t);
}

// A TIFF opened for writing, 8 bits a sample in contiguous deflated strips; null when it cannot be.
TIFF* OpenDeflatedTiff(const std::string& path, int width, int height, int samples, int photometric,
                       int rowsPerStrip)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return nullptr;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    return tif;
}

// A grey TIFF of zeros, deflated, with the resolution given (pixels stretched when they differ).
bool WriteGreyTiff(const std::string& path, int width, int height, float resolutionX, float resolutionY)
{
    TIFF* tif = OpenDeflatedTiff(path, width, height, 1, PHOTOMETRIC_MINISBLACK, 256);
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolutionX);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolutionY);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width), 0);
    bool ok = true;
    for (int y = 0; ok && y < height; ++y)
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
    TIFFClose(tif);
    return ok;
}

// A 12-bit grey TIFF of a gradient in deflated tiles of 64 x 64.
bool WriteTiled12BitTiff(const std::string& path, int width, int height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 12);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 64);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 64);
    std::vector<std::uint8_t> tile(64 * 64 * 12 / 8);
    bool ok = true;
    for (int ty = 0; ok && ty < height; ty += 64)
        for (int tx = 0; ok && tx < width; tx += 64) {
            for (std::size_t i = 0; i < tile.size(); ++i)
                tile[i] = static_cast<std::uint8_t>(tx + ty + i / 96);
            ok = TIFFWriteTile(tif, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0) >= 0;
        }
    TIFFClose(tif);
    return ok;
}

// An 8-bit grey TIFF of width x height whose one strip holds a few bytes: far too few for the page.
bool WriteShortTiff(const std::string& path, int width, int height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<std::uint8_t> bytes(100, 0x40);
    const bool ok = TIFFWriteRawStrip(tif, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

// An RGB TIFF of bands of colour, deflated, in strips of 16 rows.
bool WriteRgbTiff(const std::string& path, int width, int height)
{
    TIFF* tif = OpenDeflatedTiff(path, width, height, 3, PHOTOMETRIC_RGB, 16);
    if (!tif)
        return false;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    bool ok = true;
    for (int y = 0; ok && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x / 64 * 40);
            row[3 * x + 1] = static_cast<std::uint8_t>(y / 64 * 40);
            row[3 * x + 2] = 90;
        }
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// A genuine grey progressive JPEG holding only its first scan (the DC coefficients, all 0):
// one bit per 8 x 8 block, so 400 million pixels take 0.78 MB.
std::vector<std::uint8_t> DcOnlyJpeg(int width, int height)
{
    std::vector<std::uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    j.insert(j.end(), 64, 1);
    j.insert(j.end(), {0xFF, 0xC2, 0, 11, 8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                       static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
    // DC table 0: one code of one bit, for category 0.
    j.insert(j.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
    j.insert(j.end(), 15, 0);
    j.push_back(0);
    j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0x00});
    const std::uint64_t blocks = static_cast<std::uint64_t>((width + 7) / 8) * static_cast<std::uint64_t>((height + 7) / 8);
    j.insert(j.end(), static_cast<std::size_t>((blocks + 7) / 8), 0);
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

// An .hpi file of a picture without a mask.
std::vector<std::uint8_t> HpiOf(const std::vector<std::uint8_t>& jpeg)
{
    std::vector<std::uint8_t> h = {0x89, 'H', 'P', 'I', 0, 0, 0, 0};
    auto put32 = [&h](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(100);
    put32(28);
    put32(static_cast<std::uint32_t>(jpeg.size()));
    put32(0);
    put32(0);
    h.insert(h.end(), jpeg.begin(), jpeg.end());
    return h;
}

// A progressive JPEG of 256 x 256 with detail in every scan, and the offsets of its scans.
std::vector<std::uint8_t> ProgressiveJpeg(std::vector<std::size_t>& scans)
{
    KitPicture picture;
    picture.width = picture.height = 256;
    picture.bitsPerPixel = 24;
    EXPECT_EQ(picture.Allocate(), kKitOk);
    for (std::size_t i = 0; i < picture.BufferSize(); ++i)
        picture.pixels.get()[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    kit::JpegWriteOptions options;
    options.progressive = true;
    std::vector<std::uint8_t> jpeg;
    EXPECT_EQ(kit::WriteJpeg(picture, jpeg, options), kKitOk);
    scans.clear();
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            scans.push_back(i);
    return jpeg;
}

// A WBMP of width x height with bytes after its pixels (which detection by content refuses).
std::vector<std::uint8_t> WbmpWithTail(int width, int height)
{
    std::vector<std::uint8_t> w = {0, 0};
    for (int v : {width, height}) {
        std::vector<std::uint8_t> digits;
        do {
            digits.push_back(static_cast<std::uint8_t>(v & 0x7F));
            v >>= 7;
        } while (v);
        for (std::size_t i = digits.size(); i-- > 0;)
            w.push_back(static_cast<std::uint8_t>(digits[i] | (i ? 0x80 : 0)));
    }
    w.insert(w.end(), static_cast<std::size_t>((width + 7) / 8) * static_cast<std::size_t>(height), 0x5A);
    w.insert(w.end(), 16, 0xEE);
    return w;
}

// The bytes of the project saved by `doc` with one picture block replaced by `png`, with its
// length: the backdrop's (after the working size width x height and its flag), or else the first
// object's.
std::vector<std::uint8_t> ProjectWithPng(CCorvalaDoc& doc, const std::string& path, bool backdrop, int width,
                                         int height, const std::vector<std::uint8_t>& png)
{
    if (!doc.SaveProject(path))
        return {};
    std::vector<std::uint8_t> bytes = ReadAll(path);
    auto intAt = [&bytes](std::size_t at) {
        return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                         static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), signature.begin(), signature.end())) {
        const auto pos = static_cast<std::size_t>(at - bytes.begin());
        const std::size_t length = static_cast<std::size_t>(intAt(pos - 4));
        if (backdrop != (intAt(pos - 16) == width && intAt(pos - 12) == height && intAt(pos - 8) == 1))
            continue;
        std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos - 4));
        PutLe32(out, static_cast<std::uint32_t>(png.size()));
        out.insert(out.end(), png.begin(), png.end());
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos + length), bytes.end());
        return out;
    }
    return {};
}

// The bytes of a project of `count` copies of the one object `doc` holds, each with the picture
// block (size and PNG) replaced: `width` x `height` stored as `png`, or an empty block when `png`
// is empty (a lost picture). With `text` the objects are text objects, whose pictures may be wider
// than a draft. The copies take ids 1..count; the composition block is the saved one.
std::vector<std::uint8_t> ProjectOfCopies(CCorvalaDoc& doc, const std::string& path, bool text, int count,
                                          int width, int height, const std::vector<std::uint8_t>& png)
{
    CCompObject* object = doc.m_workspace.GetObjectList().GetAt(0);
    object->m_strText = text ? "text" : "";
    if (!doc.SaveProject(path))
        return {};
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    auto intAt = [&bytes](std::size_t at) {
        return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                         static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    // The record runs from after the magic and the count to the list's closing 0, before the
    // composition block's marker string.
    const std::string marker = "\x09" "Corvala3D";
    const auto block = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto picture = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
    if (block == bytes.end() || picture == bytes.end() || picture > block)
        return {};
    const auto pos = static_cast<std::size_t>(picture - bytes.begin());
    const std::size_t end = static_cast<std::size_t>(block - bytes.begin()) - 4;
    std::vector<std::uint8_t> head(bytes.begin() + 12, bytes.begin() + static_cast<std::ptrdiff_t>(pos - 12));
    std::vector<std::uint8_t> tail(bytes.begin() + static_cast<std::ptrdiff_t>(pos + intAt(pos - 4)),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + 4);
    PutLe32(out, static_cast<std::uint32_t>(count));
    for (int id = 1; id <= count; ++id) {
        PutLe32(out, static_cast<std::uint32_t>(id));
        out.insert(out.end(), head.begin(), head.end());
        PutLe32(out, static_cast<std::uint32_t>(width));
        PutLe32(out, static_cast<std::uint32_t>(height));
        PutLe32(out, static_cast<std::uint32_t>(png.size()));
        out.insert(out.end(), png.begin(), png.end());
        out.insert(out.end(), tail.begin(), tail.end());
    }
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
    return out;
}


} // namespace

// Every reader against files whose pictures cost far more than their headers or sizes say, and
// the honest files beside them. Each load runs in a child process, which measures its peak. A
// file is refused with a clear message before its memory is taken, or read within the memory its
// check allowed.
TEST_F(ReaderLimitsDocTest, ReadersTakeNoMoreMemoryThanTheirCheckAllowed)
{
    enum class Op { AddSource, SetBackdrop, Preview, LoadPng32, OpenProject };
    struct Case {
        std::string name;
        Op op;
        std::uint64_t availableMiB;
        std::string expected;       // "ok", a message, or the preview's result code
        double cpuSeconds = 0.0;    // the most CPU time the load may take (0: not bounded)
    };
    const std::string ok = "ok";
    // A picture too large for the memory free, or whose read runs out of it, gets the program's
    // memory report.
    const std::string outOfMemory = CGuardedApplication::kMemoryMessage;
    // A picture that cannot be read is refused without a message (only memory is told).
    const std::string refused = "refused without a message";
    std::vector<std::size_t> scans;
    const std::vector<std::uint8_t> progressive = ProgressiveJpeg(scans);
    ASSERT_GE(scans.size(), 4u);
    std::vector<std::uint8_t> noEnd(progressive.begin(), progressive.end() - 2);
    ASSERT_EQ(progressive.end()[-2], 0xFF);
    ASSERT_EQ(progressive.end()[-1], 0xD9);

    ASSERT_TRUE(WriteBytes(Path("screen1.gif"), Gif(1, 1, 15999, 11999, 64 * 1024)));
    ASSERT_TRUE(WriteBytes(Path("screen16000.gif"), Gif(16000, 12000, 15999, 11999, 64 * 1024)));
    ASSERT_TRUE(WriteBytes(Path("placed999.gif"), Gif(1, 1, 999, 999, 512)));
    ASSERT_TRUE(WriteGreyTiff(Path("fax.tif"), 7000, 7000, 8.0f, 1.0f));
    ASSERT_TRUE(WriteGreyTiff(Path("tall.tif"), 7000, 56000, 72.0f, 72.0f));
    ASSERT_TRUE(WriteGreyTiff(Path("square.tif"), 7000, 7000, 72.0f, 72.0f));
    ASSERT_TRUE(testkit::WriteBlankPng(Path("wide.png"), 100000000, 1));
    ASSERT_TRUE(testkit::WriteBlankPng(Path("wide20m.png"), 20000000, 1));
    ASSERT_TRUE(testkit::WriteBlankPng(Path("honest20m.png"), 5000, 4000));
    ASSERT_TRUE(WriteBytes(Path("dc25000.hpi"), HpiOf(DcOnlyJpeg(25000, 16000))));
    ASSERT_TRUE(WriteBytes(Path("dc20000.jpg"), DcOnlyJpeg(20000, 20000)));
    ASSERT_TRUE(WriteBytes(Path("dc4000.hpi"), HpiOf(DcOnlyJpeg(4000, 4000))));
    ASSERT_TRUE(WriteBytes(Path("progressive.jpg"), progressive));
    ASSERT_TRUE(WriteBytes(Path("no-end.jpg"), noEnd));
    ASSERT_TRUE(WriteBytes(Path("between-scans.jpg"), {progressive.begin(), progressive.begin() + scans[1]}));
    ASSERT_TRUE(WriteBytes(Path("inside-scan.jpg"),
                           {progressive.begin(), progressive.begin() + (scans[1] + scans[2]) / 2}));
    ASSERT_TRUE(WriteBytes(Path("small.wbmp"), WbmpWithTail(400, 400)));
    ASSERT_TRUE(WriteBytes(Path("large.wbmp"), WbmpWithTail(800, 800)));
    ASSERT_TRUE(MakeSparse(Path("huge.jpg"), 2048 * kMiB, {0xFF, 0xD8, 0xFF, 0xE0}));
    ASSERT_TRUE(WriteRgbTiff(Path("rgb.tif"), 3000, 3000));
    // Inputs that cost minutes or gigabytes for their few hundred kilobytes.
    ASSERT_TRUE(WriteBytes(Path("scans.jpg"), ScanBombJpeg(2048, 1000)));
    ASSERT_TRUE(WriteBytes(Path("scans.hpi"), HpiOf(ScanBombJpeg(2048, 1000))));
    ASSERT_TRUE(WriteBytes(Path("passes.jpg"), ScanBombJpeg(4096, 280)));
    ASSERT_TRUE(WriteBytes(Path("bitmap.emf"), EmfWithLargeBitmap(20000, 20000)));
    ASSERT_TRUE(WriteBytes(Path("frame.emf"), EmfWithLargeBitmap(11000, 11000, 4000)));
    ASSERT_TRUE(WriteBytes(Path("wide-row.emf"), EmfWithLargeBitmap(290000000, 1)));
    ASSERT_TRUE(WriteBytes(Path("busy.emf"), EmfWithLargeBitmap(1, 1, 2000, 9)));
    ASSERT_TRUE(WriteTiled12BitTiff(Path("tiled12.tif"), 1000, 700));
    ASSERT_TRUE(WriteShortTiff(Path("short.tif"), 8000, 8000));
    {
        // Progressive JPEGs of one coefficient a scan, grey and 4:2:0, as a transcoder writes them.
        std::vector<std::uint8_t> rgb(1600 * 1200 * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<std::uint8_t>((i % 4800) / 19 + (i / 4800) / 5 + (i % 3) * 60);
        ASSERT_TRUE(WriteBytes(Path("coefficients.jpg"), testkit::OneCoefficientPerScanJpeg(rgb.data(), 64, 48, false)));
        ASSERT_TRUE(WriteBytes(Path("coefficients420.jpg"),
                               testkit::OneCoefficientPerScanJpeg(rgb.data(), 1600, 1200, true)));
        // ... and in eleven bits each: 704 scans, each a pass over the picture.
        ASSERT_TRUE(WriteBytes(Path("bits.jpg"), testkit::OneCoefficientPerScanJpeg(rgb.data(), 1600, 1200, false, 11)));
    }
    ASSERT_TRUE(WriteBytes(Path("objects.wmf"), WmfWithManyObjects(65535, 200000)));
    ASSERT_TRUE(WriteOneStripRgbaTiff(Path("strip.tif"), 8000, 8000, 8));
    ASSERT_TRUE(WriteOneStripRgbaTiff(Path("strip16.tif"), 4000, 4000, 16));
    ASSERT_LT(std::filesystem::file_size(Path("scans.jpg")), 64 * 1024u);
    ASSERT_LT(std::filesystem::file_size(Path("bitmap.emf")), 400 * 1024u);
    ASSERT_LT(std::filesystem::file_size(Path("strip.tif")), 400 * 1024u);
    {
        ASSERT_TRUE(testkit::WriteBlankPng(Path("bomb.png"), 20000, 20000));
        const std::vector<std::uint8_t> bomb = ReadAll(Path("bomb.png"));
        CCorvalaDoc doc;
        MakeProject(doc);
        const std::vector<std::uint8_t> object = ProjectWithPng(doc, Path("saved.cvl"), false, 48, 32, bomb);
        const std::vector<std::uint8_t> backdrop = ProjectWithPng(doc, Path("saved.cvl"), true, 48, 32, bomb);
        ASSERT_FALSE(object.empty());
        ASSERT_FALSE(backdrop.empty());
        ASSERT_TRUE(WriteBytes(Path("object-bomb.cvl"), object));
        ASSERT_TRUE(WriteBytes(Path("backdrop-bomb.cvl"), backdrop));
    }
    {
        // Projects whose pictures take far more than their files: text objects at the widest a
        // text object is, 1-bit PNGs at the draft size, and empty blocks of lost pictures (blank
        // ones are made for them at the stored size, here within the working size).
        CCorvalaDoc doc;
        doc.OnNewDocument();
        const std::vector<std::uint8_t> back(1000 * 800 * 3, 90), source(16 * 12 * 3, 200);
        doc.m_composition.SetBackdrop(back.data(), 1000, 800);
        doc.m_workspace.AddObjectFromRgb(source.data(), 16, 12, "source.png", 1.0, 0);
        ASSERT_TRUE(testkit::WriteBlankPng(Path("text.png"), 8192, 2000));
        ASSERT_TRUE(testkit::WriteBlankPng(Path("draft.png"), 1000, 800));
        const std::string saved = Path("saved-copies.cvl");
        const std::vector<std::uint8_t> text = ProjectOfCopies(doc, saved, true, 8, 8192, 2000, ReadAll(Path("text.png")));
        const std::vector<std::uint8_t> bits = ProjectOfCopies(doc, saved, false, 100, 1000, 800, ReadAll(Path("draft.png")));
        const std::vector<std::uint8_t> lost = ProjectOfCopies(doc, saved, false, 100, 1000, 800, {});
        ASSERT_FALSE(text.empty());
        ASSERT_FALSE(bits.empty());
        ASSERT_FALSE(lost.empty());
        ASSERT_LT(text.size() + bits.size() + lost.size(), 2048 * 1024u);
        ASSERT_TRUE(WriteBytes(Path("text-objects.cvl"), text));
        ASSERT_TRUE(WriteBytes(Path("one-bit.cvl"), bits));
        ASSERT_TRUE(WriteBytes(Path("lost.cvl"), lost));
    }
    const std::string projectTooLarge = "Failed to open document.";
    ASSERT_GE(std::filesystem::file_size(Path("screen1.gif")), 64u * 1024);
    ASSERT_LT(std::filesystem::file_size(Path("wide.png")), 16 * 1024u);

    const Case cases[] = {
        // A GIF is as large as its screen and its image together.
        {"screen1.gif", Op::AddSource, 512, outOfMemory},
        {"screen1.gif", Op::Preview, 512, std::to_string(CImageFile::kTooLarge)},
        {"screen16000.gif", Op::AddSource, 512, outOfMemory},
        {"placed999.gif", Op::AddSource, 512, ok},
        // A TIFF of pixels that are not square is as large as it is shown.
        {"fax.tif", Op::AddSource, 512, outOfMemory},
        {"fax.tif", Op::Preview, 512, std::to_string(CImageFile::kTooLarge)},
        {"tall.tif", Op::AddSource, 512, outOfMemory},
        {"square.tif", Op::AddSource, 512, ok},
        // Bringing a picture to its draft size costs tables as long as its long side.
        {"wide.png", Op::AddSource, 1000, outOfMemory},
        {"wide.png", Op::SetBackdrop, 1000, outOfMemory},
        {"wide20m.png", Op::AddSource, 200, outOfMemory},
        {"honest20m.png", Op::AddSource, 200, ok},
        // .hpi pictures are checked like every other; progressive JPEG keeps its coefficients.
        {"dc25000.hpi", Op::LoadPng32, 1024, outOfMemory},
        {"dc4000.hpi", Op::LoadPng32, 512, ok},
        // A grey JPEG is previewed whole: 400 million pixels do not fit.
        {"dc20000.jpg", Op::Preview, 512, std::to_string(CImageFile::kTooLarge)},
        // A progressive JPEG is whole only with all its scans.
        {"progressive.jpg", Op::AddSource, 512, ok},
        {"no-end.jpg", Op::AddSource, 512, ok},
        {"between-scans.jpg", Op::AddSource, 512, refused},
        {"inside-scan.jpg", Op::AddSource, 512, refused},
        // A WBMP named so is read whatever its length; a file too large for memory says so.
        {"small.wbmp", Op::AddSource, 512, ok},
        {"large.wbmp", Op::AddSource, 512, ok},
        {"huge.jpg", Op::AddSource, 1024, outOfMemory},
        // An RGB TIFF is read into its picture, not through a second one.
        {"rgb.tif", Op::SetBackdrop, 52, ok},
        // A JPEG's scans are bounded against its picture: in number, and in passes over its blocks.
        {"scans.jpg", Op::AddSource, 512, refused, 2.0},
        {"scans.jpg", Op::Preview, 512, std::to_string(kKitErrTooComplex), 2.0},
        {"scans.hpi", Op::LoadPng32, 512, refused, 2.0},
        {"passes.jpg", Op::Preview, 512, std::to_string(kKitErrTooComplex), 2.0},
        // ... but an intact file is never refused, however finely it splits its scans.
        {"coefficients.jpg", Op::AddSource, 512, ok},
        {"coefficients420.jpg", Op::AddSource, 512, ok},
        {"coefficients420.jpg", Op::Preview, 512, ok},
        // ... yet one pass per scan past what any encoder writes is refused before it is decoded.
        {"bits.jpg", Op::AddSource, 512, refused, 1.0},
        {"bits.jpg", Op::Preview, 512, std::to_string(kKitErrTooComplex), 1.0},
        // A picture stored in a project is decoded only at the size the project stores: one that
        // claims another opens blank.
        {"object-bomb.cvl", Op::OpenProject, 1024, ok, 2.0},
        {"backdrop-bomb.cvl", Op::OpenProject, 1024, ok, 2.0},
        // A project's pictures are added up from their records before any is decoded: 8 text
        // objects of 8192 x 2000 take 500 MiB, 100 pictures of 1000 x 800 (or blank ones for them
        // when lost) 300 MiB.
        {"text-objects.cvl", Op::OpenProject, 256, projectTooLarge},
        {"one-bit.cvl", Op::OpenProject, 256, projectTooLarge},
        {"lost.cvl", Op::OpenProject, 256, projectTooLarge},
        // A metafile's bitmap is decoded at the size it is drawn at, a row at a time, however large
        // it is or its frame, and of a run-length row only the columns drawn; drawing past the work
        // the picture allows is refused as such. A table of objects is not searched for each new
        // object.
        {"bitmap.emf", Op::AddSource, 1024, ok, 2.0},
        {"frame.emf", Op::Preview, 96, ok},
        {"wide-row.emf", Op::AddSource, 64, ok, 1.0},
        {"busy.emf", Op::AddSource, 512, refused, 2.0},
        {"objects.wmf", Op::AddSource, 512, ok, 2.0},
        // A TIFF of one strip is read row by row, whatever its layout.
        {"strip.tif", Op::SetBackdrop, 350, ok},
        {"strip16.tif", Op::SetBackdrop, 200, ok},
        // A tiled page of a depth libtiff's own reader refuses is read; a page whose data is far
        // too short for its size is damaged, not too large.
        {"tiled12.tif", Op::AddSource, 128, ok},
        {"short.tif", Op::AddSource, 2048, refused, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(static_cast<int>(c.op)));
        const std::string path = Path(c.name);
        const testkit::ChildRun run = testkit::RunInChild([&] {
            const MemoryOverride available(c.availableMiB * kMiB);
            CCorvalaDoc doc;
            MakeProject(doc);
            messages.clear();
            if (c.op == Op::Preview) {
                CImageFile image;
                image.SetPreviewSize(100, 100);
                const int result = image.Load(path);
                return result == CImageFile::kOk && image.GetBits() ? ok : std::to_string(result);
            }
            bool loaded = false;
            // As the program runs a command: an exception is reported in its message box.
            CGuardedApplication::Reporting([&] {
                switch (c.op) {
                case Op::AddSource: loaded = doc.AddSource(path) != 0; break;
                case Op::SetBackdrop: loaded = doc.SetBackdrop(path) != FALSE; break;
                case Op::LoadPng32: {
                    const int objects = doc.m_workspace.GetObjectList().GetCount();
                    dialogAnswer = path;
                    doc.OnLoadPng32();
                    loaded = doc.m_workspace.GetObjectList().GetCount() == objects + 1;
                    break;
                }
                case Op::OpenProject: loaded = doc.OpenProject(path) != FALSE; break;
                case Op::Preview: break;
                }
            });
            if (loaded && messages.empty())
                return ok;
            std::string text;
            for (const std::string& m : messages)
                text += m;
            return text.empty() ? std::string("refused without a message") : text;
        });
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.text, c.expected);
        RecordProperty(c.name + "_peak_kib", std::to_string(run.peakGrowth / 1024));
        RecordProperty(c.name + "_cpu_ms", std::to_string(static_cast<long>(run.cpuSeconds * 1000)));
        if (std::getenv("CORVALA_PRINT_PEAKS"))
            std::printf("%-18s op %d: %s, peak +%llu MiB, %.2f s\n", c.name.c_str(), static_cast<int>(c.op),
                        run.text == ok ? "read" : "refused",
                        static_cast<unsigned long long>(run.peakGrowth / kMiB), run.cpuSeconds);
        const std::uint64_t bound =
            c.expected == ok ? static_cast<std::uint64_t>(c.availableMiB * kMiB * kSanitizerSlack) : kPeakBound;
        EXPECT_LE(run.peakGrowth, bound) << run.peakGrowth / kMiB << " MiB";
        EXPECT_LT(run.peakGrowth, 512 * kMiB) << run.peakGrowth / kMiB << " MiB";
        if (c.cpuSeconds > 0) {
            EXPECT_LT(run.cpuSeconds, c.cpuSeconds);
        }
    }
}


// A save removes only what killed saves of the same project left: the exact temporary form that
// holds project bytes (or nothing). The user's own files beside the project stay, whatever their
// name and content, and so do the temporary files of earlier builds (the same form as a user's
// "p.cvl.Backup"), links and folders.
TEST_F(ReaderLimitsDocTest, SavingRemovesOnlyLeftoversOfKilledSavesOfTheSameProject)
{
    CCorvalaDoc doc;
    MakeProject(doc);
    const std::string project = Path("p.cvl");
    ASSERT_TRUE(doc.SaveProject(project));
    const std::vector<std::uint8_t> copy = ReadAll(project);
    std::vector<std::uint8_t> partial = kMagic;
    partial.resize(64, 0x11);
    const std::string mark = std::string(".p.cvl") + replacefile::kTemporaryMark;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> content;
        bool removed;
    };
    const Case cases[] = {
        {"p.cvl.BACKUP", copy, false}, // the user's own copies and notes
        {"p.cvl.Backup", copy, false},
        {"p.cvl.Copy01", copy, false},
        {"p.cvl.201912", copy, false},
        {"p.cvl.Notes1", {}, false},
        {"p.cvl.AbCdEf", partial, false},             // an earlier build's temporary name
        {mark + "0a1b2c3d", copy, true},              // killed just before its rename
        {mark + "00ff00ff", partial, true},           // killed while writing
        {mark + "12345678", {}, true},                // killed before anything was written
        {mark + "9abcdef0", {'t', 'e', 'x', 't'}, false}, // not a project
        {mark + "0A1B2C3D", copy, false},             // not the exact form
        {".other.cvl" + std::string(replacefile::kTemporaryMark) + "0a1b2c3d", copy, false},
    };
    for (const Case& c : cases) {
        QFile f(QString::fromStdString(Path(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(c.content.data()), static_cast<qint64>(c.content.size()));
    }
    // A link or a folder with a leftover's name is never followed or removed.
    ASSERT_EQ(::symlink(Path("p.cvl.BACKUP").c_str(), Path(mark + "11111111").c_str()), 0);
    std::filesystem::create_directory(Path(mark + "22222222"));

    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.SaveProject(project));
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(Path(c.name)), !c.removed) << c.name;
        if (!c.removed) {
            EXPECT_EQ(ReadAll(Path(c.name)), c.content) << c.name;
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Path(mark + "11111111")));
    EXPECT_TRUE(std::filesystem::is_directory(Path(mark + "22222222")));
    EXPECT_EQ(ReadAll(project), copy);
}
