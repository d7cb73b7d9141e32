/*
 * Feeds the kit's codecs and pixel operations from memory and checks their result codes and bytes.
 * Most inputs are seeded noise pictures, which the kit's own writers, giflib or outside tools turn
 * into files; others are headers built by hand that claim sizes their data cannot fill. Expected
 * results come from arithmetic in the tests, from stored hashes, or from a second route to the
 * same picture. The cancel check, decode progress, band hook, text settings and worker thread
 * count outlive a single call, so tests that set them put them back before the locals they refer
 * to go away.
 */
#include "imaging/kit/BmpCodec.h"
#include "imaging/kit/ColorConvert.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/FileFormat.h"
#include "imaging/kit/Geometry.h"
#include "imaging/kit/GifCodec.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/KitDest.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/Paint.h"
#include "imaging/kit/PcxCodec.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/PsdCodec.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/TextRender.h"
#include "imaging/kit/TgaCodec.h"
#include "imaging/kit/TiffCodec.h"
#include "imaging/kit/WbmpCodec.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/imaging/kit/KitTestUtil.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <gif_lib.h>
#include <zlib.h>

namespace {

// Size and depth must be set before Allocate, which takes no arguments and can only go by the
// fields. The noise fills the whole buffer, so with 8 bits a pixel may hold any index from 0 to
// 255. The palette is left to the caller.
KitPicture Noise(int width, int height, int bits, unsigned seed)
{
    KitPicture pic;
    pic.width = width;
    pic.height = height;
    pic.bitsPerPixel = bits;
    pic.Allocate();
    const std::vector<std::uint8_t> bytes = testkit::NoiseBytes(pic.BufferSize(), seed);
    std::copy(bytes.begin(), bytes.end(), pic.pixels.get());
    return pic;
}

// Appends the most significant byte first, as PNG stores its numbers: 100000 is 0x000186A0 and
// goes out as 00 01 86 A0.
void PutBE32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<std::uint8_t>(x >> s));
}

