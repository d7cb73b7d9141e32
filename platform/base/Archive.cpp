/*
 * Converts values to little-endian bytes and back, for an archive that either stores or loads.
 * Stored values end in WriteRaw, which appends to m_data; loaded ones come through ReadRaw, which
 * copies from m_data and, when streaming, fetches further chunks from the source. For loading,
 * m_start is the offset of m_data's first byte, m_pos the next byte to read and m_size the limit,
 * and these three must stay consistent. Strings add a length prefix and a choice between
 * single-byte and UTF-16 text. Lengths are checked against the bytes left before memory is
 * allocated for them.
 */
#include "platform/base/Archive.h"

#include "platform/base/ReplaceFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

// Windows-1252 code points for the bytes 0x80..0x9F (unassigned bytes map to themselves).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Does not check its input: callers must pass a code point up to 0x10FFFF that is not a surrogate.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& s)
{
    std::u16string out;
    // Enough for any input, as no sequence yields more UTF-16 units than it has bytes; four bytes
    // give at most two units.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c;
        int extra;
        // The lead byte tells how many continuation bytes follow. A stray continuation byte, or
        // one from 0xF8 up, matches no pattern and is replaced on its own.
        if (b < 0x80) { c = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
        else { out += u'\uFFFD'; ++i; continue; }
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        // Only the lead byte is skipped, so the following bytes are examined afresh: E2 41 gives
        // U+FFFD and then "A".
        if (!ok) { out += u'\uFFFD'; ++i; continue; }
        i += extra + 1;
        // Code points beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving D83D and DE00. Four-byte forms above 0x10FFFF end as U+FFFD.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += u'\uFFFD';
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate directly followed by a low one is joined, and the extra increment skips
        // the second unit. A surrogate without its partner becomes U+FFFD below.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// True for an empty string, which is therefore stored as a single zero length byte. The cast
// matters because char may be signed.
bool IsAscii(const std::string& s)
{
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

} // namespace

CArchive::CArchive() : m_mode(store) {}

// m_size is taken from m_data after the move, which relies on m_data being declared before m_size
// in the class.
CArchive::CArchive(std::vector<std::uint8_t> bytes) : m_mode(load), m_data(std::move(bytes)), m_size(m_data.size())
{
}

// m_data starts empty, so the source is first called by the first read.
CArchive::CArchive(std::uint64_t size, Source source) : m_mode(load), m_size(size), m_source(std::move(source)) {}

namespace {
// What a streaming archive reads at a time.
constexpr std::size_t kChunkBytes = 64 * 1024;
} // namespace

// Called once the held chunk is used up. The last chunk is shorter: 150000 bytes read in small
// pieces arrive as 65536, 65536 and 18928.
void CArchive::Refill()
{
    m_start = m_pos;
    m_data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, m_size - m_pos)));
    if (!m_data.empty() && !m_source(m_data.data(), m_data.size())) {
        // The resized buffer holds no valid data after a failure; clearing it makes ReadRaw see
        // nothing held.
        m_data.clear();
        m_sourceFailed = true;
        throw CArchiveException(CArchiveException::endOfFile, "the file could not be read");
    }
}

CArchive CArchive::LoadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CArchiveException(CArchiveException::endOfFile, "cannot open " + path.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw CArchiveException(CArchiveException::endOfFile, "cannot read " + path.string());
    return CArchive(std::move(bytes));
}

// Builds the value from its lowest byte up, so the host's byte order does not matter: 34 12 gives
// 0x1234. T has to be unsigned for the shifts.
template <class T> T CArchive::ReadLE()
{
    std::uint8_t b[sizeof(T)];
    ReadRaw(b, sizeof(T));
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<T>(static_cast<T>(b[i]) << (8 * i));
    return v;
}

CArchive& CArchive::WriteRaw(const void* data, std::size_t bytes)
{
    if (m_mode != store)
        throw std::logic_error("CArchive: writing to a loading archive");
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + bytes);
    return *this;
}

