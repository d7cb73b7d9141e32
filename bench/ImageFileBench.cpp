// Loading and saving 24-megapixel JPEG and PNG files through the image file object, against
// libjpeg-turbo's and libpng's own minimal decode and encode loops on the same files (the PNG save
// on one thread and on all, with the files' sizes at the same level, 6), and the
// JPEG thumbnail load (preview 200 x 200) against the full load; both sides interleaved in one
// loop, warm and fresh (bench/PairTiming.h).
#include "bench/BenchSamples.h"
#include "bench/PairTiming.h"

#include "imaging/ImageFile.h"
#include "imaging/kit/Geometry.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Files {
    std::filesystem::path folder;
    std::string jpeg, png;
    CImageFile image; // the 24-megapixel picture
};

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot open " + path);
    std::fseek(f, 0, SEEK_END);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("cannot read " + path);
    std::fclose(f);
    return bytes;
}

// Made once: a sample photograph upscaled to 6000 x 4000, saved as JPEG (quality 92) and PNG.
Files& TheFiles()
{
    static Files f;
    static bool made = [] {
        const std::string samples = SamplesFolder();
        CImageFile sample;
        if (sample.Load(samples + "/hubble_deep_field.jpg") != 0)
            throw std::runtime_error("sample missing in " + samples);
        f.image.Create(kWidth, kHeight, 24);
        kit::ResizeImage(sample.GetBits(), sample.GetWidth(), sample.GetHeight(), sample.GetRowBytes(),
                         f.image.GetBits(), kWidth, kHeight, f.image.GetRowBytes(), 3);
        f.folder = std::filesystem::temp_directory_path() / ("corvala-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f.folder);
        f.jpeg = (f.folder / "big.jpg").string();
        f.png = (f.folder / "big.png").string();
        f.image.m_jpegQuality = 92;
        if (f.image.Save(f.jpeg) != 0 || f.image.Save(f.png) != 0)
            throw std::runtime_error("cannot write the bench files");
        std::atexit([] { std::filesystem::remove_all(TheFiles().folder); });
        return true;
    }();
    (void)made;
    return f;
}

struct JpegErr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }

// libjpeg-turbo's minimal decode: the file read into memory, decoded to RGB rows in a block
// newly allocated (not cleared) for the picture, as any loader must hand one out.
void PeerJpegLoadInto(const std::string& path, std::uint8_t* into, std::unique_ptr<std::uint8_t[]>* fresh = nullptr)
{
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    jpeg_decompress_struct c;
    JpegErr err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegFail;
    jpeg_create_decompress(&c);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        throw std::runtime_error("jpeg");
    }
    jpeg_mem_src(&c, bytes.data(), bytes.size());
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    if (fresh) {
        fresh->reset(new std::uint8_t[static_cast<std::size_t>(c.output_width) * c.output_height * 3]);
        into = fresh->get();
    }
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = into + static_cast<std::size_t>(c.output_scanline) * c.output_width * 3;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
}

// libjpeg-turbo's minimal encode at quality 92 into memory (its own memory destination), given
// back in a block of malloc's that the caller frees.
unsigned char* PeerJpegEncode(const CImageFile& image, unsigned long& size)
{
    jpeg_compress_struct c;
    JpegErr err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegFail;
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        throw std::runtime_error("jpeg");
    }
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(image.GetWidth());
    c.image_height = static_cast<JDIMENSION>(image.GetHeight());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = image.GetBits() + image.GetRowBytes() * c.next_scanline;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return buffer;
}

// The same, written to the file.
void PeerJpegSave(const CImageFile& image, const std::string& path)
{
    unsigned long size = 0;
    unsigned char* buffer = PeerJpegEncode(image, size);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(buffer, 1, size, f);
    std::fclose(f);
    std::free(buffer);
}

void PeerJpegLoad(const std::string& path, std::unique_ptr<std::uint8_t[]>& out)
{
    PeerJpegLoadInto(path, nullptr, &out);
}

// libpng's minimal decode from a FILE* into RGB rows of a newly allocated block.
void PeerPngLoadInto(const std::string& path, std::uint8_t* into, std::unique_ptr<std::uint8_t[]>* fresh = nullptr)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        throw std::runtime_error("png");
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (fresh) {
        fresh->reset(new std::uint8_t[static_cast<std::size_t>(w) * h * 3]);
        into = fresh->get();
    }
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = into + static_cast<std::size_t>(y) * w * 3;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
}

void PeerPngLoad(const std::string& path, std::unique_ptr<std::uint8_t[]>& out)
{
    PeerPngLoadInto(path, nullptr, &out);
}