// A PNG whose header claims the given size, with a tiny (valid) compressed stream.
std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height)
{
    // The fixed eight-byte PNG signature; the chunks are appended behind it.
    std::vector<std::uint8_t> v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Writes one chunk as length, type, data and CRC. The length counts the data alone, while the
    // CRC covers type and data but not the length, so those two are first joined in body. A wrong
    // CRC could get the file refused for damage before its claimed size matters.
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        PutBE32(v, static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        v.insert(v.end(), body.begin(), body.end());
        PutBE32(v, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<std::uint8_t> ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    // Bit depth 8 and colour type 2 (RGB), then zero for compression, filter and interlace. With
    // the two sizes this makes the 13 bytes an IHDR must have.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    // A complete zlib stream that inflates to no bytes at all, so the file holds no row of the
    // picture its header claims.
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return v;
}

// Output callback for giflib: UserData is the vector handed to EGifOpen. giflib takes any return
// value other than count as a failed write, so the full count goes back.
int AppendGifBytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// A GIF made with giflib: a 7 x 20 screen with background index 3 and a four-colour global map,
// holding one interlaced 4 x 17 image at (2, 1) with a 32-colour map of its own. Image pixel
// (x, row) is index row + x; its rows are stored in the four passes' order (rows 0, 8, 16, then 4,
// 12, then 2, 6, 10, 14, then the odd ones).
std::vector<std::uint8_t> PlacedInterlacedGif(GifColorType local[32])
{
    GifColorType global[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // Red rises while blue falls, so the entries differ from one another and a swap of red and
    // blue shows: entry 1 is (8, 100, 247). The caller's array is filled here and later serves as
    // the expected palette.
    for (int i = 0; i < 32; ++i)
        local[i] = {static_cast<GifByteType>(8 * i), 100, static_cast<GifByteType>(255 - 8 * i)};
    std::vector<std::uint8_t> bytes;
    int error = 0;
    // giflib keeps the address of bytes and writes through it until EGifCloseFile, so the vector
    // has to stay in place until then.
    GifFileType* gif = EGifOpen(&bytes, AppendGifBytes, &error);
    if (!gif)
        return {};
    // giflib wants a power of two for the colour count, which 4 and 32 are. The maps are copied
    // into the file object, so these two stay ours and are freed at the end.
    ColorMapObject* globalMap = GifMakeMapObject(4, global);
    ColorMapObject* localMap = GifMakeMapObject(32, local);
    bool ok = EGifPutScreenDesc(gif, 7, 20, 8, 3, globalMap) == GIF_OK &&
              EGifPutImageDesc(gif, 2, 1, 4, 17, true, localMap) == GIF_OK;
    // giflib writes lines in the order it gets them and does not interlace by itself, so the loop
    // supplies the pass order. Pass 2, for example, starts at row 2 and steps by 4: rows 2, 6, 10,
    // 14.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; ok && row < 17; row += step[pass]) {
            // The largest index is 16 + 3 = 19, which lies inside the 32-colour local map but
            // outside the four-colour global one.
            GifPixelType line[4];
            for (int x = 0; x < 4; ++x)
                line[x] = static_cast<GifPixelType>(row + x);
            ok = EGifPutLine(gif, line, 4) == GIF_OK;
        }
    // The close stands before "&& ok" so that it runs even after an earlier failure; it also
    // writes the end of the file and frees gif. A failed close makes the whole result empty.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(globalMap);
    GifFreeMapObject(localMap);
    return ok ? bytes : std::vector<std::uint8_t>{};
}

} // namespace

// The first image lands on its screen at its place with its rows in picture order, the rest of
// the screen takes the background index, and the image's own colour map is the palette.
TEST(Kit, GifImageIsPlacedDeinterlacedOnTheBackgroundWithItsOwnColours)
{
    GifColorType local[32];
    const std::vector<std::uint8_t> gif = PlacedInterlacedGif(local);
    ASSERT_FALSE(gif.empty());

    KitPicture pic;
    ASSERT_EQ(kit::ReadGif(gif.data(), gif.size(), pic), kKitOk);
    ASSERT_EQ(pic.width, 7);
    ASSERT_EQ(pic.height, 20);
    ASSERT_EQ(pic.bitsPerPixel, 8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 7; ++x) {
            // The image covers columns 2 to 5 and rows 1 to 17 of the screen. Screen pixel (3, 9)
            // is image pixel (1, 8) and must hold 8 + 1 = 9; a reader that kept the stored order
            // would put another row there. Rows are indexed as 7 bytes with no padding.
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 18;
            ASSERT_EQ(pic.pixels.get()[y * 7 + x], inside ? (y - 1) + (x - 2) : 3) << x << "," << y;
        }
    // The probe must report the image's own map as well: 32 colours need 5 bits, where the global
    // map's four would need 2. Its palette is compared below along with the one from the full
    // read.
    KitPicture probe;
    int colorBits = 0;
    ASSERT_EQ(kit::ProbeGif(gif.data(), gif.size(), probe, &colorBits), kKitOk);
    EXPECT_EQ(colorBits, 5);
    for (const KitPicture* p : {&pic, &probe}) {
        ASSERT_EQ(p->palette.size(), 32u);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(p->palette[i], (KitPaletteEntry{local[i].Blue, local[i].Green, local[i].Red, 0})) << i;
    }
}

// Covers both kinds of memory destination: one that grows a vector and one that is bound to a
// caller's block of fixed size.
TEST(Kit, MemoryDestinationsGrowOrFailWithoutWritingPastTheirBlock)
{
    std::vector<std::uint8_t> grown;
    auto growing = CKitDest::OpenMemory(grown);
    std::vector<std::uint8_t> chunk(1000, 7);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(growing->Write(chunk), kKitOk);
    // The size is checked after Close, when the five writes of 1000 bytes must all have reached
    // the vector.
    EXPECT_EQ(growing->Close(), kKitOk);
    EXPECT_EQ(grown.size(), 5000u);

    // Eight guard bytes follow the 64 that the destination is told about. They are filled with
    // 0xEE, which differs from the 7s being written, so a stray write shows.
    std::uint8_t block[64 + 8];
    std::memset(block, 0xEE, sizeof block);
    auto fixed = CKitDest::OpenMemory(block, 64);
    EXPECT_EQ(fixed->Write(chunk.data(), 60), kKitOk);
    // 60 + 10 passes the limit of 64, and the write must be refused as a whole: the loop below
    // starts at byte 60, so even the four bytes that would have fitted have to be untouched.
    EXPECT_EQ(fixed->Write(chunk.data(), 10), kKitErrWrite);
    // One byte would fit, since 60 + 1 is below 64. It is refused because the failure sticks, and
    // Close reports it once more.
    EXPECT_EQ(fixed->Write(chunk.data(), 1), kKitErrWrite); // stays failed
    EXPECT_EQ(fixed->Close(), kKitErrWrite);
    for (std::size_t i = 60; i < sizeof block; ++i)
        EXPECT_EQ(block[i], 0xEE) << i;
}

// Sizes claimed by a header must be judged before memory is taken for them. The same pic goes
// through every refused read and must end up without pixels.
TEST(Kit, HeaderSizesAreCheckedBeforeAllocating)
{
    KitPicture pic;
    // 100000 x 100000 at three bytes a pixel would be 30,000,000,000 bytes.
    const auto huge = PngClaiming(100000, 100000);
    EXPECT_EQ(kit::ReadPng(huge.data(), huge.size(), pic), kKitErrTooLarge);
    // Ten million pixels are no size to refuse, but not from a few bytes: the file is cut short.
    const auto wide = PngClaiming(50000, 200);
    // The error here is a read error rather than a size error, and the thread's last error must
    // agree with the returned code.
    EXPECT_EQ(kit::ReadPng(wide.data(), wide.size(), pic), kKitErrRead);
    EXPECT_EQ(kit::GetLastError(), kKitErrRead);

    // A GIF whose screen is 65535 x 65535 in 40 bytes.
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0,
                                     0, 0, 0, 255, 255, 255, ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0,
                                     2, 2, 0x44, 0x01, 0, ';'};
    EXPECT_EQ(kit::ReadGif(gif.data(), gif.size(), pic), kKitErrTooLarge);

    // A JPEG header claiming 60000 x 60000.
    KitPicture small = Noise(16, 16, 24, 1);
    std::vector<std::uint8_t> jpeg;
    ASSERT_EQ(kit::WriteJpeg(small, jpeg), kKitOk);
    // Looks for the baseline frame marker FF C0, starting behind the two-byte start marker. After
    // it come two length bytes and one precision byte, so height lies at i + 5 and width at i + 7,
    // high byte first. 0xEA60 is 60000. The bound i + 8 keeps the patch inside the file.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xEA;
            jpeg[i + 6] = 0x60;
            jpeg[i + 7] = 0xEA;
            jpeg[i + 8] = 0x60;
            break;
        }
    EXPECT_EQ(kit::ReadJpeg(jpeg.data(), jpeg.size(), pic), kKitErrTooLarge);
    EXPECT_EQ(pic.pixels, nullptr);
}