CArchive& CArchive::ReadRaw(void* data, std::size_t bytes)
{
    if (m_mode != load)
        throw std::logic_error("CArchive: reading from a storing archive");
    // The whole request is checked before anything is copied, so data that ends early leaves the
    // output and the position untouched. A source failing midway can leave the output partly
    // filled.
    if (bytes > BytesLeft())
        throw CArchiveException(CArchiveException::endOfFile, "archive ends early");
    auto* out = static_cast<std::uint8_t*>(data);
    while (bytes > 0) {
        // Bytes in m_data not yet consumed: with m_start and the chunk size both 65536 and m_pos
        // at 100000, 31072 remain.
        std::uint64_t held = m_start + m_data.size() - m_pos;
        // Held bytes must be used up first to keep the order. A request for 100000 bytes with 1000
        // held copies those, then reads 99000 directly.
        if (held == 0 && m_source && bytes >= kChunkBytes) {
            // A large block goes straight from the source to its place.
            if (!m_source(out, bytes)) {
                m_sourceFailed = true;
                throw CArchiveException(CArchiveException::endOfFile, "the file could not be read");
            }
            m_pos += bytes;
            // An empty chunk starting at m_pos makes the next read fetch from the right place.
            m_start = m_pos;
            m_data.clear();
            return *this;
        }
        // The length check above ensures that bytes remain, so a refill gives at least one and the
        // loop advances.
        if (held == 0) {
            Refill();
            held = m_data.size();
        }
        // A value may straddle two chunks; the loop then joins its parts.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(held, bytes));
        std::memcpy(out, m_data.data() + (m_pos - m_start), take);
        out += take;
        bytes -= take;
        m_pos += take;
    }
    return *this;
}

std::vector<std::uint8_t> CArchive::ReadBytes(std::size_t bytes)
{
    // Checked before the vector is allocated, and reported as badCount where ReadRaw would say
    // endOfFile.
    if (bytes > BytesLeft())
        throw CArchiveException(CArchiveException::badCount, "byte count beyond the end of the archive");
    std::vector<std::uint8_t> out(bytes);
    ReadRaw(out.data(), bytes);
    return out;
}

void CArchive::CheckCount(std::int64_t count, std::size_t minBytesEach) const
{
    if (count < 0)
        throw CArchiveException(CArchiveException::badCount, "negative count in archive");
    // Dividing avoids the overflow that count times size could cause. With 10 bytes left and 4 per
    // item, 2 items pass and 3 are refused. A size of 0 checks the sign only.
    if (minBytesEach && static_cast<std::uint64_t>(count) > BytesLeft() / minBytesEach)
        throw CArchiveException(CArchiveException::badCount, "count larger than the archive");
}

// Stores the bit pattern, not a converted number: 1.0f is 0x3F800000 and is written as 00 00 80
// 3F.
CArchive& CArchive::operator<<(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return WriteLE(bits);
}

CArchive& CArchive::operator<<(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return WriteLE(bits);
}

// Signed types are read as unsigned and then cast, so FF FF becomes -1.
CArchive& CArchive::operator>>(std::int16_t& v) { v = static_cast<std::int16_t>(ReadLE<std::uint16_t>()); return *this; }
CArchive& CArchive::operator>>(std::uint16_t& v) { v = ReadLE<std::uint16_t>(); return *this; }
CArchive& CArchive::operator>>(std::int32_t& v) { v = static_cast<std::int32_t>(ReadLE<std::uint32_t>()); return *this; }
CArchive& CArchive::operator>>(std::uint32_t& v) { v = ReadLE<std::uint32_t>(); return *this; }
CArchive& CArchive::operator>>(std::int64_t& v) { v = static_cast<std::int64_t>(ReadLE<std::uint64_t>()); return *this; }
CArchive& CArchive::operator>>(std::uint64_t& v) { v = ReadLE<std::uint64_t>(); return *this; }

