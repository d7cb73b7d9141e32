/*
 * Checks the binary record of single objects and of whole lists: its byte layout, the round trip,
 * and what reading does with damaged data. The tests write a record to a byte vector, often
 * overwrite a few bytes at a known offset, and read it back. Serialize works in both directions: a
 * default-constructed archive collects output, while one built from bytes supplies input. Refused
 * records must raise CArchiveException and leave the target as it was, whereas some damage is
 * repaired or costs only the damaged part. The object id counter is shared by all lists, so tests
 * that depend on it set it themselves.
 */
#include "composition/CompObject.h"
#include "composition/ObjectList.h"

#include "platform/base/Archive.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

std::vector<std::uint8_t> Record(CCompObject& o)
{
    CArchive out;
    o.Serialize(out);
    return out.Data();
}

std::vector<std::uint8_t> Record(CObjectList& list)
{
    CArchive out;
    list.Serialize(out);
    return out.Data();
}

// Fields are packed without padding, so a number can start at an odd offset such as 53; memcpy
// reads it without needing alignment.
std::int32_t IntAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

double DoubleAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    double v;
    std::memcpy(&v, bytes.data() + offset, 8);
    return v;
}

// Overwrites four bytes in place, so the later fields keep their offsets. The caller must keep
// offset + 4 within the vector.
void PutInt(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t v)
{
    std::memcpy(bytes.data() + offset, &v, 4);
}

// Offsets in a record with an empty file name.
constexpr std::size_t kMarker = 137, kReservedInts = 141, kCorners = 181, kReservedDoubles = 269, kGamma = 317,
                      kSourceSize = 417, kPngCount = 425;

// An object with a source (noise, with a mask), a knock-out plane, text and non-default settings.
void MakeRichObject(CCompObject& o)
{
    // A name that is not empty moves every later field, so the fixed offsets above need a
    // correction for records of this object.
    o.m_strFile = "/photos/Übersee/café.jpg";
    o.m_strName = "not stored";
    o.m_dOffsetX = 0.125;
    o.m_dSizeY = 1.75;
    o.m_dAngle = -12.5;
    o.m_nBlurMode = 3;
    o.m_nCloneOf = 0;
    o.m_nStereoSpare = -7;
    o.m_corners[2] = {0.1, 0.9};
    o.m_dRot3DZ = 4.0;
    o.m_adjust.m_dGamma[2] = 0.8;
    o.m_adjust.m_nOutBlack[1] = 12;
    o.m_adjust.m_bColorize = 1;
    testkit::MakeNoise(o.m_source, 23, 17, 11);
    // The 9 x 5 plane takes 45 bytes in the record, a number that the offset arithmetic for
    // damaged records relies on.
    o.EnsureKnockOutMask(9, 5);
    testkit::MakeNoise(o.m_knockOut, 9, 5, 12);
    o.m_strText = "Hello";
    o.m_bTextItalic = 1;
    o.m_crTextColor = 0x123456;
    o.m_strFont = "Tahoma";
    o.m_nTextBlend = 1;
}

} // namespace