// The new thread has to see the defaults, no error and transparent text, although this thread has
// just set both otherwise. The locals start at the opposite values, so an unset result cannot
// pass.
TEST(Kit, LastErrorAndSettingsBelongToTheThread)
{
    kit::SetLastError(kKitErrFormat);
    kit::SetTextTransparency(false, 0x123456);
    int otherError = -1;
    bool otherTransparent = false;
    std::thread([&] {
        otherError = kit::GetLastError();
        otherTransparent = kit::GetTextTransparency();
    }).join();
    EXPECT_EQ(otherError, kKitOk);
    EXPECT_TRUE(otherTransparent);
    EXPECT_EQ(kit::GetLastError(), kKitErrFormat);
    std::uint32_t bg = 0;
    EXPECT_FALSE(kit::GetTextTransparency(&bg));
    EXPECT_EQ(bg, 0x123456u);
    // Gives this thread the default back, since later tests may run on it.
    kit::SetTextTransparency(true);
}

// A JPEG decode asks this thread's cancel check as it goes, row by row, and gives up when it says
// so; another thread's decodes do not see it.
TEST(Kit, JpegDecodesStopWhenTheirThreadsCancelCheckSaysSo)
{
    const KitPicture picture = Noise(256, 256, 24, 7);
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        kit::JpegWriteOptions options;
        options.progressive = progressive;
        std::vector<std::uint8_t> jpeg;
        ASSERT_EQ(kit::WriteJpeg(picture, jpeg, options), kKitOk);
        int asked = 0;
        // Says yes on the third question and at no other. If the decoder went on asking after
        // that, asked would pass 3, so the count proves that it stopped at the first yes.
        kit::SetCancelCheck([&asked] { return ++asked == 3; });
        KitPicture decoded;
        EXPECT_EQ(kit::ReadJpeg(jpeg.data(), jpeg.size(), decoded), kKitErrCancelled);
        EXPECT_EQ(asked, 3);
        EXPECT_FALSE(decoded.pixels);
        int otherResult = -1;
        // Runs while this thread's check is still installed; a full decode there shows that the
        // check is not shared.
        std::thread([&] {
            KitPicture other;
            otherResult = kit::ReadJpeg(jpeg.data(), jpeg.size(), other);
        }).join();
        EXPECT_EQ(otherResult, kKitOk);
        // The check refers to asked, which ends with this loop turn, so it must be removed first.
        // The checks before this point are EXPECTs, which carry on after a failure and so still
        // reach the removal.
        kit::SetCancelCheck({});
        EXPECT_EQ(kit::ReadJpeg(jpeg.data(), jpeg.size(), decoded), kKitOk);
        EXPECT_EQ(decoded.width, 256);
    }
}

namespace {

// `picture` written as a plain TIFF and copied by libtiff's tiffcp with `options` into `out`.
int TiffCopy(const KitPicture& picture, const std::string& options, std::vector<std::uint8_t>& out)
{
    // Every failing step, including a missing or failing tiffcp, comes back as kKitErrWrite, so
    // the calling test stops at its write step instead of blaming the reader.
    const std::filesystem::path folder = kittest::ScratchFolder();
    std::vector<std::uint8_t> plain;
    if (kit::WriteTiff(picture, plain) != kKitOk || !kittest::WriteFile(folder / "plain.tif", plain))
        return kKitErrWrite;
    // The command goes through the shell, so the paths are quoted in case the folder's name holds
    // spaces. The tool's messages are dropped and its exit status decides.
    const std::string command = "/usr/bin/tiffcp " + options + " '" + (folder / "plain.tif").string() + "' '" +
                                (folder / "copied.tif").string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return kKitErrWrite;
    out = kittest::ReadFile(folder / "copied.tif");
    return out.empty() ? kKitErrWrite : kKitOk;
}

} // namespace

