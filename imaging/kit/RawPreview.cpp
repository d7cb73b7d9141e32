#include "imaging/kit/RawPreview.h"

#include <filesystem>

#include <libraw/libraw.h>

namespace kit {

int ExtractRawPreview(const std::string& rawPath, std::vector<std::uint8_t>& out)
{
    out.clear();
    // The decoder opens the path itself: only a regular file, never a FIFO that would block it.
    std::error_code error;
    if (!std::filesystem::is_regular_file(rawPath, error))
        return kRawNoPreview;
    // Each call has its own decoder state, so threads never share it.
    libraw_data_t* raw = libraw_init(0);
    if (!raw)
        return kRawNoPreview;
    int result = kRawNoPreview;
    if (libraw_open_file(raw, rawPath.c_str()) == LIBRAW_SUCCESS && libraw_unpack_thumb(raw) == LIBRAW_SUCCESS) {
        const libraw_thumbnail_t& thumb = raw->thumbnail;
        if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG && thumb.thumb && thumb.tlength > 0) {
            try {
                out.assign(reinterpret_cast<const std::uint8_t*>(thumb.thumb),
                           reinterpret_cast<const std::uint8_t*>(thumb.thumb) + thumb.tlength);
                result = kRawJpegPreview;
            } catch (const std::bad_alloc&) {
                out.clear();
            }
        } else if (thumb.tformat != LIBRAW_THUMBNAIL_UNKNOWN) {
            result = kRawOtherPreview;
        }
    }
    libraw_close(raw);
    return result;
}

} // namespace kit