TEST(ObjectRecord, DefaultRecordLayout)
{
    CCompObject o;
    o.m_nId = 7;
    const std::vector<std::uint8_t> bytes = Record(o);
    // Any added, dropped or resized field changes this total, and with it the reading of records
    // already stored.
    ASSERT_EQ(bytes.size(), 464u);
    EXPECT_EQ(IntAt(bytes, 0), 7);
    // An empty string is a single zero length byte, so the first double starts at 4 + 1 = 5.
    EXPECT_EQ(bytes[4], 0) << "empty file name";
    EXPECT_EQ(DoubleAt(bytes, 5), 1.0);
    EXPECT_EQ(DoubleAt(bytes, 5 + 3 * 8), 0.5) << "size x";
    EXPECT_EQ(IntAt(bytes, 53), 10) << "blend depth";
    EXPECT_EQ(IntAt(bytes, 57), 100) << "opacity";
    // The integers start at 53, after six doubles (5 + 6 * 8), and this is the fifteenth of them,
    // at byte 109.
    EXPECT_EQ(IntAt(bytes, 53 + 14 * 4), 1) << "feather fix";
    EXPECT_EQ(IntAt(bytes, kMarker), 255);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(IntAt(bytes, kReservedInts + 4 * i), 0);
    // Four x, y pairs, row by row: (0,0), (1,0), (0,1), (1,1). The third corner lies below the
    // first, not below the second.
    const double identity[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(DoubleAt(bytes, kCorners + 8 * i), identity[i]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(DoubleAt(bytes, kReservedDoubles + 8 * i), 0.0);
    EXPECT_EQ(DoubleAt(bytes, kGamma + 16), 1.0);
    // Three gamma doubles (24 bytes) and one group of three integers (12 bytes) come first, so
    // this is byte 353. Each later group of levels starts 12 bytes further on.
    EXPECT_EQ(IntAt(bytes, kGamma + 24 + 12), 255) << "input white red";
    EXPECT_EQ(IntAt(bytes, kSourceSize), 0);
    EXPECT_EQ(IntAt(bytes, kSourceSize + 4), 0);
    EXPECT_EQ(IntAt(bytes, kPngCount), 0);
    EXPECT_EQ(IntAt(bytes, 429), 0) << "knock-out flag";
    EXPECT_EQ(IntAt(bytes, 433), 0) << "liquify flag";
    EXPECT_EQ(bytes[437], 0) << "empty text";
    // The length byte of the font name; its five letters fill bytes 451 to 455. The last integer,
    // at 460, ends the record at 464.
    EXPECT_EQ(bytes[450], 5);
    EXPECT_EQ(std::string(bytes.begin() + 451, bytes.begin() + 456), "Arial");
    EXPECT_EQ(IntAt(bytes, 460), 0);
}

TEST(ObjectRecord, EmptyListRecordIsCountAndTrailer)
{
    CObjectList list;
    // Two four-byte zeros. The same eight bytes are a valid record to read back, as the list round
    // trip shows.
    EXPECT_EQ(Record(list), (std::vector<std::uint8_t>(8, 0)));
}

TEST(ObjectRecord, RoundTripGivesTheSameObjectAndBytes)
{
    CCompObject o;
    MakeRichObject(o);
    const std::vector<std::uint8_t> bytes = Record(o);

    CCompObject read;
    // Filled in beforehand so that the test can tell a field left alone by reading from one that
    // is cleared.
    read.m_strName = "kept";
    CArchive in(bytes);
    read.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(read.m_nId, o.m_nId);
    EXPECT_EQ(read.m_strFile, o.m_strFile);
    EXPECT_EQ(read.m_strName, "kept") << "the name is not part of the record";
    EXPECT_EQ(read.m_dAngle, -12.5);
    EXPECT_EQ(read.m_nStereoSpare, -7);
    EXPECT_EQ(read.m_corners[2].y, 0.9);
    EXPECT_EQ(read.m_adjust.m_dGamma[2], 0.8);
    EXPECT_EQ(read.m_strFont, "Tahoma");
    EXPECT_EQ(read.m_crTextColor, 0x123456);
    // Nothing here sets this flag on the new object; reading the record does.
    EXPECT_EQ(read.m_bChanged, 1);
    EXPECT_IMAGES_EQ(read.m_source, o.m_source, 0);
    EXPECT_IMAGES_EQ(read.m_knockOut, o.m_knockOut, 0);
    // Writing the object again also covers the fields that are not compared one by one above.
    EXPECT_EQ(Record(read), bytes);
}

TEST(ObjectRecord, LiquifiedObjectStoresTheUnwarpedPicture)
{
    CCompObject o;
    testkit::MakeNoise(o.m_source, 20, 14, 5);
    CDib32 unwarped;
    // The copy must be taken before ApplyLiquify, which replaces the pixels in m_source with the
    // warped ones.
    unwarped.Copy(o.m_source);
    o.BeginLiquify();
    for (int y = 2; y < 10; ++y)
        o.m_pLiquify->GetCells()[y * 20 + 6] = {1.5f, -0.75f};
    o.ApplyLiquify();
    CDib32 warped;
    warped.Copy(o.m_source);
    // If the warp changed nothing, the comparisons below could not tell the two pictures apart.
    // Compare gives an empty string for equal images.
    ASSERT_NE(testkit::Compare(warped, unwarped, 0, "warp-differs"), "");

    const std::vector<std::uint8_t> bytes = Record(o);
    // Writing stores the unwarped pixels but must leave the object showing the warped ones.
    EXPECT_IMAGES_EQ(o.m_source, warped, 0);

    CCompObject read;
    CArchive in(bytes);
    read.Serialize(in);
    ASSERT_TRUE(read.IsLiquified());
    // The record holds the original and the displacement map, so the warped picture has to be
    // produced again on reading, to the exact pixel.
    EXPECT_IMAGES_EQ(read.m_source, warped, 0);
    EXPECT_IMAGES_EQ(*read.GetLiquifyOriginal(), unwarped, 0);
    EXPECT_EQ(Record(read), bytes);
}

TEST(ObjectRecord, MarkerZeroEndsAfterTheLiquifyBlockAndReservedValuesAreIgnored)
{
    CCompObject o;
    std::vector<std::uint8_t> bytes = Record(o);
    // With marker 0 the reader expects nothing after the liquify flag, which ends at 433 + 4 =
    // 437. The text fields are then absent and must take their defaults.
    PutInt(bytes, kMarker, 0);
    for (int i = 0; i < 10; ++i)
        PutInt(bytes, kReservedInts + 4 * i, 1000 + i);
    for (std::size_t i = kReservedDoubles; i < kReservedDoubles + 48; ++i)
        bytes[i] = 0x7F;
    // Cuts off the whole text section; a reader that ignored the marker would run out of data
    // here.
    bytes.resize(437);
    CCompObject read;
    // A value other than the default shows that the reader assigns "Arial" and does not just keep
    // what the object had.
    read.m_strFont = "Other";
    CArchive in(bytes);
    read.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(read.m_strFont, "Arial");
    EXPECT_EQ(read.m_nTextBlend, 0);
    // Gamma comes directly after the reserved doubles, so the right value here also shows that
    // they were skipped at their full size.
    EXPECT_EQ(read.m_adjust.m_dGamma[0], 1.0);
}

// Levels that no control writes are brought back to the nearest one a control writes; a gamma
// that is not a number is refused.
TEST(ObjectRecord, LevelsNoControlWritesAreBroughtBackAndNonFiniteGammaRefused)
{
    struct Case {
        std::size_t at;
        std::int32_t stored, want;
        const char* what;
    };
    // The extra 4 picks the second integer of each group, the green channel. The groups start 36,
    // 48 and 60 bytes after the gamma offset.
    const Case cases[] = {{kGamma + 36 + 4, 400, 255, "input white above 255"},
                          {kGamma + 48 + 4, -5, 0, "output black below 0"},
                          {kGamma + 60 + 4, 300, 255, "output white above 255"}};
    for (const Case& c : cases) {
        CCompObject o;
        std::vector<std::uint8_t> bytes = Record(o);
        PutInt(bytes, c.at, c.stored);
        CCompObject read;
        CArchive in(bytes);
        read.Serialize(in);
        const int* green[] = {read.m_adjust.m_nInWhite, read.m_adjust.m_nOutBlack, read.m_adjust.m_nOutWhite};
        // Turns the byte offset back into a group number: 40 - 36 = 4 gives 0, 52 - 36 = 16 gives
        // 1, and 64 - 36 = 28 gives 2 after integer division by 12.
        EXPECT_EQ(green[(c.at - kGamma - 36) / 12][1], c.want) << c.what;
    }

    CCompObject o;
    std::vector<std::uint8_t> bytes = Record(o);
    const double negative = -2.0;
    std::memcpy(bytes.data() + kGamma + 8, &negative, 8);
    CCompObject read;
    CArchive in(bytes);
    read.Serialize(in);
    // A finite gamma below 0 is raised to 0, and the record is still accepted.
    EXPECT_EQ(read.m_adjust.m_dGamma[1], 0.0);

    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        std::memcpy(bytes.data() + kGamma + 8, &bad, 8);
        // A new target for each value, so one failed read cannot influence the next.
        CCompObject target;
        CArchive badIn(bytes);
        EXPECT_THROW(target.Serialize(badIn), CArchiveException) << bad;
    }
}

// A picture that does not decode at the stored size allocates nothing: the object keeps no
// picture and remembers the size it should have had.
TEST(ObjectRecord, PictureOfAnotherSizeIsLostWithItsSize)
{
    CCompObject o;
    testkit::MakeNoise(o.m_source, 6, 4, 9);
    std::vector<std::uint8_t> bytes = Record(o);
    // The PNG still decodes to 6 x 4 while the record now claims 7 x 4. This mismatch does not
    // throw.
    PutInt(bytes, kSourceSize, 7);
    CCompObject read;
    CArchive in(bytes);
    read.Serialize(in);
    EXPECT_FALSE(read.m_source.IsValid());
    EXPECT_EQ(read.m_nLostSourceWidth, 7);
    EXPECT_EQ(read.m_nLostSourceHeight, 4);
}

// A record holds any picture the program makes: a draft, an .hpi picture at its full size (up
// to a decoded JPEG's sides), a text object's line as wide as its text up to the same side. Only
// what the program never makes is refused, and never decoded.
TEST(ObjectRecord, PicturesThatTheProgramMakesAreReadAndOthersRefused)
{
    const std::string longest(static_cast<std::size_t>(CCompObject::kMaxTextLength), 'x');
    // The cases sit on both sides of each limit. A side of 65500 reads and 65501 does not; an
    // object with text may also be 65500 wide, but 2000 is its greatest height and 2001 is
    // refused. A text of kMaxTextLength characters reads, and one more is refused.
    const struct {
        int width, height;
        std::string text;
        bool reads;
    } cases[] = {
        {1001, 3, "", true},          {3, 1600, "", true},
        {65500, 2, "", true},         {2, 65500, "", true},
        {65501, 2, "", false},        {2, 65501, "", false},
        {65500, 2, "wide", true},     {65501, 2, "wide", false},
        {70000, 300, "wide", false},  {40, 2000, "tall", true},
        {40, 2001, "tall", false},    {9, 3, longest, true},
        {9, 3, longest + "x", false}, {0, 0, "lost", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " text of " +
                     std::to_string(c.text.size()));
        CCompObject o;
        // The 0 x 0 case creates no picture, so the record stores a size of zero and must still be
        // readable.
        if (c.width > 0)
            o.m_source.Create(c.width, c.height);
        o.m_strText = c.text;
        const std::vector<std::uint8_t> bytes = Record(o);
        CCompObject read;
        // The file name stands before the picture and the text in the record. It survives a
        // refusal only if the reader changes no field of the object until the later parts have
        // passed their checks.
        read.m_strFile = "kept";
        CArchive in(bytes);
        if (!c.reads) {
            EXPECT_THROW(read.Serialize(in), CArchiveException);
            EXPECT_EQ(read.m_strFile, "kept");
            continue;
        }
        read.Serialize(in);
        EXPECT_EQ(read.m_source.GetWidth(), c.width);
        EXPECT_EQ(read.m_source.GetHeight(), c.height);
        EXPECT_EQ(read.m_strText, c.text);
    }
}

TEST(ObjectRecord, HostileRecordsAreRejectedAndChangeNothing)
{
    CCompObject rich;
    MakeRichObject(rich);
    rich.BeginLiquify();
    // One moved cell is enough to give the record a liquify block with real content.
    rich.m_pLiquify->GetCells()[3] = {1.0f, 0.0f};
    rich.ApplyLiquify();
    const std::vector<std::uint8_t> good = Record(rich);
    CArchive name;
    name << rich.m_strFile;
    // The fixed offsets already count one length byte for an empty name, so only the bytes beyond
    // that one shift the later fields.
    const std::size_t d = name.Data().size() - 1; // the file name moves every later field
    const std::size_t png = static_cast<std::size_t>(IntAt(good, kPngCount + d));
    // Skips the four-byte PNG count and then the PNG data itself, whose length is known only from
    // the record.
    const std::size_t knock = kPngCount + d + 4 + png;
    // Confirms that the computed position really is the knock-out flag; otherwise the cases below
    // would damage some other field.
    ASSERT_EQ(IntAt(good, knock), 1);
    // Flag, width, height and byte count take 16 bytes, followed by the 9 * 5 = 45 bytes of the
    // plane.
    const std::size_t liquify = knock + 16 + 45;
    ASSERT_EQ(IntAt(good, liquify), 1);

    // Each call patches a fresh copy, so a case differs from the good record in one integer only.
    auto with = [&](std::size_t offset, std::int32_t v) {
        std::vector<std::uint8_t> b = good;
        PutInt(b, offset, v);
        return b;
    };

    // Relative to the knock-out flag, the width is at 4, the height at 8 and the count at 12. A
    // count of 44 contradicts 9 * 5 = 45, and a huge PNG count must be refused against the bytes
    // actually left.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"negative source width", with(kSourceSize + d, -4)},
        {"source beyond the pixel limit", with(kSourceSize + d, 0x40000000)},
        {"knock-out plane wider than the working size", with(knock + 4, 1001)},
        {"PNG count beyond the data", with(kPngCount + d, 0x7FFFFFF0)},
        {"negative PNG count", with(kPngCount + d, -1)},
        {"knock-out count differs from its size", with(knock + 12, 44)},
        {"knock-out negative height", with(knock + 8, -5)},
    };
    for (const auto& c : cases) {
        CCompObject target;
        MakeRichObject(target);
        // The id sets the target apart from the incoming record, so even a partial read would show
        // up when the two recordings are compared.
        target.m_nId = 4242;
        const std::vector<std::uint8_t> before = Record(target);
        CArchive in(c.bytes);
        EXPECT_THROW(target.Serialize(in), CArchiveException) << c.name;
        EXPECT_EQ(Record(target), before) << c.name;
    }

    // Every truncation of the record fails cleanly.
    for (std::size_t n = 0; n < good.size(); n += (n < 600 ? 1 : 97)) {
        CCompObject target;
        CArchive in(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_THROW(target.Serialize(in), CArchiveException) << "length " << n;
    }
}

// A damaged liquify map costs only itself: a map of another size than its picture is brought to
// the picture's size, a cell that is not a number moves nothing, and a map of a size below 0
// carries no cells; the object and the rest of its record are read.
TEST(ObjectRecord, ADamagedLiquifyMapCostsOnlyItself)
{
    // A 6 x 4 picture (a distinct value in every pixel) and the offset of its map in the record.
    auto picture = [](CCompObject& o) { testkit::MakeNoise(o.m_source, 6, 4, 21); };
    // Finds the map in a record with an empty file name and no knock-out plane. An absent plane is
    // just its zero flag, so the liquify flag follows 4 bytes later and the map's width 8 bytes
    // later.
    auto mapAt = [](const std::vector<std::uint8_t>& bytes) {
        const std::size_t knock = kPngCount + 4 + static_cast<std::size_t>(IntAt(bytes, kPngCount));
        // EXPECT is used because the ASSERT macros return without a value, which a lambda that
        // returns an offset cannot do.
        EXPECT_EQ(IntAt(bytes, knock), 0);
        EXPECT_EQ(IntAt(bytes, knock + 4), 1);
        return knock + 8; // the map's width, height, then its cells
    };

    {
        SCOPED_TRACE("a 3 x 2 map under a 6 x 4 picture");
        CCompObject o;
        picture(o);
        o.m_strText = "after the map";
        o.m_pLiquify = std::make_unique<CDisplacementMap>();
        // Init takes the map's size separately from the picture, which makes a 3 x 2 map under a 6
        // x 4 picture possible.
        o.m_pLiquify->Init(3, 2, o.m_source);
        for (int i = 0; i < 6; ++i)
            o.m_pLiquify->GetCells()[i] = {1.0f, 0.5f};
        const std::vector<std::uint8_t> bytes = Record(o);
        // The record keeps the map's own size; fitting it to the picture happens on reading.
        ASSERT_EQ(IntAt(bytes, mapAt(bytes)), 3);
        CCompObject read;
        CArchive in(bytes);
        read.Serialize(in);
        ASSERT_TRUE(read.IsLiquified());
        ASSERT_EQ(read.m_pLiquify->GetWidth(), 6);
        ASSERT_EQ(read.m_pLiquify->GetHeight(), 4);
        // Twice as many cells each way: every move twice as long in pixels.
        for (int i = 0; i < 24; ++i) {
            // The moves grow with the grid: 1.0 * 6 / 3 = 2.0 across and 0.5 * 4 / 2 = 1.0 down.
            // All source cells are equal, so every one of the 24 results is the same however the
            // cells are interpolated.
            EXPECT_NEAR(read.m_pLiquify->GetCells()[i].dx, 2.0f, 1e-5) << i;
            EXPECT_NEAR(read.m_pLiquify->GetCells()[i].dy, 1.0f, 1e-5) << i;
        }
        // The text follows the map, so it is found only if the reader takes exactly the six stored
        // cells and not the 24 it ends up with.
        EXPECT_EQ(read.m_strText, "after the map");
    }
    {
        SCOPED_TRACE("a cell that is not a number");
        CCompObject o;
        picture(o);
        o.BeginLiquify();
        o.m_pLiquify->GetCells()[3] = {1.5f, 0.0f};
        o.m_pLiquify->GetCells()[8] = {-1.0f, 0.75f};
        std::vector<std::uint8_t> bytes = Record(o);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Skips width and height (8 bytes) and three cells of two floats each, which lands on dx
        // of cell 3.
        std::memcpy(bytes.data() + mapAt(bytes) + 8 + 3 * 8, &nan, 4);
        CCompObject read;
        CArchive in(bytes);
        read.Serialize(in);
        ASSERT_TRUE(read.IsLiquified());
        EXPECT_EQ(read.m_pLiquify->GetCells()[3].dx, 0.0f);
        EXPECT_EQ(read.m_pLiquify->GetCells()[3].dy, 0.0f);
        // An intact cell keeps its move, so the damage does not spread over the map.
        EXPECT_EQ(read.m_pLiquify->GetCells()[8].dx, -1.0f);
        EXPECT_EQ(read.m_pLiquify->GetCells()[8].dy, 0.75f);
    }
    for (const std::int32_t width : {-3, 0}) {
        SCOPED_TRACE("a map of width " + std::to_string(width));
        CCompObject o;
        picture(o);
        o.m_strText = "after the map";
        // A map without Init is still recorded as present but has no cells, so the text section
        // directly follows its width and height.
        o.m_pLiquify = std::make_unique<CDisplacementMap>();
        std::vector<std::uint8_t> bytes = Record(o);
        PutInt(bytes, mapAt(bytes), width);
        CCompObject read;
        CArchive in(bytes);
        read.Serialize(in);
        // With a width of 0 or less the reader must take no cells; otherwise it would consume the
        // text as map data.
        EXPECT_EQ(in.BytesLeft(), 0u);
        EXPECT_FALSE(read.IsLiquified());
        EXPECT_EQ(read.m_source.GetWidth(), 6);
        EXPECT_EQ(read.m_strText, "after the map");
    }
}

TEST(ObjectRecord, ListRoundTripKeepsIdsAndMovesTheCounter)
{
    SetLastObjectId(0);
    CObjectList list;
    list.AddNewObject();
    list.AddNewObject();
    // The higher id is put first so that the test can tell the highest id from the last one read.
    list.GetAt(0)->m_nId = 17;
    list.GetAt(1)->m_nId = 5;
    testkit::MakeNoise(list.GetAt(1)->m_source, 5, 5, 1);
    const std::vector<std::uint8_t> bytes = Record(list);

    CObjectList read;
    CArchive in(bytes);
    read.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetAt(0)->m_nId, 17);
    EXPECT_EQ(read.GetAt(1)->m_nId, 5);
    // The counter moves to the highest id read, 17, so the next object gets 18 and cannot clash
    // with a loaded one.
    EXPECT_EQ(read.AddNewObject(), 18);
    read.RemoveObject(18);
    // The object with id 18 has to go first. The counter stood at 2 when the first recording was
    // made, so equal bytes also show that the counter is not stored.
    EXPECT_EQ(Record(read), bytes);

    // An empty list sets the counter to 0.
    CArchive empty(std::vector<std::uint8_t>(8, 0));
    // Reading replaces the two objects already in the list; it does not append to them.
    read.Serialize(empty);
    EXPECT_EQ(read.GetCount(), 0);
    EXPECT_EQ(NextObjectId(), 1);
}

