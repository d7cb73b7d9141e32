/*
 * Tests CImageFile and the codecs beneath it with pictures small or regular enough for the
 * expected pixels to be known. Most tests build a picture in memory, write it to a scratch folder
 * or encode it straight to bytes, load it again and compare size, pixels, type or resolution;
 * others call the conversions, turns and drawing directly. Some state outlives a single image: the
 * preview scale and the decode progress belong to a thread, and the step hook is set through a
 * static call. Tests that install a progress object or a hook therefore take it out again before
 * their assertions can end the test.
 */
#include "imaging/ExifReader.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/TiffCodec.h"
#include "tests/imaging/kit/KitTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads one pixel of a 24-bit image as red, green, blue. Neither the depth nor the coordinates are
// checked, so callers assert the size and depth first where they are in doubt. The values are ints
// so that they print as numbers when a comparison fails.
std::array<int, 3> Pixel(const CImageFile& image, int x, int y)
{
    const std::uint8_t* p = image.GetBits() + image.GetRowBytes() * y + 3 * x;
    return {p[0], p[1], p[2]};
}

// Encodes a 24-bit image to JPEG bytes in memory through the codec itself, which lets a test
// choose the depth, density and unit. It returns a value, so a failure inside can be reported with
// EXPECT but not with ASSERT.
std::vector<std::uint8_t> EncodeJpeg(const CImageFile& image, int bits = 24, double density = 1, int unit = 0)
{
    KitPicture pic;
    pic.width = image.GetWidth();
    pic.height = image.GetHeight();
    pic.bitsPerPixel = bits;
    pic.Allocate();
    // The 8-bit branch takes the first channel of each pixel as its grey. Index i stands for the
    // same pixel on both sides only while neither buffer pads its rows; the callers use widths of
    // 32 and 1600.
    if (bits == 24)
        std::memcpy(pic.pixels.get(), image.GetBits(), pic.BufferSize());
    else
        for (std::size_t i = 0; i < pic.BufferSize(); ++i)
            pic.pixels.get()[i] = image.GetBits()[3 * i];
    kit::JpegWriteOptions opt;
    opt.quality = 95;
    opt.densityX = opt.densityY = density;
    opt.densityUnit = unit;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(kit::WriteJpeg(pic, bytes, opt), kKitOk);
    return bytes;
}

// A JPEG whose first segment is an Exif APP1 holding one orientation entry (little-endian), with
// `valueHigh` as the other byte of the 16-bit value.
std::vector<std::uint8_t> WithExifOrientation(const std::vector<std::uint8_t>& jpeg, int value, int valueHigh = 0)
{
    // A 26-byte TIFF block: the little-endian mark, the directory at offset 8, one entry of tag
    // 0x0112 and type 3 (a 16-bit value) with count 1, the value in the low half of a 4-byte
    // field, then 0 for no further directory.
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(valueHigh), 0, 0,
                                      0, 0, 0, 0};
    // The segment length counts its own 2 bytes and the 6-byte Exif signature, but not the marker:
    // 2 + 6 + 26 = 34.
    const int length = 2 + 6 + static_cast<int>(tiff.size());
    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                     static_cast<std::uint8_t>(length & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), tiff.begin(), tiff.end());
    // Skips the start marker of the given JPEG, as one has been written already. Its JFIF segment
    // now comes after the Exif one.
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

} // namespace

// Separates the two sources of error codes: CImageFile's own codes for bad arguments and
// undetectable content, and the kit's codes once a codec has been chosen. An explicit kPng skips
// detection, so the absent file is then reported as an open error.
TEST(ImageFile, LoadReportsEmptyPathUnknownContentAndMissingFile)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile image;
    EXPECT_EQ(image.Load(""), CImageFile::kEmptyPath);
    kittest::WriteFile(folder / "junk.xyz", {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(image.Load((folder / "junk.xyz").string()), CImageFile::kBadArgument);
    EXPECT_EQ(image.Load((folder / "missing.png").string(), CImageFile::kPng), kKitErrOpen);
    EXPECT_EQ(image.Load((folder / "junk.xyz").string(), 99), CImageFile::kBadArgument);
    // None of the failed loads has left a pixel block behind.
    EXPECT_EQ(image.GetBits(), nullptr);
    // A file to be detected that cannot be opened (missing, or no file) gives 5.
    for (const char* name : {"missing.png", "."}) {
        // The folder itself stands for a path that exists but is no file. The next line asks for
        // detection explicitly and must fare the same as leaving the type out.
        EXPECT_EQ(image.Load((folder / name).string()), CImageFile::kBadArgument) << name;
        EXPECT_EQ(image.Load((folder / name).string(), CImageFile::kUnknown), CImageFile::kBadArgument) << name;
    }
}

// Damages one file per format in two ways and accepts just two outcomes: a kit error, or a
// complete 24-bit picture. The path is recorded even when the load fails.
TEST(ImageFile, CorruptFilesGiveTheKitsErrorAndKeepTheLoadedPath)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile source;
    kittest::MakeRgb(source, 40, 30);
    for (const char* name : {"a.jpg", "a.png", "a.tif", "a.gif"}) {
        const auto path = folder / name;
        ASSERT_EQ(source.Save(path.string()), 0);
        auto bytes = kittest::ReadFile(path);
        // Both cuts start from the bytes read before this loop, not from the file damaged in the
        // previous round.
        for (std::size_t cut : {bytes.size() / 2, std::size_t(20)}) {
            std::vector<std::uint8_t> broken(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            // The first 12 bytes stay intact so that the format is still recognised and the damage
            // reaches the decoder. In the 20-byte cut this flips bytes 12 and 19.
            for (std::size_t i = 12; i < broken.size(); i += 7)
                broken[i] ^= 0x5A;
            kittest::WriteFile(path, broken);
            CImageFile image;
            const int result = image.Load(path.string());
            if (result == 0) // a damaged JPEG may still decode; it must be whole and 24-bit then
                EXPECT_EQ(image.GetBitsPerPixel(), 24) << name;
            else
                EXPECT_GT(result, 100) << name;
            // Holds on both outcomes, so a caller can name the file that failed.
            EXPECT_EQ(image.m_loadedPath, path.string());
        }
    }
}

// A JPEG cut short is a read error, not a picture whose missing part is made up; a file that
// lacks only its end marker holds every pixel and reads whole.
TEST(ImageFile, JpegThatEndsEarlyIsAReadErrorButOneWithoutItsEndMarkerReads)
{
    CImageFile source;
    kittest::MakeRgb(source, 320, 240);
    // Both codings are tried because they lose different things when cut: a baseline file its
    // lower rows, a progressive one the later refinements of the whole picture.
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        KitPicture pic;
        pic.width = source.GetWidth();
        pic.height = source.GetHeight();
        pic.bitsPerPixel = 24;
        pic.Allocate();
        std::memcpy(pic.pixels.get(), source.GetBits(), pic.BufferSize());
        kit::JpegWriteOptions opt;
        opt.progressive = progressive;
        std::vector<std::uint8_t> whole;
        ASSERT_EQ(kit::WriteJpeg(pic, whole, opt), kKitOk);
        // Confirms that the last two bytes are the end marker, so that the shorter read below
        // drops exactly that and no picture data.
        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole[whole.size() - 1], 0xD9);

        KitPicture full, noEnd, cut;
        ASSERT_EQ(kit::ReadJpeg(whole.data(), whole.size(), full), kKitOk);
        ASSERT_EQ(kit::ReadJpeg(whole.data(), whole.size() - 2, noEnd), kKitOk);
        EXPECT_EQ(std::memcmp(full.pixels.get(), noEnd.pixels.get(), full.BufferSize()), 0);
        // A fifth of the file leaves real data out. The call must return the error, keep it for
        // GetLastError and hand over no pixels, not a partly filled picture.
        EXPECT_EQ(kit::ReadJpeg(whole.data(), whole.size() / 5, cut), kKitErrRead);
        EXPECT_EQ(kit::GetLastError(), kKitErrRead);
        EXPECT_EQ(cut.pixels, nullptr);
    }
}

