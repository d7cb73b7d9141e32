/*
 * Pins down the byte layout of the archive and its behaviour on bad input. Most tests write
 * values, compare the raw bytes with a literal, then read them back through a second archive made
 * from those bytes. Values carry no type tags in these layouts, so reads must follow the order and
 * types of the writes. Reading past the end or claiming more than is left throws, while a failed
 * save is reported by its return value.
 */
#include "platform/base/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

TEST(Archive, NumbersAreLittleEndianAndRoundTrip)
{
    CArchive out;
    out << std::int32_t(1234321) << 1.5 << 2.25f << std::uint8_t(7) << std::int16_t(-2);
    const Bytes& b = out.Data();
    ASSERT_EQ(b.size(), 4u + 8 + 4 + 1 + 2);
    // 1234321 is 0x0012D591, stored lowest byte first. The double follows in bytes 4 to 11, so its
    // sign and exponent end up in the last two, b[10] and b[11].
    EXPECT_EQ((Bytes{b[0], b[1], b[2], b[3]}), (Bytes{0x91, 0xD5, 0x12, 0x00}));
    EXPECT_EQ(b[11], 0x3F); // 1.5 = 0x3FF8000000000000
    EXPECT_EQ(b[10], 0xF8);

    CArchive in(b);
    std::int32_t i;
    double d;
    float f;
    std::uint8_t u;
    std::int16_t s;
    in >> i >> d >> f >> u >> s;
    EXPECT_EQ(i, 1234321);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(f, 2.25f);
    EXPECT_EQ(u, 7);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_THROW(in >> i, CArchiveException);
}

TEST(Archive, StringPrefixesByLength)
{
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // The prefix grows at the values it needs as marks: up to 254 one byte is enough, and 0xFF
    // announces a 16-bit length. 0xFFFE cannot use that form, since it would give FF FE FF, the
    // mark of wide text, so FF FF FF and a 32-bit length are written instead.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'a');
        CArchive out;
        out << text;
        const Bytes& b = out.Data();
        ASSERT_EQ(b.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(b.begin(), b.begin() + c.prefix.size()), c.prefix) << c.length;
        CArchive in(b);
        std::string back;
        in >> back;
        EXPECT_EQ(back, text);
    }
}

TEST(Archive, NonAsciiTextUsesTheWideFormAndSingleByteTextIsWindows1252)
{
    CArchive out;
    out << std::string("Zoë €");
    // After the mark FF FE FF comes the length in UTF-16 units, not UTF-8 bytes, then each unit
    // low byte first: the euro sign, U+20AC, becomes AC 20.
    const Bytes expected = {0xFF, 0xFE, 0xFF, 5, 'Z', 0, 'o', 0, 0xEB, 0, ' ', 0, 0xAC, 0x20};
    EXPECT_EQ(out.Data(), expected);
    CArchive in(out.Data());
    std::string back;
    in >> back;
    EXPECT_EQ(back, "Zoë €");

    CArchive ansi(Bytes{3, 'a', 0x80, 0xE9});
    ansi >> back;
    EXPECT_EQ(back, "a€é");

    // The upper half of Windows-1252: the bytes 0x80..0x9F through its table (an unassigned byte
    // stays the control character of its value), 0xA0..0xFF as Latin-1.
    const struct {
        std::uint8_t byte;
        const char* text;
    } upper[] = {{0x81, "\u0081"}, {0x8A, "Š"}, {0x96, "–"}, {0x9C, "œ"}, {0x9D, "\u009D"},
                 {0x9E, "ž"},       {0x9F, "Ÿ"}, {0xA0, "\u00A0"}, {0xDF, "ß"}, {0xFF, "ÿ"}};
    for (const auto& c : upper) {
        // The trailing z shows that exactly one byte was consumed for the character before it,
        // also where the byte is unassigned.
        CArchive in1252(Bytes{2, c.byte, 'z'});
        in1252 >> back;
        EXPECT_EQ(back, std::string(c.text) + "z") << int(c.byte);
    }
}

// Characters beyond the Basic Multilingual Plane are written as one UTF-16 surrogate pair and
// read back as the one character: U+10000 is D800 DC00, U+1F600 (an emoji) D83D DE00, U+10FFFF
// DBFF DFFF.
TEST(Archive, CharactersBeyondTheBasicPlaneTravelAsASurrogatePair)
{
    const struct {
        const char* text;
        std::uint16_t high, low;
    } cases[] = {{"\U00010000", 0xD800, 0xDC00}, {"\U0001F600", 0xD83D, 0xDE00}, {"\U0010FFFF", 0xDBFF, 0xDFFF}};
    for (const auto& c : cases) {
        const std::string text = std::string("a") + c.text + "b.png";
        CArchive out;
        out << text;
        // The length is 8 because the pair counts as two units: a, high, low and the five of
        // "b.png". For U+1F600 the pair is stored as 3D D8 00 DE.
        const Bytes expected = {0xFF, 0xFE, 0xFF, 8, 'a', 0, static_cast<std::uint8_t>(c.high),
                                static_cast<std::uint8_t>(c.high >> 8), static_cast<std::uint8_t>(c.low),
                                static_cast<std::uint8_t>(c.low >> 8), 'b', 0, '.', 0, 'p', 0, 'n', 0, 'g', 0};
        EXPECT_EQ(out.Data(), expected) << c.high;
        CArchive in(out.Data());
        std::string back;
        in >> back;
        EXPECT_EQ(back, text) << c.high;
        EXPECT_EQ(in.BytesLeft(), 0u);
    }
}

TEST(Archive, HostileLengthsAndCountsAreRejected)
{
    std::string s;
    // The prefix escalates to the 32-bit form and claims 0x7FFFFFFF characters with a single byte
    // behind it.
    CArchive longString(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'});
    EXPECT_THROW(longString >> s, CArchiveException);
    // Three wide characters need six bytes, but only two follow.
    CArchive truncatedWide(Bytes{0xFF, 0xFE, 0xFF, 3, 'a', 0});
    EXPECT_THROW(truncatedWide >> s, CArchiveException);

    // With 16 bytes left, 4 items of 4 bytes just fit, while 5 would need 20. A negative count is
    // refused whatever the item size.
    CArchive counts(Bytes(16, 0));
    EXPECT_NO_THROW(counts.CheckCount(4, 4));
    EXPECT_THROW(counts.CheckCount(5, 4), CArchiveException);
    EXPECT_THROW(counts.CheckCount(-1, 1), CArchiveException);
    EXPECT_THROW(counts.ReadBytes(17), CArchiveException);
}

TEST(Archive, SaveToFileReplacesAtomically)
{
    const auto path = std::filesystem::temp_directory_path() / "corvala-archive-test.bin";
    // A file of the user's beside it, whatever its name, stays as it is.
    auto userFile = path;
    userFile += ".tmp~";
    std::ofstream(userFile) << "mine";
    CArchive out;
    out << std::int32_t(42);
    ASSERT_TRUE(out.SaveToFile(path));
    // Still the four bytes of "mine": the save neither overwrote nor removed the neighbour.
    EXPECT_EQ(std::filesystem::file_size(userFile), 4u);
    std::filesystem::remove(userFile);
    CArchive in = CArchive::LoadFile(path);
    std::int32_t v;
    in >> v;
    EXPECT_EQ(v, 42);
    // A folder that does not exist: the save fails and reports it.
    EXPECT_FALSE(out.SaveToFile(path.parent_path() / "no-such-folder-corvala" / "x.bin"));
    std::filesystem::remove(path);
}