// Every reader counts its rows on this thread's decode progress, a band at a time up to the whole
// picture (a progressive JPEG's scans are read before its rows come out, an interlaced PNG reads
// rows in seven passes); another thread's decodes do not count there. Each gives up with
// kKitErrCancelled once the thread's cancel check says so, within a band of rows.
TEST(Kit, DecodesCountTheirRowsOnTheirThreadsProgressAndStopAtCancel)
{
    // A whole number of bands, so the last band report and the end of the picture fall together
    // and exactly kBands reports are due.
    constexpr int kBands = 4, kHeight = kBands * CDecodeProgress::kBandRows;
    const KitPicture picture = Noise(48, kHeight, 24, 9);
    // One row of the table: how to make the file and how to read it back. std::function lets
    // lambdas with different captures share one type.
    struct Case {
        const char* name;
        std::function<int(std::vector<std::uint8_t>&)> write;
        std::function<int(const std::vector<std::uint8_t>&, KitPicture&)> read;
    };
    const auto readJpeg = [](const std::vector<std::uint8_t>& file, KitPicture& out) {
        return kit::ReadJpeg(file.data(), file.size(), out);
    };
    const auto readPng = [](const std::vector<std::uint8_t>& file, KitPicture& out) {
        return kit::ReadPng(file.data(), file.size(), out, 24);
    };
    const Case cases[] = {
        {"jpeg", [&](std::vector<std::uint8_t>& out) { return kit::WriteJpeg(picture, out); }, readJpeg},
        {"progressive jpeg",
         [&](std::vector<std::uint8_t>& out) {
             kit::JpegWriteOptions options;
             options.progressive = true;
             return kit::WriteJpeg(picture, out, options);
         },
         readJpeg},
        {"png", [&](std::vector<std::uint8_t>& out) { return kit::WritePng(picture, out); }, readPng},
        {"interlaced png",
         [&](std::vector<std::uint8_t>& out) {
             // The kit's plain PNG is rewritten by an outside converter, because the interlaced
             // form is needed as input. The plain file is checked first, so a failure here
             // concerns the set-up and not the decode.
             const std::filesystem::path folder = kittest::ScratchFolder();
             if (kit::WritePng(picture, out) != kKitOk || !kittest::WriteFile(folder / "plain.png", out) ||
                 !kittest::Convert("'" + (folder / "plain.png").string() + "' -interlace PNG '" +
                                   (folder / "interlaced.png").string() + "'"))
                 return kKitErrWrite;
             out = kittest::ReadFile(folder / "interlaced.png");
             return kKitOk;
         },
         readPng},
        {"bmp", [&](std::vector<std::uint8_t>& out) { return kit::WriteBmp(picture, out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadBmp(file.data(), file.size(), out); }},
        {"deflate tiff",
         [&](std::vector<std::uint8_t>& out) {
             kit::TiffWriteOptions options;
             options.compression = 8;
             return kit::WriteTiff(picture, out, options);
         },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadTiff(file.data(), file.size(), out); }},
        // Layouts read through libtiff's RGBA reader, a band of tiles or strips at a time, made by
        // libtiff's own copier (libtiff writes no old-style JPEG).
        {"tiled tiff", [&](std::vector<std::uint8_t>& out) { return TiffCopy(picture, "-t -w 64 -l 64", out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadTiff(file.data(), file.size(), out); }},
        {"ycbcr jpeg tiff strips", [&](std::vector<std::uint8_t>& out) { return TiffCopy(picture, "-c jpeg -r 16", out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadTiff(file.data(), file.size(), out); }},
        {"ycbcr jpeg tiff tiles",
         [&](std::vector<std::uint8_t>& out) { return TiffCopy(picture, "-c jpeg -t -w 32 -l 32", out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadTiff(file.data(), file.size(), out); }},
        {"tga", [&](std::vector<std::uint8_t>& out) { return kit::WriteTga(picture, out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadTga(file.data(), file.size(), out); }},
        {"pcx", [&](std::vector<std::uint8_t>& out) { return kit::WritePcx(picture, out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadPcx(file.data(), file.size(), out); }},
        {"psd", [&](std::vector<std::uint8_t>& out) { return kit::WritePsd(picture, out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadPsd(file.data(), file.size(), out); }},
        {"gif", [&](std::vector<std::uint8_t>& out) { return kit::WriteGif(Noise(48, kHeight, 8, 10), out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadGif(file.data(), file.size(), out); }},
        {"wbmp", [&](std::vector<std::uint8_t>& out) { return kit::WriteWbmp(Noise(48, kHeight, 1, 11), out); },
         [](const std::vector<std::uint8_t>& file, KitPicture& out) { return kit::ReadWbmp(file.data(), file.size(), out); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> file;
        ASSERT_EQ(c.write(file), kKitOk);
        std::vector<int> bands;
        // The hook collects the row count at each finished band. It writes to bands by reference,
        // so it is removed before the first ASSERT below that could leave the test early.
        CDecodeProgress::SetBandHook([&](int done, int total) {
            EXPECT_EQ(total, kHeight);
            bands.push_back(done);
        });
        CDecodeProgress rows;
        kit::SetDecodeProgress(&rows);
        KitPicture decoded;
        // Decodes on another thread first, with the hook and this thread's progress already in
        // place; bands must still be empty afterwards. Only then does the same read run here and
        // count.
        std::thread([&] { c.read(file, decoded); }).join();
        EXPECT_TRUE(bands.empty());
        EXPECT_EQ(c.read(file, decoded), kKitOk);
        kit::SetDecodeProgress(nullptr);
        CDecodeProgress::SetBandHook({});
        ASSERT_EQ(bands.size(), static_cast<std::size_t>(kBands));
        // A reader may run some rows past a band's edge before it reports, so the count is divided
        // down: anything from one band up to just short of two gives 1. The fourth report gives 4
        // only when the whole picture is done.
        for (int k = 0; k < kBands; ++k)
            EXPECT_EQ(bands[k] / CDecodeProgress::kBandRows, k + 1) << bands[k];
        EXPECT_EQ(rows.Get().done, kHeight);

        // Cancel from the first band on: the read stops before the second band is done.
        CDecodeProgress stopped;
        // A fresh counter starts from zero. The cancel check reads this same counter, so it turns
        // true through the decoder's own progress and needs no timing or second thread.
        kit::SetDecodeProgress(&stopped);
        kit::SetCancelCheck([&] { return stopped.Get().done >= CDecodeProgress::kBandRows; });
        EXPECT_EQ(c.read(file, decoded), kKitErrCancelled);
        // Check and progress both lead to stopped, so they are taken off before it goes out of
        // scope.
        kit::SetCancelCheck({});
        kit::SetDecodeProgress(nullptr);
        EXPECT_LT(stopped.Get().done, 2 * CDecodeProgress::kBandRows);
    }
}

TEST(Kit, DetectionByContent)
{
    const KitPicture pic = Noise(8, 8, 24, 2);
    // Eight-bit noise can use any index, so the palette gets the full 256 entries before the GIF
    // writer sees it.
    KitPicture pal = Noise(8, 8, 8, 3);
    pal.palette.resize(256);
    // One vector serves every writer in turn. Each must replace its contents, for if a file were
    // appended, the start of the previous one would decide the format.
    std::vector<std::uint8_t> bytes;
    struct Case {
        std::function<int(std::vector<std::uint8_t>&)> write;
        kit::FileFormat format;
    } cases[] = {{[&](auto& b) { return kit::WriteJpeg(pic, b); }, kit::FileFormat::Jpeg},
                 {[&](auto& b) { return kit::WritePng(pic, b); }, kit::FileFormat::Png},
                 {[&](auto& b) { return kit::WriteTiff(pic, b); }, kit::FileFormat::Tiff},
                 {[&](auto& b) { return kit::WriteGif(pal, b); }, kit::FileFormat::Gif}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.write(bytes), kKitOk);
        EXPECT_EQ(kit::GuessFileFormat(bytes.data(), bytes.size()), c.format);
    }
    const std::uint8_t text[] = "just some text, not a picture";
    EXPECT_EQ(kit::GuessFileFormat(text, sizeof text), kit::FileFormat::Unknown);
    // No data at all is an ordinary question with the answer Unknown.
    EXPECT_EQ(kit::GuessFileFormat(nullptr, 0), kit::FileFormat::Unknown);
}

TEST(Kit, QuantisingKeepsFewColoursExactlyAndCapsMany)
{
    KitPicture few = Noise(40, 30, 24, 4);
    // Keeps the top two bits of each byte, so a channel has four values and a pixel at most 4 x 4
    // x 4 = 64 colours. That is under the limit of 256, and no colour may change.
    for (std::size_t i = 0; i < few.BufferSize(); ++i)
        few.pixels.get()[i] &= 0xC0; // at most 64 colours
    std::vector<std::uint8_t> idx(40 * 30);
    KitPaletteEntry palette[256];
    int count = 0;
    ASSERT_EQ(kit::QuantizeRgbTo8Bit(few.pixels.get(), 40, 30, 120, idx.data(), 40, 256, palette, count), kKitOk);
    EXPECT_LE(count, 64);
    for (int i = 0; i < 40 * 30; ++i) {
        // The stride of 120 is exactly 40 x 3, so pixel i starts at byte 3 * i. The source holds
        // red first, and the palette entry is compared by named field because its own order
        // differs.
        const std::uint8_t* p = few.pixels.get() + 3 * i;
        const KitPaletteEntry& e = palette[idx[i]];
        ASSERT_TRUE(e.red == p[0] && e.green == p[1] && e.blue == p[2]);
    }
    // Exactly as many colours as allowed: still every colour exactly, even colours a few steps
    // apart (which a reduction would merge).
    std::vector<std::uint8_t> sixteen(16 * 2 * 3);
    // Sixteen colours, each used twice: pixels 5 and 21 are both (15, 7, 250). Neighbouring
    // colours differ by 3 in red and 1 in blue.
    for (int i = 0; i < 32; ++i) {
        const int c = i % 16;
        sixteen[3 * i] = static_cast<std::uint8_t>(c * 3);
        sixteen[3 * i + 1] = 7;
        sixteen[3 * i + 2] = static_cast<std::uint8_t>(255 - c);
    }
    std::vector<std::uint8_t> idx16(32);
    ASSERT_EQ(kit::QuantizeRgbTo8Bit(sixteen.data(), 16, 2, 48, idx16.data(), 16, 16, palette, count), kKitOk);
    EXPECT_EQ(count, 16);
    for (int i = 0; i < 32; ++i) {
        const std::uint8_t* p = &sixteen[3 * i];
        const KitPaletteEntry& e = palette[idx16[i]];
        ASSERT_TRUE(e.red == p[0] && e.green == p[1] && e.blue == p[2]) << "pixel " << i;
    }

    // Far more colours than the 16 allowed, so exact colours are not expected. What must hold is
    // the cap, and that each index points at one of the count entries reported.
    const KitPicture many = Noise(64, 64, 24, 5);
    std::vector<std::uint8_t> idx2(64 * 64);
    ASSERT_EQ(kit::QuantizeRgbTo8Bit(many.pixels.get(), 64, 64, 192, idx2.data(), 64, 16, palette, count), kKitOk);
    EXPECT_LE(count, 16);
    for (std::uint8_t v : idx2)
        ASSERT_LT(v, count);
}

// The filtered resize weighs source pixels by their centres' distance from the destination
// pixel's centre: enlarging is bilinear between centres, shrinking a tent as wide as the scale.
// The pictures are sums of a column ramp and a row ramp, so every output is worked out by hand;
// the three channels carry the value, its complement and a constant.
TEST(Kit, FilteredResizeSamplesAtPixelCentres)
{
    // Worked for the first case: at row centre 0.25 the rows 0, 40 and 160 weigh 5/6, 1/2 and 0,
    // which gives 20 / (4/3) = 15. Across, 0 and 80 give 0, 20, 60 and 80, with the outer centres
    // held at the edge. The sums are 15, 35, 75 and 95. In the second case column centre 1 weighs
    // 0, 40, 80, 120 by 2/3, 1, 2/3, 1/3 and gives 50.
    const struct {
        const char* what;
        std::vector<int> columns, rows; // source value = columns[x] + rows[y]
        int dstWidth, dstHeight;
        std::vector<int> expected; // top row first
    } cases[] = {
        // 2 -> 4 across: centres at -0.25, 0.25, 0.75, 1.25; 3 -> 2 down: tents 1.5 wide at 0.25, 1.75.
        {"wider, lower", {0, 80}, {0, 40, 160}, 4, 2, {15, 35, 75, 95, 115, 135, 175, 195}},
        // 6 -> 2 across: tents 3 wide at 1 and 4; 2 -> 4 down.
        {"narrower, higher", {0, 40, 80, 120, 160, 200}, {0, 40}, 2, 4, {50, 150, 60, 160, 80, 180, 90, 190}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int sw = static_cast<int>(c.columns.size()), sh = static_cast<int>(c.rows.size());
        std::vector<std::uint8_t> src(static_cast<std::size_t>(sw) * sh * 3);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                std::uint8_t* p = &src[(static_cast<std::size_t>(y) * sw + x) * 3];
                // The largest sum is 240 in both cases, so neither the value nor its complement
                // leaves the byte range.
                const int v = c.columns[x] + c.rows[y];
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(255 - v);
                p[2] = 77;
            }
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(c.dstWidth) * c.dstHeight * 3);
        ASSERT_EQ(kit::ResizeImage(src.data(), sw, sh, static_cast<std::size_t>(sw) * 3, dst.data(), c.dstWidth,
                                   c.dstHeight, static_cast<std::size_t>(c.dstWidth) * 3, 3),
                  kKitOk);
        for (int i = 0; i < c.dstWidth * c.dstHeight; ++i) {
            const std::uint8_t* p = &dst[static_cast<std::size_t>(i) * 3];
            // One step of rounding is allowed on the ramps. The constant channel must come back
            // exactly, which fails if the weights of a pixel do not add up to one.
            EXPECT_NEAR(p[0], c.expected[i], 1) << "pixel " << i;
            EXPECT_NEAR(p[1], 255 - c.expected[i], 1) << "pixel " << i;
            EXPECT_EQ(p[2], 77) << "pixel " << i;
        }
    }
}

TEST(Kit, WholeImagePassesGiveTheSameBytesOnAnyThreadCount)
{
    const KitPicture src = Noise(301, 203, 24, 6);
    // Runs the resize, the median and the turn with the given number of threads and joins their
    // outputs, so one comparison covers them. The resize shrinks across (301 to 97) and enlarges
    // down (203 to 411) in the same call. Strides are width x 3 without padding.
    auto run = [&](int threads) {
        CWorkerPool::Instance().SetThreadCount(threads);
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> a(97 * 411 * 3), b(301 * 203 * 3);
        kit::ResizeImage(src.pixels.get(), 301, 203, 903, a.data(), 97, 411, 291, 3);
        out.insert(out.end(), a.begin(), a.end());
        kit::MedianFilter5x5(src.pixels.get(), 301, 203, 3, 903, b.data(), 903);
        out.insert(out.end(), b.begin(), b.end());
        int w, h;
        kit::GetRotatedPixelSize(301, 203, 33.0, w, h);
        std::vector<std::uint8_t> r(static_cast<std::size_t>(w) * h * 3);
        const std::uint8_t bg[3] = {1, 2, 3};
        kit::RotateImage(src.pixels.get(), 301, 203, 903, 3, 33.0, bg, r.data(), w, h, static_cast<std::size_t>(w) * 3);
        out.insert(out.end(), r.begin(), r.end());
        return out;
    };
    const auto one = run(1);
    const auto many = run(4);
    CWorkerPool::Instance().SetThreadCount(0);
    EXPECT_TRUE(one == many);
}

// At 90 degrees each result pixel falls on one source pixel, so the general turn may blend in
// neither neighbours nor background and must equal the clockwise quarter turn (code 0) byte for
// byte.
TEST(Kit, TurnsByAnyAngleMatchQuarterTurns)
{
    const KitPicture src = Noise(7, 5, 24, 7);
    int w, h;
    kit::GetRotatedPixelSize(7, 5, 90.0, w, h);
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 7);
    std::vector<std::uint8_t> any(5 * 7 * 3), quarter(5 * 7 * 3);
    const std::uint8_t bg[3] = {0, 0, 0};
    ASSERT_EQ(kit::RotateImage(src.pixels.get(), 7, 5, 21, 3, 90.0, bg, any.data(), 5, 7, 15), kKitOk);
    ASSERT_EQ(kit::QuickRotate(src.pixels.get(), 7, 5, 21, quarter.data(), 15, 0, 3), kKitOk);
    EXPECT_TRUE(any == quarter);
}

// Quarter and half turns of pictures whose result has more rows than one band of the turn's work
// (an upright phone photo turned by its orientation tag): every output row is the source pixel
// it maps to, on one thread and on several, in place or not.
TEST(Kit, QuarterTurnsPastOneBandMoveEveryPixel)
{
    // The results have 1037, 1037, 1037, 2100, 1033 and 2090 rows while the other side stays tiny,
    // which keeps the test quick. The cases mix the three turn codes with 1, 3 and 4 bytes a
    // pixel.
    const struct {
        int width, height, code, bpp;
    } cases[] = {
        {1037, 3, 0, 3}, {1037, 3, 2, 4}, {1037, 2, 0, 1}, {5, 2100, 1, 4}, {3, 1033, 1, 3}, {2090, 2, 2, 1},
    };
    for (int threads : {1, 4}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        for (const auto& c : cases) {
            // A half turn keeps the size; quarter turns swap width and height.
            const int outWidth = c.code == 1 ? c.width : c.height;
            const int outHeight = c.code == 1 ? c.height : c.width;
            const std::size_t srcRow = static_cast<std::size_t>(c.width) * c.bpp;
            const std::size_t outRow = static_cast<std::size_t>(outWidth) * c.bpp;
            const std::vector<std::uint8_t> src = testkit::NoiseBytes(srcRow * c.height, 31 + c.code);
            std::vector<std::uint8_t> expected(outRow * outHeight);
            // Builds the expected picture by asking, for each output pixel, where it came from.
            // For 1037 x 3 turned clockwise, output (0, 0) comes from source (0, 2), the bottom
            // left corner; counter-clockwise it would come from (1036, 0), the top right.
            for (int y = 0; y < outHeight; ++y)
                for (int x = 0; x < outWidth; ++x) {
                    // Clockwise (0), half (1), counter-clockwise (2).
                    const int sx = c.code == 0 ? y : c.code == 1 ? c.width - 1 - x : c.width - 1 - y;
                    const int sy = c.code == 0 ? c.height - 1 - x : c.code == 1 ? c.height - 1 - y : x;
                    std::memcpy(&expected[outRow * y + static_cast<std::size_t>(x) * c.bpp],
                                &src[srcRow * sy + static_cast<std::size_t>(sx) * c.bpp], c.bpp);
                }
            const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " code " +
                                     std::to_string(c.code) + " threads " + std::to_string(threads);
            // Prefilled with 0xA5 so that rows a band leaves out do not look like finished ones.
            std::vector<std::uint8_t> turned(expected.size(), 0xA5);
            ASSERT_EQ(kit::QuickRotate(src.data(), c.width, c.height, srcRow, turned.data(), outRow, c.code, c.bpp),
                      kKitOk);
            EXPECT_TRUE(turned == expected) << what;
            // The in-place form takes no strides: rows are packed before and after, and the same
            // bytes are read with the new width and height.
            std::vector<std::uint8_t> inPlace = src;
            ASSERT_EQ(kit::QuickRotateInPlace(inPlace.data(), c.width, c.height, c.code, c.bpp), kKitOk);
            EXPECT_TRUE(inPlace == expected) << what << " in place";
        }
    }
    CWorkerPool::Instance().SetThreadCount(0);
}

TEST(Kit, TurnsOfFourBytePixelsMatchThreeBytePixelsOnEveryPath)
{
    // Four-byte pixels take the vector forms (groups of eight with AVX2, single pixels with SSE2),
    // three-byte pixels the plain loop: the same sums, byte for byte, on every path.
    const KitPicture rgb = Noise(61, 37, 24, 9);
    std::vector<std::uint8_t> rgba(61 * 37 * 4);
    for (int i = 0; i < 61 * 37; ++i) {
        std::memcpy(&rgba[i * 4], rgb.pixels.get() + i * 3, 3);
        // The fourth byte varies from pixel to pixel, so a path that mishandles it differs from
        // the scalar result even when the three colours agree.
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(i);
    }
    for (double degrees : {30.0, -17.5, 123.0, 90.0, 0.4}) {
        int w, h;
        kit::GetRotatedPixelSize(61, 37, degrees, w, h);
        std::vector<std::uint8_t> three(static_cast<std::size_t>(w) * h * 3), scalar;
        const std::uint8_t bg[4] = {9, 8, 7, 6};
        ASSERT_EQ(kit::RotateImage(rgb.pixels.get(), 61, 37, 183, 3, degrees, bg, three.data(), w, h, w * 3), kKitOk);
        // The scalar level has to come first: its output becomes the reference that the wider
        // levels are compared with. The guard holds the level until the end of the loop body.
        for (simd::Level level : {simd::Level::kScalar, simd::Level::kSse2, simd::Level::kAvx512}) {
            simd::ScopedWidest widest(level);
            std::vector<std::uint8_t> four(static_cast<std::size_t>(w) * h * 4);
            ASSERT_EQ(kit::RotateImage(rgba.data(), 61, 37, 244, 4, degrees, bg, four.data(), w, h, w * 4), kKitOk);
            if (level == simd::Level::kScalar)
                scalar = four;
            ASSERT_EQ(four, scalar) << degrees << " level " << static_cast<int>(level);
            // Drops the fourth byte and compares with the three-byte turn. That call got the same
            // bg pointer and uses its first three bytes, so the background pixels agree as well.
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(std::memcmp(&three[i * 3], &four[i * 4], 3), 0) << degrees << " pixel " << i;
        }
    }
}

// The turn's exact bytes for each pixel size, on both kinds of background (one byte repeated, and
// differing bytes), and its rows one at a time: the same rows, with every pixel outside a row's
// span the background.
TEST(Kit, TurnedBytesStayAsTheyAreAndRowsComeAlone)
{
    // n is the bytes per pixel and zero picks the background. expected is the hash of the whole
    // result; it depends on the noise generator and its seed as much as on the turn, so a change
    // in either alters it.
    const struct {
        int n;
        double degrees;
        int width, height;
        bool zero;
        std::uint64_t expected;
    } cases[] = {
        {4, 30.0, 123, 77, true, 0xa340fc70cb2485bcull},   {4, -47.5, 123, 77, false, 0x8a0a51dafa146b90ull},
        {4, 200.0, 64, 91, true, 0xeea46c0f4fe443d4ull},   {4, 0.4, 123, 77, false, 0x31ad303d91155186ull},
        {4, 90.0, 50, 31, true, 0x0240639129cb2a57ull},    {4, -90.0, 50, 31, false, 0x3c4e3c5a4709c71bull},
        {3, 33.0, 101, 67, false, 0x4199377e9bd02df0ull},  {3, 179.9, 101, 67, false, 0xc1824d97e85c3940ull},
        {2, 12.0, 45, 80, false, 0x0391a77513dffaa4ull},   {1, 250.0, 80, 45, false, 0xb7d02bfc12ae2491ull},
        {1, 45.0, 1, 1, false, 0xfb0d40ba25825a29ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " bytes, " << c.degrees << " degrees");
        const std::vector<std::uint8_t> src =
            testkit::NoiseBytes(static_cast<std::size_t>(c.width) * c.height * c.n, 11);
        const std::size_t srcRow = static_cast<std::size_t>(c.width) * c.n;
        int w, h;
        kit::GetRotatedPixelSize(c.width, c.height, c.degrees, w, h);
        const std::size_t row = static_cast<std::size_t>(w) * c.n;
        const std::uint8_t zero[4] = {0, 0, 0, 0}, colour[4] = {9, 8, 7, 6};
        const std::uint8_t* bg = c.zero ? zero : colour;
        std::vector<std::uint8_t> whole(row * h);
        ASSERT_EQ(kit::RotateImage(src.data(), c.width, c.height, srcRow, c.n, c.degrees, bg, whole.data(), w, h, row),
                  kKitOk);
        // 64-bit FNV-1a: each byte is mixed in by XOR first and the multiplication follows,
        // wrapping at 64 bits. The order of the bytes matters, so moved pixels change the hash
        // too.
        std::uint64_t hash = 14695981039346656037ull;
        for (const std::uint8_t b : whole) {
            hash ^= b;
            hash *= 1099511628211ull;
        }
        EXPECT_EQ(hash, c.expected) << std::hex << "0x" << hash;

        // Rows in three runs, a padded stride, and their spans.
        const std::size_t stride = row + 5;
        std::vector<std::uint8_t> rows(stride * h);
        std::vector<int> spans(2 * static_cast<std::size_t>(h));
        // The runs meet without gap or overlap: for h = 100 they are rows 0 to 32, 33 to 49 and 50
        // to 99. With h = 1 the first two are empty and must still succeed. Output and spans are
        // passed from the run's first row on, not from the top of the picture.
        for (const auto& [first, count] : {std::pair{0, h / 3}, std::pair{h / 3, h / 2 - h / 3}, std::pair{h / 2, h - h / 2}})
            ASSERT_EQ(kit::RotateImageRows(src.data(), c.width, c.height, srcRow, c.n, c.degrees, bg, w, h, first,
                                           count, rows.data() + stride * first, stride, spans.data() + 2 * first),
                      kKitOk);
        for (int y = 0; y < h; ++y) {
            ASSERT_EQ(std::memcmp(rows.data() + stride * y, whole.data() + row * y, row), 0) << "row " << y;
            // A span is half open, begin included and end not, and may be empty. The loop checks
            // one direction only: outside the span there must be background, while inside it any
            // colour is accepted.
            const int begin = spans[2 * y], end = spans[2 * y + 1];
            ASSERT_TRUE(begin <= end && begin >= 0 && end <= w) << "row " << y;
            for (int x = 0; x < w; ++x) {
                if (x >= begin && x < end)
                    continue;
                ASSERT_EQ(std::memcmp(whole.data() + row * y + static_cast<std::size_t>(x) * c.n, bg, c.n), 0)
                    << "row " << y << " pixel " << x;
            }
        }
    }
    const std::uint8_t pixel[4] = {1, 2, 3, 4}, bg[4] = {};
    std::uint8_t out[4];
    // Row 1 of a picture one row high does not exist, and in the next call rows 0 and 1 reach past
    // the end. Both must be refused before anything is written, as out has room for a single row.
    EXPECT_EQ(kit::RotateImageRows(pixel, 1, 1, 4, 4, 10.0, bg, 1, 1, 1, 1, out, 4), kKitErrArgument);
    EXPECT_EQ(kit::RotateImageRows(pixel, 1, 1, 4, 4, 10.0, bg, 1, 1, 0, 2, out, 4), kKitErrArgument);
}

TEST(Kit, MedianRemovesASpeckAndLinesClip)
{
    std::vector<std::uint8_t> plane(9 * 9, 50), out(9 * 9);
    // The 5x5 window around the speck holds 24 values of 50 and one of 255, so the median is 50.
    plane[4 * 9 + 4] = 255;
    ASSERT_EQ(kit::MedianFilter5x5(plane.data(), 9, 9, 1, 9, out.data(), 9), kKitOk);
    EXPECT_EQ(out[4 * 9 + 4], 50);

    std::vector<std::uint8_t> img(10 * 10, 0);
    // Both end points belong to the line, so the diagonal sets ten pixels, (0, 0) and (9, 9)
    // included.
    kit::DrawLineOnImage(img.data(), 10, 10, 1, 10, 0, 0, 9, 9, 7);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(img[i * 10 + i], 7);
    std::fill(img.begin(), img.end(), 0);
    // The ends lie 4,000,000,000 apart, more than a 32-bit int can hold, and far outside the
    // picture. The line must still fill row 5 from edge to edge, and the count of ten shows that
    // nothing was drawn elsewhere.
    kit::DrawLineOnImage(img.data(), 10, 10, 1, 10, -2000000000, 5, 2000000000, 5, 9);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(img[5 * 10 + x], 9);
    EXPECT_EQ(std::count(img.begin(), img.end(), 9), 10);
}

// The bounds are loose because fontconfig may answer a family name with a substitute whose
// measures differ. The second text is more than twice as long, so it must come out wider even in
// another font.
TEST(Kit, TextFontsResolveThroughFontconfig)
{
    int w = 0, h = 0;
    ASSERT_TRUE(kit::GetTextLineSize("Corvala", "Arial", 20, w, h));
    EXPECT_GT(w, 40);
    EXPECT_GT(h, 15);
    int w2 = 0;
    ASSERT_TRUE(kit::GetTextLineSize("Corvala Corvala", "Tahoma", 20, w2, h));
    EXPECT_GT(w2, w);
}