// The type records what the file held, kJpegGray, while the pixels arrive widened to 24 bits. Code
// that needs to know whether a photograph was grey must look at m_type, not at the depth.
TEST(ImageFile, GreyJpegIsDetectedAndEndsWithThreeEqualChannels)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile source;
    kittest::MakeRgb(source, 32, 24);
    kittest::WriteFile(folder / "grey.jpg", EncodeJpeg(source, 8));
    CImageFile image;
    ASSERT_EQ(image.Load((folder / "grey.jpg").string()), 0);
    EXPECT_EQ(image.m_type, CImageFile::kJpegGray);
    ASSERT_EQ(image.GetBitsPerPixel(), 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const auto p = Pixel(image, x, y);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
        }
}

// A colour JPEG is decoded at the scale its preview size chooses and keeps its full size; a grey
// one is read whole, without either, also after a colour JPEG left a reduced scale on the thread.
TEST(ImageFile, PreviewSizeChoosesTheJpegScaleForColourOnly)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile source;
    kittest::MakeRgb(source, 1600, 1200);
    kittest::WriteFile(folder / "big.jpg", EncodeJpeg(source));
    kittest::WriteFile(folder / "grey.jpg", EncodeJpeg(source, 8));
    // The expected sizes are those of the smallest of the scales 1/8, 1/4, 1/2 and 1 whose two
    // sides both reach the preview size. For 250, 1/8 gives 200 x 150, too small, and 1/4 gives
    // 400 x 300. For 700, half size is 800 x 600 and 600 falls short, so the picture is read
    // whole, as it is for 0.
    struct Case {
        int preview, width, height;
    } cases[] = {{100, 200, 150}, {250, 400, 300}, {500, 800, 600}, {0, 1600, 1200}, {700, 1600, 1200}};
    for (const Case& c : cases) {
        CImageFile image;
        image.SetPreviewSize(c.preview, c.preview);
        ASSERT_EQ(image.Load((folder / "big.jpg").string()), 0);
        EXPECT_EQ(image.GetWidth(), c.width) << c.preview;
        EXPECT_EQ(image.GetHeight(), c.height) << c.preview;
        EXPECT_EQ(image.m_fullWidth, 1600);
        EXPECT_EQ(image.m_fullHeight, 1200);

        // Loaded right after the colour file on the same thread, so a reduced scale left behind
        // would shrink it. The full size stays 0 because it is filled in for colour files only.
        CImageFile grey;
        grey.SetPreviewSize(c.preview, c.preview);
        ASSERT_EQ(grey.Load((folder / "grey.jpg").string()), 0);
        EXPECT_EQ(grey.GetWidth(), 1600) << c.preview;
        EXPECT_EQ(grey.GetHeight(), 1200) << c.preview;
        EXPECT_EQ(grey.m_fullWidth, 0);
        EXPECT_EQ(grey.m_fullHeight, 0);
    }

    // The scale is this thread's: another thread decodes whole.
    CImageFile thumb;
    // Leaves a 1/8 scale set on this thread before the other one starts.
    thumb.SetPreviewSize(100, 100);
    ASSERT_EQ(thumb.Load((folder / "big.jpg").string()), 0);
    const auto bytes = kittest::ReadFile(folder / "big.jpg");
    int otherWidth = 0;
    // The thread is joined at once, so the locals it captures by reference outlive it and
    // otherWidth is complete when it is checked.
    std::thread([&] {
        KitPicture pic;
        kit::ReadJpeg(bytes.data(), bytes.size(), pic);
        otherWidth = pic.width;
    }).join();
    EXPECT_EQ(otherWidth, 1600);
}

// Each case stores the same upright pixels with another orientation value and expects the white
// mark where the turn takes it. The turn is asked for through m_autoRotate, set before Load.
TEST(ImageFile, ExifOrientationTurnsJpegPhotographsUpright)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile source;
    source.Create(40, 30, 24);
    source.FillSolid(RGB(0, 0, 0));
    // A white block at the top-left corner marks the picture's orientation.
    for (int y = 0; y < 8; ++y)
        std::memset(source.GetBits() + source.GetRowBytes() * y, 255, 8 * 3);
    const auto plain = EncodeJpeg(source);
    // The mark is probed 2 pixels in from its corner. Orientation 3 is a half turn, so (2, 2) goes
    // to (39 - 2, 29 - 2) = (37, 27). Orientation 6 turns clockwise and puts it top right at (27,
    // 2); 8 turns the other way, to (2, 37).
    struct Case {
        int orientation, width, height, markX, markY;
    } cases[] = {{1, 40, 30, 2, 2}, {3, 40, 30, 37, 27}, {6, 30, 40, 27, 2}, {8, 30, 40, 2, 37}};
    for (const Case& c : cases) {
        const auto path = folder / ("o" + std::to_string(c.orientation) + ".jpg");
        kittest::WriteFile(path, WithExifOrientation(plain, c.orientation));
        CExifReader reader;
        EXPECT_EQ(reader.ReadOrientation(path.string()), c.orientation);
        CImageFile image;
        image.m_autoRotate = true;
        ASSERT_EQ(image.Load(path.string()), 0);
        EXPECT_EQ(image.GetWidth(), c.width) << c.orientation;
        EXPECT_EQ(image.GetHeight(), c.height) << c.orientation;
        // JPEG is lossy, so white is tested as bright rather than as exactly 255.
        EXPECT_GT(Pixel(image, c.markX, c.markY)[0], 200) << c.orientation;
    }
}

