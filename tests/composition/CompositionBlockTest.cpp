// The composition block of the project file.
#include "composition/ProjectFile.h"
#include "composition/StageLights.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/PngDeflate.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/Archive.h"
#include "platform/base/MemoryException.h"
#include "tests/composition/CompositionTestKit.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> Write(CComposition& composition)
{
    CArchive ar;
    composition.Serialize(ar);
    return ar.Data();
}

void Read(CComposition& composition, std::vector<std::uint8_t> bytes)
{
    CArchive ar(std::move(bytes));
    composition.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

void PutInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v) { std::memcpy(&bytes[at], &v, 4); }

// Offsets in a block with an empty backdrop file and no stage lights.
constexpr std::size_t kRotationAt = 27;
constexpr std::size_t kWidthAt = 131;
constexpr std::size_t kPngLengthAt = 143;

using CompositionBlockTest = CompositionFixture;

TEST_F(CompositionBlockTest, NewProjectBlockAndFile)
{
    const std::vector<std::uint8_t> block = Write(composition);
    ASSERT_EQ(block.size(), 195u);
    EXPECT_EQ(std::string(block.begin() + 1, block.begin() + 10), "Corvala3D");

    CArchive file;
    file << std::int32_t(1234321);
    list.Serialize(file);
    composition.Serialize(file);
    EXPECT_EQ(file.Data().size(), 207u);
}

TEST_F(CompositionBlockTest, RoundTripKeepsEveryFieldAndTheBackdrop)
{
    SetIndexedBackdrop(7, 5);
    composition.m_strBackdropFile = "/photos/backdrop.jpg";
    composition.m_dExportScale = 3.5;
    composition.m_bFlippedH = 1;
    composition.m_nBackdropRotation = 270;
    composition.m_backdropAdjust.m_dGamma[1] = 1.4;
    composition.m_backdropAdjust.m_nInBlack[2] = 9;
    composition.m_backdropAdjust.m_nOutWhite[0] = 200;
    composition.m_backdropAdjust.m_nHue = -30;
    composition.m_backdropAdjust.m_bColorize = 1;
    composition.m_nStereoDepth = 12;
    composition.m_nAnaglyphMode = 1;
    composition.m_dFlareX = 0.25;
    composition.m_dFlareSize = 0.1;
    const std::vector<std::uint8_t> block = Write(composition);
    std::vector<std::uint8_t> pixels(composition.m_pBackdrop, composition.m_pBackdrop + 7 * 5 * 3);

    CComposition copy;
    copy.m_nSelectedId = 4;
    Read(copy, block);
    EXPECT_EQ(Write(copy), block);
    ASSERT_EQ(copy.m_nWorkWidth, 7);
    ASSERT_EQ(copy.m_nWorkHeight, 5);
    EXPECT_EQ(std::vector<std::uint8_t>(copy.m_pBackdrop, copy.m_pBackdrop + pixels.size()), pixels);
    EXPECT_EQ(copy.m_strBackdropFile, "/photos/backdrop.jpg");
    EXPECT_EQ(copy.m_nBackdropRotation, 270);
    EXPECT_EQ(copy.m_nSelectedId, 0);
}

TEST_F(CompositionBlockTest, StageLightsStoreTheUnlitBackdrop)
{
    SetIndexedBackdrop(8, 6);
    std::vector<std::uint8_t> unlit(composition.m_pBackdrop, composition.m_pBackdrop + 8 * 6 * 3);
    composition.CreateStageLights();
    composition.m_pStageLights->RandomizeLights();
    composition.RefreshStageLights();
    std::vector<std::uint8_t> lit(composition.m_pBackdrop, composition.m_pBackdrop + unlit.size());
    ASSERT_NE(lit, unlit);
    const std::vector<std::uint8_t> block = Write(composition);
    EXPECT_EQ(std::vector<std::uint8_t>(composition.m_pBackdrop, composition.m_pBackdrop + unlit.size()), lit);

    CComposition copy;
    Read(copy, block);
    ASSERT_TRUE(copy.HasStageLights());
    EXPECT_EQ(std::vector<std::uint8_t>(copy.m_pBackdrop, copy.m_pBackdrop + lit.size()), lit);
    const CDib32& stored = copy.m_pStageLights->GetUnlit();
    ASSERT_TRUE(stored.IsValid());
    EXPECT_EQ(stored.GetBits()[0], unlit[0]);
}

