#pragma once

#include "platform/base/ArchiveException.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The binary archive of project files, light presets and the favourites file: little-endian
// integers and IEEE floats, raw bytes, and strings with a length prefix.
//
// Strings are UTF-8 in memory. Pure ASCII is written as single-byte text; anything else in the
// wide form (0xFF 0xFFFE marker, UTF-16LE). Reading accepts both; single-byte text is taken as
// Windows-1252. Length prefix: one byte below 255; else 0xFF and a 16-bit length below 0xFFFE;
// else 0xFF, 0xFFFF and a 32-bit length.
//
// A loading archive reads from a byte block, or from a source read in order in chunks (a file),
// and checks every length against what is left, raising CArchiveException instead of reading past
// the end. A storing archive collects the bytes in memory; the caller writes them out (see
// SaveToFile).
class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    // A storing archive.
    CArchive();
    // A loading archive over a copy of the bytes.
    explicit CArchive(std::vector<std::uint8_t> bytes);
    // Fills `data` with the next `bytes` bytes of a source; false when they cannot be read.
    using Source = std::function<bool(void* data, std::size_t bytes)>;
    // A loading archive over `size` bytes that `source` gives in order, a chunk at a time: only
    // what has been read so far is held, so a block whose declared size cannot be right is
    // refused without reading the rest. A source that fails raises CArchiveException(endOfFile)
    // and SourceFailed() tells it apart from bytes that end early.
    CArchive(std::uint64_t size, Source source);
    // A loading archive over a file's whole content; throws CArchiveException(endOfFile) when it
    // cannot be read.
    static CArchive LoadFile(const std::filesystem::path& path);

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }

    // Storing.
    CArchive& operator<<(std::int8_t v) { return WriteRaw(&v, 1); }
    CArchive& operator<<(std::uint8_t v) { return WriteRaw(&v, 1); }
    CArchive& operator<<(std::int16_t v) { return WriteLE(static_cast<std::uint16_t>(v)); }
    CArchive& operator<<(std::uint16_t v) { return WriteLE(v); }
    CArchive& operator<<(std::int32_t v) { return WriteLE(static_cast<std::uint32_t>(v)); }
    CArchive& operator<<(std::uint32_t v) { return WriteLE(v); }
    CArchive& operator<<(std::int64_t v) { return WriteLE(static_cast<std::uint64_t>(v)); }
    CArchive& operator<<(std::uint64_t v) { return WriteLE(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const std::string& text);
    CArchive& operator<<(const char* text) { return *this << std::string(text ? text : ""); }
    void Write(const void* data, std::size_t bytes) { WriteRaw(data, bytes); }

    // Loading.
    CArchive& operator>>(std::int8_t& v) { return ReadRaw(&v, 1); }
    CArchive& operator>>(std::uint8_t& v) { return ReadRaw(&v, 1); }
    CArchive& operator>>(std::int16_t& v);
    CArchive& operator>>(std::uint16_t& v);
    CArchive& operator>>(std::int32_t& v);
    CArchive& operator>>(std::uint32_t& v);
    CArchive& operator>>(std::int64_t& v);
    CArchive& operator>>(std::uint64_t& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& text);
    // Reads exactly `bytes` bytes or throws.
    void Read(void* data, std::size_t bytes) { ReadRaw(data, bytes); }
    std::vector<std::uint8_t> ReadBytes(std::size_t bytes);

    // Bytes not read yet (loading).
    std::size_t BytesLeft() const { return static_cast<std::size_t>(m_size - m_pos); }
    std::size_t Position() const { return static_cast<std::size_t>(m_pos); }
    // Throws CArchiveException(badCount) unless count items of at least minBytesEach bytes can
    // still follow. Use before allocating anything sized by a count from the file.
    void CheckCount(std::int64_t count, std::size_t minBytesEach) const;

    // Whether the source of a streaming archive failed to give its bytes.
    bool SourceFailed() const { return m_sourceFailed; }

    // The bytes stored so far (storing), or the whole block (loading from a block).
    const std::vector<std::uint8_t>& Data() const { return m_data; }
    // Writes the stored bytes as replacefile::Write does (a temporary file beside `path` renamed
    // over it), so a failed write leaves an existing file untouched. Returns false on any failure.
    bool SaveToFile(const std::filesystem::path& path) const;

private:
    template <class T> CArchive& WriteLE(T v)
    {
        std::uint8_t b[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i)
            b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        return WriteRaw(b, sizeof(T));
    }
    template <class T> T ReadLE();
    CArchive& WriteRaw(const void* data, std::size_t bytes);
    CArchive& ReadRaw(void* data, std::size_t bytes);
    std::size_t ReadLengthPrefix(bool& wide);
    // Streaming: makes the bytes from m_pos on the ones m_data holds.
    void Refill();

    Mode m_mode;
    // Storing: every byte. Loading from a block: the whole block (m_start 0). Streaming: the chunk
    // read last, which begins at byte m_start of the source.
    std::vector<std::uint8_t> m_data;
    std::uint64_t m_start = 0;
    std::uint64_t m_pos = 0;  // loading: bytes read so far
    std::uint64_t m_size = 0; // loading: bytes in all
    Source m_source;
    bool m_sourceFailed = false;
};