// The file can be replaced while it is read (by another picture, or by a FIFO that would hold a
// second open for good): the turn is the one of the bytes decoded, and the path is never opened
// again. The reader given a path reads only a regular file.
TEST(ImageFile, TheExifTurnComesFromTheBytesRead)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile source;
    kittest::MakeRgb(source, 40, 30);
    const auto plain = EncodeJpeg(source);
    const auto path = folder / "replaced.jpg";
    const auto other = folder / "other.jpg";
    // The two versions ask for different turns: 6 swaps width and height, 3 does not. The loaded
    // size alone then tells which file's orientation was used.
    const auto turned6 = WithExifOrientation(plain, 6);
    kittest::WriteFile(path, turned6);
    kittest::WriteFile(other, WithExifOrientation(plain, 3));

    // The hook below acts on the steps of this load, so a progress object has to be installed on
    // the thread first.
    CDecodeProgress progress;
    kit::SetDecodeProgress(&progress);
    bool replaced = false;
    // Swaps the file on disk when decoding begins, at which point the bytes have been read. The
    // flag makes the rename happen once, and the hook reports through it that the swap took place.
    CDecodeProgress::SetStepHook([&](const CDecodeProgress::State& state) {
        if (state.step == CDecodeProgress::Step::Decode && !replaced)
            replaced = ::rename(other.c_str(), path.c_str()) == 0;
    });
    CImageFile image;
    image.m_autoRotate = true;
    const int result = image.Load(path.string());
    // The hook holds references to locals of this test. It is removed before the first ASSERT,
    // which could return and leave it pointing at dead variables.
    CDecodeProgress::SetStepHook({});
    kit::SetDecodeProgress(nullptr);
    ASSERT_TRUE(replaced);
    ASSERT_EQ(result, 0);
    // 30 x 40 is the 40 x 30 picture after orientation 6. Orientation 3 from the replacement would
    // have left it 40 x 30.
    EXPECT_EQ(image.GetWidth(), 30);
    EXPECT_EQ(image.GetHeight(), 40);

    // A FIFO holding a turned JPEG, its writer open (so neither the open nor the read would wait
    // here): not a file the reader reads.
    const auto fifo = folder / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // Nobody reads the FIFO yet, so the whole JPEG has to fit in the pipe's buffer. The picture is
    // kept small for that, and a short write fails here.
    ASSERT_EQ(::write(writer, turned6.data(), turned6.size()), static_cast<ssize_t>(turned6.size()));
    CExifReader reader;
    EXPECT_EQ(reader.ReadOrientation(fifo.string()), 0);
    ::close(writer);
    // The same reader then reads the regular file and finds the replacement's orientation, so the
    // 0 before came from the kind of file and not from a reader left unusable.
    EXPECT_EQ(reader.ReadOrientation(path.string()), 3);
}

// Orientation 0 means that none was found. Each damaged file is read both by path and from memory,
// and the two ways have to agree.
TEST(ImageFile, MalformedExifGivesOrientationZero)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile source;
    kittest::MakeRgb(source, 16, 16);
    const auto plain = EncodeJpeg(source); // JFIF APP0 first: no orientation
    auto truncated = WithExifOrientation(plain, 6);
    // 24 bytes hold the 12 bytes before the TIFF block and the first 12 bytes of the block itself:
    // the entry's tag is there, its value is not.
    truncated.resize(24); // the segment runs past the end of the file
    // 9 lies outside the defined values 1 to 8. The case with a high byte holds 6 + 256 = 262,
    // which a reader looking at the low byte alone would take for a valid 6.
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"jfif", plain}, {"nine", WithExifOrientation(plain, 9)}, {"high", WithExifOrientation(plain, 6, 1)},
        {"truncated", truncated}};
    for (const auto& [name, bytes] : cases) {
        const auto path = folder / (std::string(name) + ".jpg");
        kittest::WriteFile(path, bytes);
        CExifReader reader;
        EXPECT_EQ(reader.ReadOrientation(path.string()), 0) << name;
        EXPECT_EQ(reader.ReadOrientation(bytes.data(), bytes.size()), 0) << name;
    }
    CExifReader reader;
    EXPECT_EQ(reader.ReadOrientation((folder / "missing.jpg").string()), 0);
    // A reader that could not open its file counts as being at its end, so a loop that reads until
    // AtEnd stops.
    EXPECT_TRUE(reader.AtEnd());
}

// A page with different resolutions across and down is stretched in height on loading, while its
// width stays. The resolutions are set for writing, so each case passes through a real TIFF file.
TEST(ImageFile, TiffPixelAspectIsCorrectedWithinLimits)
{
    const auto folder = kittest::ScratchFolder();
    struct Case {
        double x, y;
        // The height becomes height x X / Y: 100 x 204 / 98 = 208. At 300 x 240 the ratio 1.25 is
        // left alone. The change is held to a factor of 8 either way: 1 x 100 gives 100 / 8 = 12
        // instead of 1, and 100 x 1 gives 800 instead of 10,000.
        int expectedHeight;
    } cases[] = {{204, 98, 100 * 204 / 98}, {300, 240, 100}, {1, 100, 12}, {100, 1, 800}};
    CImageFile source;
    kittest::MakeRgb(source, 20, 100);
    for (const Case& c : cases) {
        source.m_writeResolutionX = c.x;
        source.m_writeResolutionY = c.y;
        source.m_writeResolutionUnit = 2;
        const auto path = folder / "fax.tif";
        ASSERT_EQ(source.Save(path.string()), 0);
        CImageFile image;
        ASSERT_EQ(image.Load(path.string()), 0);
        EXPECT_EQ(image.GetWidth(), 20);
        EXPECT_EQ(image.GetHeight(), c.expectedHeight) << c.x << "x" << c.y;
    }
}

