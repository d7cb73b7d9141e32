#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Reads the orientation tag of a JPEG photograph: the file must start with an Exif APP1 segment,
// and only the first directory of its TIFF block is looked at. Any missing or malformed piece, or
// a segment that runs past the end of the file, gives 0.
class CExifReader {
public:
    CExifReader();
    virtual ~CExifReader();
    CExifReader(const CExifReader&) = delete;
    CExifReader& operator=(const CExifReader&) = delete;

    // The next byte; at the end of the file 0 with the end flag set.
    int ReadByte();
    // Two bytes, the first the high byte; at the end 0 with the end flag set.
    int ReadWordBE();
    // The orientation value 1..8, or 0; 0 for anything but a regular file (never waits on a FIFO).
    int ReadOrientation(const std::string& path);
    // The same for a file held in memory.
    int ReadOrientation(const std::uint8_t* data, std::size_t size);

    bool AtEnd() const { return m_atEnd; }

private:
    int ReadOpenFile();
    void Close();

    std::FILE* m_file = nullptr;
    std::uint8_t* m_buffer = nullptr; // 65,536 bytes
    bool m_atEnd = false;
};
