/*
 * Walks the head of a JPEG byte by byte, loads its Exif block into a buffer and searches the first
 * directory for tag 274. Both ReadOrientation overloads reset the end flag, open m_file from a
 * path or from memory and hand over to ReadOpenFile. The byte readers share m_file and the end
 * flag, which stays set until the next ReadOrientation, so one check can cover several reads. The
 * stream and buffer belong to the object, so calls on one reader must not overlap.
 */
#include "imaging/ExifReader.h"

#include "platform/base/MemoryException.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>

namespace {
constexpr std::size_t kBufferSize = 65536;
}

CExifReader::CExifReader()
{
    m_buffer = new (std::nothrow) std::uint8_t[kBufferSize];
    if (!m_buffer)
        throw CMemoryException();
}

CExifReader::~CExifReader()
{
    Close();
    delete[] m_buffer;
}

void CExifReader::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

int CExifReader::ReadByte()
{
    const int c = m_file ? std::fgetc(m_file) : EOF;
    if (c == EOF) {
        m_atEnd = true;
        return 0;
    }
    return c;
}

int CExifReader::ReadWordBE()
{
    const int hi = ReadByte();
    const int lo = ReadByte();
    if (m_atEnd)
        return 0;
    return (hi << 8) | lo;
}

int CExifReader::ReadOrientation(const std::string& path)
{
    m_atEnd = false;
    Close();
    // Only a regular file is read: opening a FIFO would wait for a writer, for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // F_SETFL with 0 turns O_NONBLOCK off again before the reads. Once fdopen succeeds the stream
    // owns the descriptor and fclose closes it; until then a failure has to close fd here.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0 ||
                    !(m_file = ::fdopen(fd, "rb"))))
        ::close(fd);
    if (!m_file) {
        m_atEnd = true;
        return 0;
    }
    return ReadOpenFile();
}

int CExifReader::ReadOrientation(const std::uint8_t* data, std::size_t size)
{
    m_atEnd = false;
    Close();
    if (!data || size == 0) {
        m_atEnd = true;
        return 0;
    }
    m_file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!m_file) {
        m_atEnd = true;
        return 0;
    }
    return ReadOpenFile();
}

int CExifReader::ReadOpenFile()
{
    if (ReadByte() != 0xFF || ReadByte() != 0xD8 || ReadByte() != 0xFF || ReadByte() != 0xE1 || m_atEnd)
        return 0;
    const int length = ReadWordBE();
    if (m_atEnd || length < 8)
        return 0;
    static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // ReadByte gives 0 at the end, which would match the two closing zeros of the signature, so
    // the end flag is tested too.
    for (std::uint8_t expected : kExif)
        if (ReadByte() != expected || m_atEnd)
            return 0;
    // The length counts its own two bytes and the six of the signature. At most 65535 − 8 = 65527
    // bytes remain, which fits m_buffer.
    const std::size_t blockSize = static_cast<std::size_t>(length - 8);
    if (blockSize < 12)
        return 0;
    // A block cut short by the end of the file is not parsed.
    if (std::fread(m_buffer, 1, blockSize, m_file) != blockSize) {
        m_atEnd = true;
        return 0;
    }
    const std::uint8_t* b = m_buffer;
    bool little = false;
    std::size_t offset = 0;
    if (b[0] == 0x49 && b[1] == 0x49) {
        if (b[2] != 42 || b[3] != 0 || b[6] != 0 || b[7] != 0)
            return 0;
        little = true;
        offset = b[4] + 256u * b[5];
    } else if (b[0] == 0x4D && b[1] == 0x4D) {
        if (b[2] != 0 || b[3] != 42 || b[4] != 0 || b[5] != 0)
            return 0;
        offset = 256u * b[6] + b[7];
    } else {
        return 0;
    }
    auto word = [&](std::size_t at) {
        return little ? b[at] + 256 * b[at + 1] : 256 * b[at] + b[at + 1];
    };
    // blockSize is at least 12 here, so the unsigned subtractions below cannot wrap.
    if (offset > blockSize - 2)
        return 0;
    const int count = word(offset);
    if (count == 0)
        return 0;
    std::size_t entry = offset + 2;
    if (entry > blockSize - 12)
        return 0;
    for (int i = 0; i < count && entry <= blockSize - 12; ++i, entry += 12) {
        if (word(entry) != 274)
            continue;
        Close();
        // The value is a 16-bit number in the first half of the entry's last four bytes:
        // big-endian 00 06 gives value 6 and other 0.
        const int value = little ? b[entry + 8] : b[entry + 9];
        const int other = little ? b[entry + 9] : b[entry + 8];
        if (other != 0 || value > 8)
            return 0;
        return value;
    }
    return 0;
}