// Loading fills two sets of fields: m_resolutionX and Y with the value as read, and the write
// resolutions with its whole part. The fraction is therefore lost on the second save, not on the
// first load.
TEST(ImageFile, ResolutionIsReadAsDoublesAndWrittenAtItsWholePart)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile source;
    kittest::MakeRgb(source, 16, 16);

    // 2,835 per metre reads as 28.35 per centimetre and is written again at 28 (2,800 per metre).
    for (const char* name : {"a.png", "a.bmp"}) {
        source.m_writeResolutionX = source.m_writeResolutionY = 28.35;
        source.m_writeResolutionUnit = 3;
        ASSERT_EQ(source.Save((folder / name).string()), 0);
        CImageFile first;
        ASSERT_EQ(first.Load((folder / name).string()), 0);
        EXPECT_EQ(first.m_resolutionUnit, 3) << name;
        EXPECT_DOUBLE_EQ(first.m_resolutionX, 28.35) << name;
        EXPECT_DOUBLE_EQ(first.m_writeResolutionX, 28.0) << name;
        EXPECT_DOUBLE_EQ(first.m_writeResolutionY, 28.0) << name;
        // Saves without touching the resolution fields, so the values that Load left for writing
        // are the ones used.
        ASSERT_EQ(first.Save((folder / name).string()), 0);
        CImageFile second;
        ASSERT_EQ(second.Load((folder / name).string()), 0);
        EXPECT_DOUBLE_EQ(second.m_resolutionX, 28.0) << name;
        EXPECT_DOUBLE_EQ(second.m_resolutionY, 28.0) << name;
    }

    // 72 dpi stays 72 dpi through a load and a save, in JPEG and TIFF.
    for (const char* name : {"b.jpg", "b.tif"}) {
        source.m_writeResolutionX = source.m_writeResolutionY = 72;
        source.m_writeResolutionUnit = 2;
        ASSERT_EQ(source.Save((folder / name).string()), 0);
        CImageFile first;
        ASSERT_EQ(first.Load((folder / name).string()), 0);
        ASSERT_EQ(first.Save((folder / name).string()), 0);
        CImageFile second;
        ASSERT_EQ(second.Load((folder / name).string()), 0);
        EXPECT_EQ(second.m_resolutionUnit, 2) << name;
        EXPECT_DOUBLE_EQ(second.m_resolutionX, 72.0) << name;
    }

    // A TIFF written elsewhere in dots per centimetre (TIFF unit 3) loads as unit 3.
    const auto cm = folder / "cm.tif";
    ASSERT_TRUE(kittest::Convert("-size 4x4 xc:red -units PixelsPerCentimeter -density 40 '" + cm.string() + "'"));
    CImageFile tiff;
    ASSERT_EQ(tiff.Load(cm.string()), 0);
    EXPECT_EQ(tiff.m_resolutionUnit, 3);
    EXPECT_DOUBLE_EQ(tiff.m_resolutionX, 40.0);
}

// Pages count from 0. The page is the third argument, so the type has to be given along with it.
TEST(ImageFile, ATiffPageIsLoadedByItsNumber)
{
    const auto path = kittest::ScratchFolder() / "pages.tif";
    ASSERT_TRUE(kittest::Convert("-size 3x2 xc:red xc:blue '" + path.string() + "'"));
    for (int page : {0, 1}) {
        CImageFile image;
        ASSERT_EQ(image.Load(path.string(), CImageFile::kTiff, page), 0);
        EXPECT_EQ(image.m_page, page);
        // The outer parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        EXPECT_EQ(Pixel(image, 2, 1), (page == 0 ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 255}));
    }
}

// Saves with untouched settings and inspects the file twice: the codec's probe reads the density
// from the header, and ImageMagick estimates the quality from the quantisation tables.
TEST(ImageFile, JpegDefaultsAreQuality92And300WithoutUnit)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile image;
    kittest::MakeRgb(image, 32, 32);
    const auto path = folder / "d.jpg";
    ASSERT_EQ(image.Save(path.string()), 0);
    const auto bytes = kittest::ReadFile(path);
    KitPicture probe;
    ASSERT_EQ(kit::ProbeJpeg(bytes.data(), bytes.size(), probe), kKitOk);
    EXPECT_EQ(probe.resolutionX, 300);
    EXPECT_EQ(probe.resolutionY, 300);
    EXPECT_EQ(probe.resolutionUnit, 1); // JFIF unit 0: aspect only
    // The answer is redirected to a file beside the picture because std::system returns just the
    // exit status. The format adds no line break, so the file holds exactly two characters.
    const std::string command = "/usr/bin/identify -format %Q '" + path.string() + "' > '" + path.string() + ".q'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(kittest::ReadFile(path.string() + ".q"), (std::vector<std::uint8_t>{'9', '2'}));
}

