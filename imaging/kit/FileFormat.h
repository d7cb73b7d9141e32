#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Format detection by content, and one entry point per operation for every format the kit knows.
namespace kit {

enum class FileFormat { Unknown, Bmp, Gif, Jpeg, Png, Pcx, Tiff, Wmf, Emf, Psd, Wbmp, Tga, Pcd };

// The format whose signature the data carries; formats with a weak signature (TGA, WBMP) come last.
FileFormat GuessFileFormat(const std::uint8_t* data, std::size_t size);

// The first bytes detection looks at: every signature lies within them.
constexpr std::size_t kFormatHeadBytes = 64 * 1024;

// The same from the first bytes of a file (kFormatHeadBytes of it, or all of a shorter one) and the
// file's length, so a file can be refused before the rest of it is read.
FileFormat GuessFileFormatFromHead(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize);

// Settings the writers of the simple formats take (those without a library behind them).
struct SimpleWriteSettings {
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    int resolutionUnit = 0; // 1 none, 2 inch, 3 centimetre
    bool bmpRle8 = false;
};

// BMP, PCX, TGA, PSD, WBMP, WMF, EMF and Photo CD: probe, read and write through their codecs.
// kKitErrUnsupported for a format without a codec (or without a writer).
int ProbeSimpleFormat(FileFormat format, const std::uint8_t* data, std::size_t size, KitPicture& out);
int ReadSimpleFormat(FileFormat format, const std::uint8_t* data, std::size_t size, KitPicture& out);
int WriteSimpleFormat(FileFormat format, const KitPicture& in, std::vector<std::uint8_t>& out,
                      const SimpleWriteSettings& settings);

} // namespace kit
