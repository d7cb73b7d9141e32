#include "composition/KitBridge.h"

#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace kitbridge {

namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

struct MemoryWriter {
    std::vector<std::uint8_t>* out;
    bool outOfMemory;
};

void PngWriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* writer = static_cast<MemoryWriter*>(png_get_io_ptr(png));
    try {
        writer->out->insert(writer->out->end(), data, data + length);
    } catch (...) {
        // No exception may cross the codec's frames.
        writer->outOfMemory = true;
        png_error(png, "out of memory");
    }
}

void PngFlushNothing(png_structp) {}

void PngReadFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* in = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > in->size - in->pos)
        png_error(png, "PNG data ends early");
    std::memcpy(data, in->data + in->pos, length);
    in->pos += length;
}

bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WithinPixelLimit(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width * height <= kKitMaxPixels && width <= 0x7FFFFFFF &&
           height <= 0x7FFFFFFF;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

bool ReadJpegFromMemory(const std::uint8_t* data, std::size_t size, KitPicture& picture)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    error.mgr.emit_message = JpegSilence;
    // Kept on the heap: locals changed between setjmp and longjmp are indeterminate afterwards.
    const auto holder = std::make_unique<KitPicture>();
    KitPicture& result = *holder;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !WithinPixelLimit(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result.width = static_cast<int>(info.output_width);
    result.height = static_cast<int>(info.output_height);
    result.bitsPerPixel = 24;
    if (info.output_components != 3 || result.Allocate() != kKitOk) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const std::size_t rowBytes = result.RowBytes();
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = result.pixels.get() + static_cast<std::size_t>(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    picture = std::move(result);
    return true;
}

} // namespace

bool WritePngToMemory(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!pixels || width <= 0 || height <= 0)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * width * 4);
    const auto writer = std::make_unique<MemoryWriter>(MemoryWriter{&out, false});
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        out.clear();
        if (writer->outOfMemory)
            throw CMemoryException();
        return false;
    }
    png_set_write_fn(png, writer.get(), PngWriteToVector, PngFlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadPngFromMemory(const std::uint8_t* data, std::size_t size, KitPicture& picture)
{
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{data, size, 0};
    const auto holder = std::make_unique<KitPicture>();
    KitPicture& result = *holder;
    const auto rows = std::make_unique<std::vector<png_bytep>>();
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, PngReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!WithinPixelLimit(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    result.width = static_cast<int>(width);
    result.height = static_cast<int>(height);
    result.bitsPerPixel = 32;
    if (png_get_rowbytes(png, info) != result.RowBytes() || result.Allocate() != kKitOk) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        (*rows)[y] = result.pixels.get() + static_cast<std::size_t>(y) * result.RowBytes();
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    picture = std::move(result);
    return true;
}

bool ReadPngFile(const std::filesystem::path& path, KitPicture& picture)
{
    std::vector<std::uint8_t> bytes;
    return ReadFileBytes(path, bytes) && ReadPngFromMemory(bytes.data(), bytes.size(), picture);
}

bool LoadImageFile(const std::filesystem::path& path, bool /*autoRotate*/, KitPicture& picture)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || bytes.size() < 8)
        return false;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return ReadJpegFromMemory(bytes.data(), bytes.size(), picture);
    KitPicture rgba;
    if (!ReadPngFromMemory(bytes.data(), bytes.size(), rgba))
        return false;
    KitPicture rgb;
    rgb.width = rgba.width;
    rgb.height = rgba.height;
    rgb.bitsPerPixel = 24;
    if (rgb.Allocate() != kKitOk)
        return false;
    const std::size_t n = static_cast<std::size_t>(rgb.width) * rgb.height;
    const std::uint8_t* s = rgba.pixels.get();
    std::uint8_t* d = rgb.pixels.get();
    for (std::size_t i = 0; i < n; ++i, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
    picture = std::move(rgb);
    return true;
}

void GetRotatedPixelSize(double radians, int width, int height, int& newWidth, int& newHeight)
{
    const double c = std::fabs(std::cos(radians));
    const double s = std::fabs(std::sin(radians));
    const double w = std::floor(width * c + height * s + 0.5);
    const double h = std::floor(width * s + height * c + 0.5);
    newWidth = w < 1.0 ? 1 : (w > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(w));
    newHeight = h < 1.0 ? 1 : (h > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(h));
}

void RotateImage(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int newWidth, int newHeight,
                 double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // Output pixel centre (u + 0.5, v + 0.5), taken relative to the output centre, turned back by
    // the angle and moved to the input centre; minus 0.5 gives the position in pixel indices.
    const double ox = 0.5 - newWidth * 0.5;
    const double oy = 0.5 - newHeight * 0.5;
    const double ix = width * 0.5 - 0.5;
    const double iy = height * 0.5 - 0.5;
    const std::size_t srcRow = static_cast<std::size_t>(width) * 4;
    CWorkerPool::Instance().ParallelFor(newHeight, 8, [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            const double py = v + oy;
            const double rowX = s * py + ix;
            const double rowY = c * py + iy;
            std::uint8_t* d = dst + static_cast<std::size_t>(v) * newWidth * 4;
            std::memset(d, 0, static_cast<std::size_t>(newWidth) * 4);
            for (int u = 0; u < newWidth; ++u, d += 4) {
                const double px = u + ox;
                const double x = c * px + rowX;
                const double y = rowY - s * px;
                if (!(x > -1.0 && y > -1.0 && x < width && y < height))
                    continue;
                // x, y > -1: truncation after adding 1 is the floor.
                const int x0 = static_cast<int>(x + 1.0) - 1;
                const int y0 = static_cast<int>(y + 1.0) - 1;
                const int wx = static_cast<int>((x - x0) * 256.0 + 0.5);
                const int wy = static_cast<int>((y - y0) * 256.0 + 0.5);
                const int w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy);
                const int w01 = (256 - wx) * wy, w11 = wx * wy;
                if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
                    const std::uint8_t* p0 = src + y0 * srcRow + static_cast<std::size_t>(x0) * 4;
                    const std::uint8_t* p1 = p0 + srcRow;
                    for (int b = 0; b < 4; ++b)
                        d[b] = static_cast<std::uint8_t>(
                            (p0[b] * w00 + p0[4 + b] * w10 + p1[b] * w01 + p1[4 + b] * w11 + 32768) >> 16);
                    continue;
                }
                // At the picture's edge, taps outside it count as 0.
                int sum[4] = {32768, 32768, 32768, 32768};
                const int xs[2] = {x0, x0 + 1}, ys[2] = {y0, y0 + 1};
                const int ws[2][2] = {{w00, w10}, {w01, w11}};
                for (int j = 0; j < 2; ++j) {
                    if (ys[j] < 0 || ys[j] >= height)
                        continue;
                    for (int i = 0; i < 2; ++i) {
                        if (xs[i] < 0 || xs[i] >= width)
                            continue;
                        const std::uint8_t* p = src + ys[j] * srcRow + static_cast<std::size_t>(xs[i]) * 4;
                        for (int b = 0; b < 4; ++b)
                            sum[b] += p[b] * ws[j][i];
                    }
                }
                for (int b = 0; b < 4; ++b)
                    d[b] = static_cast<std::uint8_t>(sum[b] >> 16);
            }
        }
    });
}

} // namespace kitbridge