// The project file encodes its pictures first (on the pool) and writes the bytes of the records
// written one by one, on one thread or eight: lit backdrop stored unlit, a liquified
// source stored unwarped, an object without a source, and the pictures left as they were.
TEST_F(CompositionBlockTest, ProjectFileEncodesThePicturesTogetherWithTheSameBytes)
{
    SetIndexedBackdrop(40, 30);
    composition.CreateStageLights();
    composition.m_pStageLights->RandomizeLights();
    composition.RefreshStageLights();
    for (int i = 0; i < 4; ++i) {
        CCompObject& object = AddObject(4, 4, 0.1 * i, 0.2);
        if (i != 2)
            testkit::MakeNoise(object.m_source, 16 + 9 * i, 12 + 5 * i, static_cast<unsigned>(i + 3));
        if (i == 1) {
            object.BeginLiquify();
            object.m_pLiquify->GetCells()[5 * 16 + 5] = {2.0f, 1.0f};
            object.ApplyLiquify();
            ASSERT_TRUE(object.IsLiquified());
        }
    }
    CArchive oneByOne;
    oneByOne << CProjectFile::kMagic;
    list.Serialize(oneByOne);
    composition.Serialize(oneByOne);
    const std::vector<std::uint8_t> lit(composition.m_pBackdrop, composition.m_pBackdrop + 40 * 30 * 3);
    CCompObject* liquified = list.GetAt(1);
    const std::vector<std::uint8_t> warped(liquified->m_source.GetBits(),
                                           liquified->m_source.GetBits() + 25 * 17 * 4);
    for (int threads : {1, 8}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        CArchive together;
        CProjectFile::Write(together, list, composition);
        EXPECT_EQ(together.Data(), oneByOne.Data()) << threads << " threads";
        EXPECT_EQ(std::vector<std::uint8_t>(composition.m_pBackdrop, composition.m_pBackdrop + lit.size()), lit);
        EXPECT_EQ(std::vector<std::uint8_t>(liquified->m_source.GetBits(), liquified->m_source.GetBits() + warped.size()),
                  warped);
    }
    CWorkerPool::Instance().SetThreadCount(0);
}

// A project is weighed before any object's picture is decoded with what its draft render keeps
// too, and a margin of the memory free is left: an object of 1000 x 800 shown at three times its
// size takes 3 MB as a picture but 29 MB rendered (the whole project about 42 MB).
TEST_F(CompositionBlockTest, AProjectIsWeighedWithItsDraftRenderAndAMargin)
{
    SetIndexedBackdrop(100, 80);
    CCompObject& object = AddObject(1, 1, 0.1, 0.1);
    object.m_source.Create(1000, 800);
    for (int i = 0; i < 1000 * 800; ++i)
        object.m_source.GetBits()[4 * i + 3] = static_cast<std::uint8_t>(i % 7 ? 255 : 0);
    object.m_dSizeX = object.m_dSizeY = 3.0;
    CArchive written;
    CProjectFile::Write(written, list, composition);
    struct Available {
        explicit Available(std::uint64_t bytes) { kit::SetAvailableMemoryForTesting(bytes); }
        ~Available() { kit::SetAvailableMemoryForTesting(0); }
    };
    const struct {
        std::uint64_t availableMiB;
        bool opens;
    } cases[] = {{24, false}, {48, false}, {64, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.availableMiB);
        const Available available(c.availableMiB << 20);
        CProjectFile project;
        CArchive in(written.Data());
        if (!c.opens) {
            EXPECT_THROW(project.Read(in), CMemoryException);
            continue;
        }
        ASSERT_TRUE(project.Read(in));
        EXPECT_GT(project.GetObjects().GetAt(0)->m_rendered.GetWidth(), 2000);
    }
}

// Pictures deflated in several bands of rows, the last band shorter: the file is the same on one
// thread and on three, and it reads back to the same pixels.
TEST_F(CompositionBlockTest, PicturesOfSeveralBandsReadBackExactly)
{
    SetIndexedBackdrop(400, 700);
    CCompObject& object = AddObject(4, 4, 0.1, 0.2);
    testkit::MakeNoise(object.m_source, 300, 500, 11);
    ASSERT_GT(700, 2 * kit::PngBandRows(400 * 3));
    ASSERT_GT(500, 2 * kit::PngBandRows(300 * 4));
    ASSERT_NE(700 % kit::PngBandRows(400 * 3), 0);
    std::vector<std::vector<std::uint8_t>> files;
    for (int threads : {1, 3}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        CArchive ar;
        CProjectFile::Write(ar, list, composition);
        files.push_back(ar.Data());
    }
    CWorkerPool::Instance().SetThreadCount(0);
    EXPECT_EQ(files[0], files[1]);

    CProjectFile project;
    CArchive in(files[0]);
    ASSERT_TRUE(project.Read(in));
    const CCompObject* back = project.GetObjects().GetAt(0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->m_source.GetWidth(), 300);
    ASSERT_EQ(back->m_source.GetHeight(), 500);
    EXPECT_EQ(0, std::memcmp(back->m_source.GetBits(), object.m_source.GetBits(), std::size_t{300} * 500 * 4));
    const CComposition& read = project.GetComposition();
    ASSERT_EQ(read.m_nWorkWidth, 400);
    ASSERT_EQ(read.m_nWorkHeight, 700);
    EXPECT_EQ(0, std::memcmp(read.m_pBackdrop, composition.m_pBackdrop, std::size_t{400} * 700 * 3));
}