// libpng's minimal encode (default compression and filters) to a FILE*.
void PeerPngSave(const CImageFile& image, const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.GetHeight()));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("png");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, image.GetWidth(), image.GetHeight(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.GetHeight(); ++y)
        rows[y] = image.GetBits() + image.GetRowBytes() * y;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Ours loads into a new image object whose pixels come from the buffer pool (kept from the
// previous call when warm); the peer decodes into the block of its previous call when warm and
// into a new one when fresh.
void Load(benchmark::State& state, bool jpeg)
{
    Files& f = TheFiles();
    const std::string& path = jpeg ? f.jpeg : f.png;
    std::unique_ptr<std::uint8_t[]> kept;
    (jpeg ? PeerJpegLoad : PeerPngLoad)(path, kept);
    benchpair::Run(
        state,
        [&] {
            CImageFile image;
            if (image.Load(path) != 0)
                state.SkipWithError("load failed");
            benchmark::DoNotOptimize(image.GetBits());
        },
        [&](benchpair::Memory memory) {
            if (memory == benchpair::Memory::kWarm) {
                (jpeg ? PeerJpegLoadInto : PeerPngLoadInto)(path, kept.get(), nullptr);
                benchmark::DoNotOptimize(kept.get());
                return;
            }
            std::unique_ptr<std::uint8_t[]> out;
            (jpeg ? PeerJpegLoad : PeerPngLoad)(path, out);
            benchmark::DoNotOptimize(out.get());
        },
        kWidth * kHeight / 1e6);
}

void Save(benchmark::State& state, bool jpeg)
{
    Files& f = TheFiles();
    const std::string ours = (f.folder / (jpeg ? "ours.jpg" : "ours.png")).string();
    const std::string peer = (f.folder / (jpeg ? "peer.jpg" : "peer.png")).string();
    benchpair::Run(
        state,
        [&] {
            if (f.image.Save(ours) != 0)
                state.SkipWithError("save failed");
        },
        [&] { (jpeg ? PeerJpegSave : PeerPngSave)(f.image, peer); }, kWidth * kHeight / 1e6);
}

// The encoder alone: the kit's JPEG writer into memory beside libjpeg-turbo's minimal encode into
// memory (the save adds the file: ours is written beside the target, flushed to the disk and
// renamed over it; the peer's is opened with truncation and written).
void JpegEncode(benchmark::State& state)
{
    Files& f = TheFiles();
    KitPicture picture;
    picture.width = f.image.GetWidth();
    picture.height = f.image.GetHeight();
    picture.bitsPerPixel = 24;
    picture.pixels.reset(f.image.GetBits()); // lent, released below
    kit::JpegWriteOptions options;
    options.quality = 92;
    benchpair::Run(
        state,
        [&] {
            std::vector<std::uint8_t> bytes;
            if (kit::WriteJpeg(picture, bytes, options) != kKitOk)
                state.SkipWithError("encode failed");
            benchmark::DoNotOptimize(bytes.data());
        },
        [&] {
            unsigned long size = 0;
            unsigned char* buffer = PeerJpegEncode(f.image, size);
            benchmark::DoNotOptimize(buffer);
            std::free(buffer);
        },
        kWidth * kHeight / 1e6);
    (void)picture.pixels.release();
}

// The PNG save on one thread or on all (libpng has one), with both files' sizes and their ratio.
void PngSave(benchmark::State& state, bool allCores)
{
    CWorkerPool::Instance().SetThreadCount(benchpair::Threads(allCores));
    Save(state, false);
    Files& f = TheFiles();
    const double ours = static_cast<double>(std::filesystem::file_size(f.folder / "ours.png"));
    const double peer = static_cast<double>(std::filesystem::file_size(f.folder / "peer.png"));
    state.counters["size_ours_MB"] = ours / 1e6;
    state.counters["size_peer_MB"] = peer / 1e6;
    state.counters["size_ratio"] = ours / peer;
    state.counters["threads"] = CWorkerPool::Instance().GetThreadCount();
    CWorkerPool::Instance().SetThreadCount(0);
}

// The thumbnail load against the full load (in the peer's place): the ratio is the share of the
// full load's time.
void Thumbnail(benchmark::State& state)
{
    Files& f = TheFiles();
    auto load = [&](int preview) {
        CImageFile image;
        if (preview > 0)
            image.SetPreviewSize(preview, preview);
        if (image.Load(f.jpeg) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.GetBits());
    };
    benchpair::Run(state, [&] { load(200); }, [&] { load(0); }, kWidth * kHeight / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    auto add = [](const char* name, auto function, auto... args) {
        benchmark::RegisterBenchmark(name, function, args...)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    };
    add("jpeg_load_24MP/vs_libjpeg", Load, true);
    add("png_load_24MP/vs_libpng", Load, false);
    add("jpeg_save_24MP_q92/vs_libjpeg", Save, true);
    add("jpeg_encode_24MP_q92/vs_libjpeg", JpegEncode);
    add("png_save_24MP/1thread/vs_libpng", PngSave, false);
    add("png_save_24MP/all/vs_libpng", PngSave, true);
    add("jpeg_thumbnail_200/vs_full_load", Thumbnail);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