// Any id a project can hold is read, however high; past the highest id an int holds no object is
// made and the list stays as it was.
TEST(ObjectRecord, HighIdsAreKeptAndTheCounterNeverWraps)
{
    constexpr int kTop = std::numeric_limits<int>::max();
    CObjectList list;
    list.AddNewObject();
    list.AddNewObject();
    list.GetAt(0)->m_nId = 5000000;
    // One below the largest int is the highest id a record may hold, because it leaves exactly one
    // id for the next object.
    list.GetAt(1)->m_nId = kTop - 1;
    const std::vector<std::uint8_t> bytes = Record(list);
    CObjectList read;
    CArchive in(bytes);
    read.Serialize(in);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetAt(0)->m_nId, 5000000);
    EXPECT_EQ(read.AddNewObject(), kTop);
    // The refusal must come before the list grows, so the count below stays at 3: two objects read
    // and one added.
    EXPECT_THROW(read.AddNewObject(), std::overflow_error);
    EXPECT_EQ(read.GetCount(), 3);
    // The counter outlives the test; left at the top, it would make every later AddNewObject
    // throw.
    SetLastObjectId(0);
}

TEST(ObjectRecord, HostileListRecordsLeaveTheListAsItWas)
{
    CObjectList list;
    list.AddNewObject();
    list.AddNewObject();
    const std::vector<std::uint8_t> good = Record(list);
    // The counter is not reset in this test, so the id is remembered instead of assumed.
    const int firstId = list.GetAt(0)->m_nId;

    std::vector<std::uint8_t> huge = good;
    PutInt(huge, 0, 0x7FFFFFFF);
    std::vector<std::uint8_t> negative = good;
    PutInt(negative, 0, -3);
    std::vector<std::uint8_t> more = good;
    PutInt(more, 0, 3); // room for no third record
    // Drops only the four-byte trailer: both objects are complete, yet the record must be refused.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 4);
    // Ids must be positive, unique and leave room for the next object's.
    auto withIds = [&](int first, int second) {
        CObjectList other;
        other.AddNewObject();
        other.AddNewObject();
        other.GetAt(0)->m_nId = first;
        other.GetAt(1)->m_nId = second;
        return Record(other);
    };
    const auto repeated = withIds(7, 7), zero = withIds(0, 2), below = withIds(-1, 2),
               beyond = withIds(3, 0x7FFFFFFF);
    // This has to follow the withIds calls, since each of them adds objects and so advances the
    // counter.
    SetLastObjectId(99);
    for (const auto& bytes : {huge, negative, more, cut, repeated, zero, below, beyond}) {
        CArchive in(bytes);
        EXPECT_THROW(list.Serialize(in), CArchiveException);
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetAt(0)->m_nId, firstId);
        // NextObjectId advances the counter as it answers: 100 shows that the failed read left it
        // at 99, and it must then be set back for the next case.
        EXPECT_EQ(NextObjectId(), 100);
        SetLastObjectId(99);
    }
}