// Older blocks start with the backdrop file and end after the PNG data.
TEST_F(CompositionBlockTest, BlockWithoutMarkerReadsWithStereoDefaults)
{
    std::vector<std::uint8_t> block = Write(composition);
    block.erase(block.begin(), block.begin() + 10);
    block.resize(block.size() - 52); // stereo settings and flare
    CComposition old;
    old.m_nStereoDepth = 30;
    old.m_nAnaglyphMode = 0;
    old.m_nPseudoRelief = 5;
    old.m_dFlareSize = 0.3;
    Read(old, block);
    EXPECT_EQ(old.m_nStereoTiltH, 0);
    EXPECT_EQ(old.m_nStereoTiltV, 0);
    EXPECT_EQ(old.m_nStereoDepth, -20);
    EXPECT_EQ(old.m_nPseudoRelief, 0);
    EXPECT_EQ(old.m_nAnaglyphMode, 2);
    EXPECT_EQ(old.m_dFlareSize, 0.0);
}

// A block of working size 0 leaves no backdrop behind. A stored image that is damaged or of
// another size is lost: a blank backdrop at the stored size takes its place, and the loss is told.
TEST_F(CompositionBlockTest, BackdropAlwaysMatchesTheStoredSize)
{
    SetIndexedBackdrop(4, 3);
    const std::vector<std::uint8_t> withImage = Write(composition);
    CComposition empty;
    Read(composition, Write(empty));
    EXPECT_EQ(composition.m_pBackdrop, nullptr);
    EXPECT_EQ(composition.m_nWorkWidth, 0);
    EXPECT_FALSE(composition.m_bBackdropLost);

    const std::size_t pngAt = kPngLengthAt + 4;
    std::vector<std::uint8_t> wider = withImage, taller = withImage, damaged = withImage;
    PutInt(wider, kWidthAt, 5);
    PutInt(taller, kWidthAt + 4, 4);
    damaged[pngAt + 20] ^= 0xFF; // inside the PNG's header chunk, whose check then fails
    const struct {
        const char* what;
        const std::vector<std::uint8_t>& bytes;
        int width, height;
    } cases[] = {{"wider", wider, 5, 3}, {"taller", taller, 4, 4}, {"damaged", damaged, 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CComposition read;
        Read(read, c.bytes);
        ASSERT_NE(read.m_pBackdrop, nullptr);
        EXPECT_EQ(read.m_nWorkWidth, c.width);
        EXPECT_EQ(read.m_nWorkHeight, c.height);
        EXPECT_TRUE(read.m_bBackdropLost);
        const std::size_t bytes = static_cast<std::size_t>(c.width) * c.height * 3;
        EXPECT_EQ(std::count(read.m_pBackdrop, read.m_pBackdrop + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
    }
}

// Stored values outside their range read back as the nearest usable one; a scale of 0 or less
// is taken for no scale at all.
TEST_F(CompositionBlockTest, OutOfRangeValuesAreBroughtBack)
{
    const std::vector<std::uint8_t> good = Write(composition);
    const std::size_t scaleAt = 11, anaglyphAt = good.size() - 36;
    struct Case {
        double scale;
        std::int32_t anaglyph;
        double expectScale;
        int expectAnaglyph;
    };
    const Case cases[] = {{0.0, 7, 1.0, 2}, {-3.0, -1, 1.0, 0}, {1e9, 1, 1e4, 1}, {2.5, 2, 2.5, 2}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(&bytes[scaleAt], &c.scale, 8);
        PutInt(bytes, anaglyphAt, c.anaglyph);
        CComposition copy;
        Read(copy, bytes);
        EXPECT_EQ(copy.m_dExportScale, c.expectScale) << c.scale;
        EXPECT_EQ(copy.m_nAnaglyphMode, c.expectAnaglyph) << c.anaglyph;
    }
}

TEST_F(CompositionBlockTest, BlocksThatCannotBeValidAreRefused)
{
    SetIndexedBackdrop(4, 3);
    const std::vector<std::uint8_t> good = Write(composition);
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
    };
    const Case cases[] = {
        {"rotation not a quarter turn", kRotationAt, 45},
        {"negative width", kWidthAt, -4},
        {"size past the pixel limit", kWidthAt, 1 << 30},
        {"long side above the draft's", kWidthAt, 1001},
        {"tall side above the draft's", kWidthAt + 4, 1001},
        {"negative PNG length", kPngLengthAt, -1},
        {"PNG longer than the block", kPngLengthAt, 1 << 20},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = good;
        PutInt(bad, c.at, c.value);
        CComposition target;
        target.m_strBackdropFile = "kept";
        CArchive ar(std::move(bad));
        EXPECT_THROW(target.Serialize(ar), CArchiveException) << c.what;
        EXPECT_EQ(target.m_strBackdropFile, "kept") << c.what;
    }
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 3);
    CComposition target;
    CArchive ar(std::move(truncated));
    EXPECT_THROW(target.Serialize(ar), CArchiveException);
}

} // namespace