CArchive& CArchive::operator>>(float& v)
{
    const std::uint32_t bits = ReadLE<std::uint32_t>();
    std::memcpy(&v, &bits, 4);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    const std::uint64_t bits = ReadLE<std::uint64_t>();
    std::memcpy(&v, &bits, 8);
    return *this;
}

namespace {
// A length of 200 is written as C8, 300 as FF 2C 01. 65534 needs the 32-bit form, because 0xFFFE
// in the 16-bit field marks wide text.
void AppendLengthPrefix(CArchive& ar, std::uint64_t length)
{
    if (length < 0xFF) {
        ar << static_cast<std::uint8_t>(length);
    } else if (length < 0xFFFE) {
        ar << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(length);
    } else {
        ar << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(0xFFFF)
           << static_cast<std::uint32_t>(length);
    }
}
} // namespace

CArchive& CArchive::operator<<(const std::string& text)
{
    if (IsAscii(text)) {
        AppendLengthPrefix(*this, text.size());
        return WriteRaw(text.data(), text.size());
    }
    const std::u16string wide = Utf8ToUtf16(text);
    *this << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(0xFFFE);
    // Counts UTF-16 units, not bytes: a lone U+00E9 is stored as FF FE FF 01 E9 00.
    AppendLengthPrefix(*this, wide.size());
    for (char16_t c : wide)
        *this << static_cast<std::uint16_t>(c);
    return *this;
}

std::size_t CArchive::ReadLengthPrefix(bool& wide)
{
    wide = false;
    // Runs a second time only after the wide marker, since the real prefix follows it; a second
    // marker throws, so the loop ends.
    for (;;) {
        std::uint8_t b;
        *this >> b;
        if (b < 0xFF)
            return b;
        std::uint16_t w;
        *this >> w;
        if (w == 0xFFFE) {
            if (wide)
                throw CArchiveException(CArchiveException::badValue, "repeated wide-string marker");
            wide = true;
            continue;
        }
        if (w < 0xFFFF)
            return w;
        std::uint32_t d;
        *this >> d;
        // All ones announce a 64-bit length, a form that AppendLengthPrefix does not have.
        if (d < 0xFFFFFFFFu)
            return d;
        std::uint64_t q;
        *this >> q;
        // Bounded before the cast, so narrowing to size_t cannot cut the value.
        if (q > BytesLeft())
            throw CArchiveException(CArchiveException::badCount, "string longer than the archive");
        return static_cast<std::size_t>(q);
    }
}

CArchive& CArchive::operator>>(std::string& text)
{
    bool wide = false;
    const std::size_t length = ReadLengthPrefix(wide);
    // Must come before the buffers below are sized; a wide unit takes two bytes, so half as many
    // fit.
    CheckCount(static_cast<std::int64_t>(length), wide ? 2 : 1);
    std::string out;
    if (wide) {
        std::u16string units(length, u'\0');
        for (std::size_t i = 0; i < length; ++i) {
            std::uint16_t u;
            *this >> u;
            units[i] = static_cast<char16_t>(u);
        }
        out = Utf16ToUtf8(units);
    } else {
        std::vector<std::uint8_t> bytes(length);
        ReadRaw(bytes.data(), length);
        out.reserve(length);
        // From 0xA0 up, Windows-1252 bytes equal their code points, so only 0x80 to 0x9F need the
        // table: 0x80 becomes U+20AC, 0xE9 stays U+00E9.
        for (const std::uint8_t b : bytes) {
            if (b < 0x80)
                out += static_cast<char>(b);
            else if (b < 0xA0)
                AppendUtf8(out, kCp1252High[b - 0x80]);
            else
                AppendUtf8(out, b);
        }
    }
    // Assigned last, so a read that throws leaves the caller's string as it was.
    text = std::move(out);
    return *this;
}

bool CArchive::SaveToFile(const std::filesystem::path& path) const
{
    return static_cast<bool>(replacefile::Write(path, m_data.data(), m_data.size(), nullptr));
}