// Goes from saves refused before anything is written, through one that fails in the encoder, to
// one that succeeds. The old contents are compared after each kind of failure.
TEST(ImageFile, RefusedOrFailedSavesLeaveTheOldFileAlone)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile image;
    kittest::MakeRgb(image, 8, 8);
    const auto existing = folder / "keep.png";
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    kittest::WriteFile(existing, old);

    EXPECT_EQ(image.Save((folder / "x.abc").string()), CImageFile::kBadArgument);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.abc"));
    // Codes that do not name a format to write. The target exists and has a valid extension, so a
    // fallback to the extension would overwrite it and be noticed.
    for (int type : {20, -1, 23, 99})
        EXPECT_EQ(image.Save(existing.string(), type), CImageFile::kBadArgument) << type;
    CImageFile empty;
    EXPECT_EQ(empty.Save(existing.string()), CImageFile::kBadArgument);
    EXPECT_EQ(kittest::ReadFile(existing), old);

    // A writer that fails (a JPEG wider than the format allows) leaves the file as it was.
    CImageFile wide;
    // JPEG stores its width in 16 bits, at most 65,535. The picture itself is valid at 70,000, so
    // the refusal comes from the encoder and not from the argument checks.
    ASSERT_EQ(wide.Create(70000, 1, 24), 0);
    wide.FillSolid(RGB(1, 2, 3));
    EXPECT_NE(wide.Save(existing.string(), CImageFile::kJpeg), 0);
    EXPECT_EQ(kittest::ReadFile(existing), old);

    // A save that succeeds replaces it, leaving no temporary file behind.
    ASSERT_EQ(image.Save(existing.string()), 0);
    CImageFile back;
    EXPECT_EQ(back.Load(existing.string()), 0);
    // Counts what is in the folder at the end. One file means that neither the refused saves, the
    // failed one nor the successful one left anything beside the target.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(ImageFile, OneBitTiffIsZeroWhiteAndMatchesOnlyPureWhite)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile image;
    image.Create(3, 1, 24);
    // Pure white, white less one step in a single channel, and black. The middle pixel must turn
    // black, which shows that no tolerance is applied.
    const std::uint8_t px[9] = {255, 255, 255, 254, 255, 255, 0, 0, 0};
    std::memcpy(image.GetBits(), px, 9);
    const auto path = folder / "bw.tif";
    ASSERT_EQ(image.Save(path.string(), CImageFile::kTiff1Bit), 0);
    CImageFile back;
    ASSERT_EQ(back.Load(path.string()), 0);
    EXPECT_EQ(back.m_type, CImageFile::kTiff1Bit);
    EXPECT_EQ(Pixel(back, 0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(Pixel(back, 1, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(back, 2, 0), (std::array<int, 3>{0, 0, 0}));

    // Read at 1 bit, 0 is white whatever the tag says.
    const auto bytes = kittest::ReadFile(path);
    KitPicture pic;
    ASSERT_EQ(kit::ReadTiff(bytes.data(), bytes.size(), pic, 1), kKitOk);
    // The top three bits are the three pixels: 0 for the white one, 1 for the two black ones.
    // Entry 0 of the palette must be white to match, or the picture would show as a negative.
    EXPECT_EQ(pic.pixels.get()[0] >> 5, 0b011);
    EXPECT_EQ(pic.palette[0], (KitPaletteEntry{255, 255, 255, 0}));
}

// Works on one 4 x 2 picture throughout, so each check builds on the turns and flips before it.
TEST(ImageFile, RotateAndFlip)
{
    CImageFile image;
    image.Create(4, 2, 24);
    // Values 0, 10, 20, 30 in the top row and 40, 50, 60, 70 in the bottom one; each pixel can be
    // told by its value.
    for (int i = 0; i < 8; ++i)
        std::memset(image.GetBits() + 3 * i, i * 10, 3);
    // A refused angle must leave the picture usable, and angle 0 succeeds without changing its
    // size.
    EXPECT_EQ(image.Rotate(45), CImageFile::kBadArgument);
    EXPECT_EQ(image.Rotate(0), 0);
    EXPECT_EQ(image.GetWidth(), 4);
    ASSERT_EQ(image.Rotate(90), 0);
    ASSERT_EQ(image.GetWidth(), 2);
    ASSERT_EQ(image.GetHeight(), 4);
    // Clockwise: the bottom-left pixel (value 40) comes to the top-left.
    EXPECT_EQ(Pixel(image, 0, 0)[0], 40);
    EXPECT_EQ(Pixel(image, 1, 0)[0], 0);
    EXPECT_EQ(Pixel(image, 1, 3)[0], 30);
    // 90 and 270 degrees add up to a full turn, so the first rows are back.
    ASSERT_EQ(image.Rotate(270), 0);
    EXPECT_EQ(Pixel(image, 0, 0)[0], 0);
    EXPECT_EQ(Pixel(image, 3, 1)[0], 70);

    // Flip(1) mirrors left to right: the top row becomes 30, 20, 10, 0. Flip(2) then swaps the
    // rows, which brings 70 to the top left.
    ASSERT_EQ(image.Flip(1), 0);
    EXPECT_EQ(Pixel(image, 0, 0)[0], 30);
    ASSERT_EQ(image.Flip(2), 0);
    EXPECT_EQ(Pixel(image, 0, 0)[0], 70);

    CImageFile rgba;
    ASSERT_EQ(image.ConvertTo32BitInto(rgba), 0);
    std::vector<std::uint8_t> before(rgba.GetBits(), rgba.GetBits() + 32);
    // On a 32-bit picture Flip reports success but leaves the pixels as they were, whereas a turn
    // is refused. Callers cannot tell from the result of Flip that nothing moved.
    EXPECT_EQ(rgba.Flip(2), 0);
    EXPECT_EQ(0, std::memcmp(before.data(), rgba.GetBits(), 32));
    CImageFile target;
    EXPECT_EQ(rgba.RotateInto(90, target), CImageFile::kBadArgument);

    // One-bit turns go through a temporary and keep the palette.
    CImageFile bits;
    ASSERT_EQ(image.ConvertTo1BitInto(bits, 0, 8), 0);
    ASSERT_EQ(bits.Rotate(90), 0);
    EXPECT_EQ(bits.GetWidth(), 2);
    EXPECT_EQ(bits.m_paletteCount, 2);
}

// Covers resizing depth by depth: a 24-bit copy at the same size must be exact, palette pictures
// may only repeat existing indices, and 1-bit pictures are shrunk by a threshold or, on request,
// to grey.
TEST(ImageFile, ResizeKeepsDepthAndNeverBlendsPaletteIndices)
{
    CImageFile source;
    kittest::MakeRgb(source, 30, 20);
    CImageFile copy;
    ASSERT_EQ(copy.ResizeFrom(source, 30, 20), 0);
    EXPECT_EQ(0, std::memcmp(copy.GetBits(), source.GetBits(), source.GetRowBytes() * 20));
    EXPECT_EQ(copy.ResizeFrom(source, 0, 5), CImageFile::kBadArgument);
    EXPECT_EQ(copy.ResizeFrom(source, 5, -1), CImageFile::kBadArgument);
    EXPECT_EQ(copy.Create(0, 3, 24), CImageFile::kBadArgument);
    EXPECT_EQ(copy.ResizeFrom(CImageFile(), 5, 5), CImageFile::kBadArgument);

    // The resized copy keeps the type, unit and resolution, the resolution cut to whole numbers.
    source.m_type = CImageFile::kTiff;
    source.m_resolutionUnit = 3;
    source.m_resolutionX = 72.7;
    source.m_resolutionY = 96.4;
    CImageFile resized;
    ASSERT_EQ(resized.ResizeFrom(source, 15, 9), 0);
    EXPECT_EQ(resized.m_type, CImageFile::kTiff);
    EXPECT_EQ(resized.m_resolutionUnit, 3);
    EXPECT_EQ(resized.m_resolutionX, 72.0);
    EXPECT_EQ(resized.m_resolutionY, 96.0);

    CImageFile palette;
    // The two pixels use indices 0 and 2. Averaging them would give 1, a valid index of an
    // unrelated colour, so blending would show as a false colour and not as an error.
    ASSERT_EQ(palette.Create(2, 1, 8), 0);
    palette.m_palette[0] = {0, 0, 255, 0};
    palette.m_palette[1] = {0, 255, 0, 0};
    palette.m_palette[2] = {255, 0, 0, 0};
    palette.m_paletteCount = 3;
    palette.GetBits()[0] = 0;
    palette.GetBits()[1] = 2;
    CImageFile big;
    ASSERT_EQ(big.ResizeFrom(palette, 7, 3), 0);
    EXPECT_EQ(big.GetBitsPerPixel(), 8);
    for (std::size_t i = 0; i < 21; ++i)
        EXPECT_TRUE(big.GetBits()[i] == 0 || big.GetBits()[i] == 2);

    // Shrinking 1-bit pictures: mostly-0 pictures use threshold 64, mostly-1 ones 192.
    struct Case {
        std::uint8_t bits;
        int expected;
    } cases[] = {{0b01000000, 1}, {0b10110000, 0}};
    // The detail in the minority has to survive: a single 1 among four pixels gives 1, and a
    // single 0 gives 0. A threshold halfway would erase both. The picture is 4 pixels wide, so
    // just the top four bits count.
    for (const Case& c : cases) {
        CImageFile one;
        ASSERT_EQ(one.Create(4, 1, 1), 0);
        one.GetBits()[0] = c.bits;
        CImageFile small;
        ASSERT_EQ(small.ResizeFrom(one, 1, 1), 0);
        EXPECT_EQ(small.GetBits()[0] >> 7, c.expected) << int(c.bits);
    }

    CImageFile grey;
    CImageFile one;
    ASSERT_EQ(one.Create(4, 4, 1), 0);
    std::memset(one.GetBits(), 0xF0, 4);
    // The last argument asks for a grey result: the 1-bit source becomes an 8-bit picture with a
    // full ramp of 256 entries instead of staying at 1 bit.
    ASSERT_EQ(grey.ResizeFrom(one, 2, 2, 0, true), 0);
    EXPECT_EQ(grey.GetBitsPerPixel(), 8);
    EXPECT_EQ(grey.m_paletteCount, 256);
}

TEST(ImageFile, CropAndConversionsGuardTheirArguments)
{
    CImageFile image;
    kittest::MakeRgb(image, 10, 10);
    image.m_type = CImageFile::kPng;
    // The arguments are left, right, top, bottom, with right and bottom exclusive. Left equal to
    // right is an empty area and is refused.
    EXPECT_EQ(image.Crop(5, 5, 0, 4), CImageFile::kBadArgument);
    // The area reaches past the right and upper edges: 12 - 8 = 4 wide and 2 - (-1) = 3 high. What
    // lies outside the picture is filled with black.
    ASSERT_EQ(image.Crop(8, 12, -1, 2), 0);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_EQ(image.m_type, CImageFile::kUnknown);
    EXPECT_EQ(Pixel(image, 0, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(image, 3, 1), (std::array<int, 3>{0, 0, 0}));
    // (1, 1) in the result is (9, 0) in the source, still inside. (3, 1) above is (11, 0), beyond
    // the last column.
    EXPECT_NE(Pixel(image, 1, 1), (std::array<int, 3>{0, 0, 0}));

    CImageFile eight;
    ASSERT_EQ(eight.Create(4, 4, 8), 0);
    // Crop works on this 24-bit picture but refuses an 8-bit one, even when the area lies inside
    // it.
    EXPECT_EQ(eight.Crop(0, 2, 0, 2), CImageFile::kBadArgument);

    KitPaletteEntry many[256] = {};
    many[255] = {255, 255, 255, 0};
    CImageFile q;
    // A count of 1000 is cut to the 256 entries that an 8-bit picture can address, so nothing past
    // the end of the array is used.
    ASSERT_EQ(image.ConvertTo8BitInto(q, many, 1000), 0);
    EXPECT_EQ(q.m_paletteCount, 256);

    // Palette indices past the count become black in 24 bits.
    eight.m_paletteCount = 2;
    // Entry 5 has a colour but lies past the count of 2. Black in the result shows that the count
    // decides, not what the table happens to hold there.
    eight.m_palette[5] = {9, 9, 9, 0};
    std::memset(eight.GetBits(), 5, 16);
    CImageFile rgb;
    ASSERT_EQ(eight.ConvertTo24BitInto(rgb), 0);
    EXPECT_EQ(Pixel(rgb, 0, 0), (std::array<int, 3>{0, 0, 0}));
}

// The conversion of a palette or 1-bit picture to 24 bits moves the load's bar after each band
// of 1,024 rows it converted, the last at the picture's end: a picture of one band moves it once.
TEST(ImageFile, TheConversionTo24BitsReportsEachBandItConverted)
{
    // With bands of 1,024 rows, 2500 rows give reports at 1024, 2048 and 2500; the last band is
    // shorter and reports the real end, not 3072.
    const struct {
        int bits, height;
        std::vector<int> reported;
    } cases[] = {{8, 600, {600}}, {8, 2500, {1024, 2048, 2500}}, {1, 300, {300}}, {1, 1500, {1024, 1500}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.height) + " rows");
        CImageFile image;
        ASSERT_EQ(image.Create(13, c.height, c.bits), 0);
        std::memset(image.GetBits(), 0, image.GetRowBytes() * static_cast<std::size_t>(c.height));
        CDecodeProgress progress;
        kit::SetDecodeProgress(&progress);
        // Starts the conversion step by hand, as the conversion is called here without the load
        // that would come before it.
        progress.BeginStep(CDecodeProgress::Step::Convert, 0.9, 1.0);
        std::vector<int> reported;
        CDecodeProgress::SetStepHook([&](const CDecodeProgress::State& state) {
            // Keeps the reports that count rows of this picture; one with a different total is not
            // a band report.
            if (state.step == CDecodeProgress::Step::Convert && state.total == c.height)
                reported.push_back(state.done);
        });
        const int result = image.ConvertTo24Bit();
        // Taken out before the assertions, since the hook refers to the local list and the
        // thread's progress pointer to a local object.
        CDecodeProgress::SetStepHook({});
        kit::SetDecodeProgress(nullptr);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(image.GetBitsPerPixel(), 24);
        EXPECT_EQ(reported, c.reported);
    }
}

// Conversions of known pixels (rows of 24-bit red, green, blue).
TEST(ImageFile, ConversionsOfKnownPixels)
{
    CImageFile image;
    ASSERT_EQ(image.Create(3, 1, 24), 0);
    const std::uint8_t px[9] = {200, 100, 50, 199, 199, 199, 201, 201, 201};
    std::memcpy(image.GetBits(), px, 9);

    // Grey (as a grey JPEG is saved): trunc(0.299 R + 0.587 G + 0.114 B), on a grey ramp.
    CImageFile grey;
    ASSERT_EQ(image.ConvertToGrayInto(grey), 0);
    ASSERT_EQ(grey.GetBitsPerPixel(), 8);
    EXPECT_EQ(grey.GetBits()[0], 124); // 59.8 + 58.7 + 5.7
    // The three weights add up to 1, so an equal-channel pixel must keep its value. As the result
    // is truncated, a sum that came out slightly low would give 198.
    EXPECT_EQ(grey.GetBits()[1], 199);
    EXPECT_EQ(grey.m_paletteCount, 256);
    EXPECT_EQ(grey.m_palette[124], (KitPaletteEntry{124, 124, 124, 0}));

    // 32 bits: the three bytes in order and alpha 255.
    CImageFile rgba;
    ASSERT_EQ(image.ConvertTo32BitInto(rgba), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.GetBits(), rgba.GetBits() + 12),
              (std::vector<std::uint8_t>{200, 100, 50, 255, 199, 199, 199, 255, 201, 201, 201, 255}));

    // 1 bit at distance 55: a colour is white when its squared distance to white is at most
    // 3 x 55 x 55, so a grey level is white from 200 up. Grey 8-bit pictures threshold there too.
    grey.GetBits()[0] = 200;
    // Around the limit of 3 x 55 x 55 = 9075: 200 lies exactly on it and is white, while 199 gives
    // 3 x 56 x 56 = 9408 and is black.
    grey.GetBits()[1] = 199;
    grey.GetBits()[2] = 201;
    for (const CImageFile* from : {&image, &grey}) {
        CImageFile bits;
        ASSERT_EQ(from->ConvertTo1BitInto(bits, 55, 8), 0);
        // A set bit is white here. The colour picture holds a saturated colour, 199 and 201, so
        // just its third pixel is white; the grey one now holds 200, 199 and 201, so its first and
        // third are.
        EXPECT_EQ(bits.GetBits()[0] >> 5, from == &image ? 0b001 : 0b101) << from->GetBitsPerPixel() << " bits";
    }
}

TEST(ImageFile, FillAndText)
{
    CImageFile image;
    ASSERT_EQ(image.Create(120, 40, 24), 0);
    ASSERT_EQ(image.FillSolid(RGB(10, 20, 30)), 0);
    EXPECT_EQ(Pixel(image, 119, 39), (std::array<int, 3>{10, 20, 30}));
    std::vector<std::uint8_t> before(image.GetBits(), image.GetBits() + image.GetRowBytes() * 40);
    // Text of height 0 or a null string counts as nothing to draw: the call succeeds, and the
    // comparison shows that no pixel changed.
    EXPECT_EQ(image.DrawText("Hello", "Arial", 0, 2, 2, RGB(255, 255, 255)), 0);
    EXPECT_EQ(0, std::memcmp(before.data(), image.GetBits(), before.size()));
    EXPECT_EQ(image.DrawText(nullptr, "Arial", 20, 2, 2, RGB(255, 255, 255)), 0);
    ASSERT_EQ(image.DrawText("Hello", "Arial", 24, 2, 2, RGB(255, 255, 255)), 0);
    int lit = 0;
    // Looks at the first channel of each pixel. The background has 10 there, so a value above 200
    // can come only from the white text.
    for (std::size_t i = 0; i < before.size(); i += 3)
        lit += image.GetBits()[i] > 200;
    EXPECT_GT(lit, 50);

    CImageFile palette;
    ASSERT_EQ(palette.Create(8, 8, 8), 0);
    palette.m_palette[0] = {0, 0, 0, 0};
    // Palette entries list blue, green, red. This is a red of 250, near but not equal to the
    // colour filled in, so the fill has to pick the nearest entry instead of an exact match.
    palette.m_palette[1] = {0, 0, 250, 0};
    palette.m_paletteCount = 2;
    ASSERT_EQ(palette.FillSolid(RGB(255, 0, 0)), 0);
    EXPECT_EQ(palette.GetBits()[63], 1);
}

namespace {

// A drawing surface that records what it is given and hands back a fixed pattern.
class CRecordingDC : public CDC {
public:
    // Returns the previous mode, as the Windows call does, so that a caller can put it back.
    int SetStretchBltMode(int mode) override { return std::exchange(m_mode, mode); }
    int GetStretchBltMode() const override { return m_mode; }
    int SetDIBitsToDevice(int x, int y, int w, int h, int, int, const void* bits, const BITMAPINFOHEADER& hd) override
    {
        m_x = x;
        m_y = y;
        m_header = hd;
        // Rows of a device-independent bitmap are padded to a multiple of 4 bytes: 2 pixels take 6
        // bytes and are stored as 8. The bits are copied because the caller's buffer need not
        // outlive the call.
        const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
        m_bits.assign(static_cast<const std::uint8_t*>(bits), static_cast<const std::uint8_t*>(bits) + stride * h);
        return h;
    }
    int StretchDIBits(int, int, int, int, int, int, int, int h, const void*, const BITMAPINFOHEADER&) override
    {
        ++m_stretches;
        return h;
    }
    bool ReadPixels(int left, int top, int w, int h, std::uint8_t* rgb) override
    {
        // Each pixel gets the low byte of its x plus y on the surface, so a grab from the wrong
        // place gives wrong values. The rows are written without padding.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memset(rgb + (static_cast<std::size_t>(y) * w + x) * 3, (left + x + top + y) & 0xFF, 3);
        ++m_reads;
        return true;
    }
    int m_mode = 0, m_x = 0, m_y = 0, m_stretches = 0, m_reads = 0;
    BITMAPINFOHEADER m_header;
    std::vector<std::uint8_t> m_bits;
};

} // namespace

TEST(ImageFile, DrawsBottomUpBgrAndGrabsIntoA24BitBlock)
{
    CImageFile image;
    ASSERT_EQ(image.Create(2, 2, 24), 0);
    const std::uint8_t px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
    std::memcpy(image.GetBits(), px, 12);
    CRecordingDC dc;
    ASSERT_EQ(image.Draw(dc, CPoint(5, 6)), 0);
    EXPECT_EQ(dc.m_x, 5);
    // A positive height in the header declares the rows bottom-up; it has to agree with the row
    // order checked next.
    EXPECT_EQ(dc.m_header.biHeight, 2);
    // Bottom row first, blue-green-red, rows padded to 8 bytes.
    EXPECT_EQ(dc.m_bits[0], 255); // blue of the bottom-left pixel (0, 0, 255)
    EXPECT_EQ(dc.m_bits[8 + 2], 255); // red of the top-left pixel
    ASSERT_EQ(image.StretchDraw(dc, CRect(0, 0, 10, 10)), 0);
    EXPECT_EQ(dc.GetStretchBltMode(), COLORONCOLOR);
    CImageFile empty;
    EXPECT_EQ(empty.Draw(dc, CPoint()), CImageFile::kBadArgument);

    CImageFile grab;
    // The arguments are left, top, right, bottom, unlike the order Crop takes: 14 - 10 = 4 wide
    // and 23 - 20 = 3 high.
    ASSERT_EQ(grab.GrabFromDC(dc, 10, 20, 14, 23), 0);
    EXPECT_EQ(grab.GetWidth(), 4);
    EXPECT_EQ(grab.GetHeight(), 3);
    // 10 + 1 across and 20 + 2 down add up to 33.
    EXPECT_EQ(Pixel(grab, 1, 2)[0], 33);
    const std::uint8_t* block = grab.GetBits();
    ASSERT_EQ(grab.GrabFromDC(dc, 0, 0, 4, 3), 0);
    // A second grab of the same size must reuse the pixel block. After the change to 8 bits below,
    // the old block no longer fits and the grab has to go back to 24 bits.
    EXPECT_EQ(grab.GetBits(), block);
    ASSERT_EQ(grab.ConvertTo8Bit(), 0);
    ASSERT_EQ(grab.GrabFromDC(dc, 0, 0, 4, 3), 0);
    EXPECT_EQ(grab.GetBitsPerPixel(), 24);
    // Left and right are equal, so there is nothing to grab.
    EXPECT_EQ(grab.GrabFromDC(dc, 4, 0, 4, 3), CImageFile::kBadArgument);
}

TEST(ImageFile, RawPreviewNeedsARawFileWithAPreview)
{
    const auto folder = kittest::ScratchFolder();
    EXPECT_TRUE(CImageFile::IsRawExtension("photo.CR2"));
    EXPECT_TRUE(CImageFile::IsRawExtension("/a/b.nef"));
    // Without a dot the name is a plain file name and not an extension, even though its letters
    // match one.
    EXPECT_FALSE(CImageFile::IsRawExtension("cr2"));
    EXPECT_FALSE(CImageFile::IsRawExtension("photo.jpg"));
    CImageFile image;
    kittest::MakeRgb(image, 4, 4);
    EXPECT_EQ(image.LoadRawThumbnail((folder / "a.jpg").string()), CImageFile::kNoRawPreview);
    // The extension passes but the contents are no raw file, so the refusal has to come from
    // trying to read it.
    kittest::WriteFile(folder / "fake.cr2", std::vector<std::uint8_t>(4096, 0x41));
    EXPECT_EQ(image.LoadRawThumbnail((folder / "fake.cr2").string()), CImageFile::kNoRawPreview);
    EXPECT_EQ(image.GetWidth(), 4); // nothing extracted: the old pixels stay
}

TEST(ImageFile, ExtensionTable)
{
    // Case is ignored and the last part of the path decides: the dot in dir.png/file belongs to
    // the folder. A name without an extension gives 22, the same as .jps.
    const std::pair<const char*, int> cases[] = {
        {"a.BMP", 2}, {"a.wbmp", 16}, {"a.wbm", 16}, {"a.tga", 10}, {"a.JPEG", 0}, {"a.jpg", 0}, {"a.tif", 8},
        {"a.tiff", 8}, {"a.psd", 14}, {"a.pcx", 4}, {"a.gif", 21}, {"a.png", 6}, {"a.wmf", 12}, {"a.emf", 13},
        {"a.jps", 22}, {"noext", 22}, {"dir.png/file", 22}};
    for (const auto& [path, type] : cases)
        EXPECT_EQ(CImageFile::FileTypeFromExtension(path), type) << path;
}

// A palette picture saved in each palette format reads back with every pixel's colour from its
// colour map: each entry's red, green and blue differ, so no two channels can be confused unseen.
TEST(ImageFile, PalettePicturesReadBackWithTheirColourMap)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile image;
    ASSERT_EQ(image.Create(7, 5, 8), 0);
    image.m_paletteCount = 256;
    // The red and green ramps wrap at 256, and the blue one passes below 0 from entry 84 on (250 -
    // 252 = -2, stored as 254). The casts make that wrapping explicit.
    for (int i = 0; i < 256; ++i)
        image.m_palette[i] = KitPaletteEntry{static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(i * 11 + 2),
                                             static_cast<std::uint8_t>(250 - i * 3), 0};
    // The largest index is 6 x 37 + 4 x 5 = 242, so nothing wraps and the pixels reach far into
    // the table; a map cut short would be noticed.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.GetBits()[image.GetRowBytes() * y + x] = static_cast<std::uint8_t>(x * 37 + y * 5);
    const std::pair<int, const char*> formats[] = {{CImageFile::kTiffPalette, "p.tif"},
                                                   {CImageFile::kPngPalette, "p.png"},
                                                   {CImageFile::kBmpPalette, "p.bmp"}};
    for (const auto& [type, name] : formats) {
        const auto path = folder / name;
        ASSERT_EQ(image.Save(path.string(), type), 0) << name;
        CImageFile back;
        ASSERT_EQ(back.Load(path.string()), 0) << name;
        ASSERT_EQ(back.GetWidth(), 7) << name;
        ASSERT_EQ(back.GetHeight(), 5) << name;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // Loading gives 24-bit pixels, so the expected colour is looked up through the
                // source's own index and map. The formats may renumber their entries without
                // failing the test.
                const KitPaletteEntry& e = image.m_palette[image.GetBits()[image.GetRowBytes() * y + x]];
                ASSERT_EQ(Pixel(back, x, y), (std::array<int, 3>{e.red, e.green, e.blue}))
                    << name << " at " << x << "," << y;
            }
    }
}
