#include "imaging/kit/JpegCodec.h"

#include "imaging/kit/BufferPool.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/KitMemory.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <jerror.h>

namespace kit {
namespace {

// libjpeg's default error handler ends the process; this one jumps back to the caller. Of the
// warnings it notes the two that together mean the data ended inside the picture: the file ran
// out, and the decoder then had to make up the rest.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool fileEnded = false;
    bool dataMadeUp = false;
};

void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->pub.msg_code == JWRN_JPEG_EOF)
        err->fileEnded = true;
    else if (err->pub.msg_code == JWRN_HIT_MARKER)
        err->dataMadeUp = true;
}
void OnOutput(j_common_ptr) {}

void InstallErrorManager(ErrorManager& err, jpeg_common_struct* cinfo)
{
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = OnOutput;
}

// libjpeg decodes every scan of a file of several scans over all the blocks of the scan's
// components, whatever the scan holds: a scan of a few bytes (one coefficient, or an end-of-band
// run over the whole picture) costs a whole pass over its components' blocks, and the output pass
// one more. So the work of a file is counted in passes: each scan costs the blocks of its
// components, and a file is held to kMaxPasses times the blocks of the whole picture. The most an
// encoder writes is one scan per coefficient and per bit of successive approximation it asks for:
// 64 passes for one coefficient a scan (66 scans in colour, whose chroma scans cover fewer
// blocks), 128 with each coefficient in two bits. Past that a file of a few hundred KB can ask for
// minutes of work. The scans are counted from the file's markers before anything is decoded, and
// again as libjpeg meets them. A scan that decodes again what earlier scans decoded is damage, not
// work an intact file asks for: more than kMaxRepeatedScans of them refuse the file too.
constexpr std::uint64_t kMaxPasses = 128;
constexpr int kMaxRepeatedScans = 300;

// libjpeg calls its progress monitor before each row of blocks it reads and each row it puts out:
// there the scans are counted, this thread's cancel check is asked and the work done is counted
// in output rows on this thread's decode progress.
struct DecodeMonitor {
    jpeg_progress_mgr pub;
    int scan = 0;                  // the scan last counted
    int repeatedScans = 0;         // scans that decode again what earlier scans decoded
    std::uint64_t blocks = 0;      // blocks visited by the scans so far
    std::uint64_t blockLimit = 0;  // kMaxPasses passes over every block
    // Per component and coefficient: the lowest bit decoded so far (Al of its last scan), -1 before
    // its first scan.
    signed char lowBit[MAX_COMPONENTS][DCTSIZE2];
    int stop = kKitOk;             // why the decode was stopped
    CDecodeProgress* rows = nullptr;
    int outputRows = 0;
};

std::uint64_t ComponentBlocks(const jpeg_component_info& comp)
{
    return static_cast<std::uint64_t>(comp.width_in_blocks) * comp.height_in_blocks;
}

// The blocks the scans of the file visit, from the components each start-of-scan marker names:
// the markers are walked from the start, the entropy-coded data between them skipped, up to the
// end-of-image marker or the end of the data.
std::uint64_t AnnouncedScanBlocks(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t size)
{
    std::uint64_t blocks = 0;
    std::size_t pos = 2; // past the start-of-image marker
    while (pos + 1 < size) {
        if (data[pos] != 0xFF) {
            // Entropy-coded data (or garbage): on to the next byte 0xFF.
            const void* next = std::memchr(data + pos, 0xFF, size - pos);
            if (!next)
                break;
            pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data);
            continue;
        }
        const std::uint8_t code = data[pos + 1];
        if (code == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7) || code == 0x01) { // stuffed byte, restart
            pos += 2;
            continue;
        }
        if (code == 0xD9) // end of image
            break;
        if (code == 0xD8) {
            pos += 2;
            continue;
        }
        if (pos + 4 > size)
            break;
        const std::size_t length = static_cast<std::size_t>(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2)
            break;
        if (code == 0xDA && pos + 5 <= size) { // start of scan
            // The count, then an id and a table byte for each component.
            const std::size_t count = data[pos + 4];
            for (std::size_t i = 0; i < count && 3 + 2 * i < length && pos + 5 + 2 * i < size; ++i) {
                const int id = data[pos + 5 + 2 * i];
                for (int c = 0; c < cinfo->num_components; ++c)
                    if (cinfo->comp_info[c].component_id == id) {
                        blocks += ComponentBlocks(cinfo->comp_info[c]);
                        break;
                    }
            }
        }
        pos += 2 + length;
    }
    return blocks;
}

// Whether the current scan decodes only bits of its components' coefficients that no earlier scan
// decoded; records the bits it decodes.
bool ScanDecodesNewBits(j_decompress_ptr cinfo, DecodeMonitor& monitor)
{
    // A sequential file's scans hold every coefficient at full precision, whatever they say.
    const bool progressive = cinfo->progressive_mode;
    const int first = progressive ? std::clamp(cinfo->Ss, 0, DCTSIZE2 - 1) : 0;
    const int last = progressive ? std::clamp(cinfo->Se, first, DCTSIZE2 - 1) : DCTSIZE2 - 1;
    const int high = progressive ? cinfo->Ah : 0, low = progressive ? cinfo->Al : 0;
    bool fresh = true;
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const int c = cinfo->cur_comp_info[i]->component_index;
        if (c < 0 || c >= MAX_COMPONENTS)
            return false;
        for (int k = first; k <= last; ++k) {
            signed char& bit = monitor.lowBit[c][k];
            fresh = fresh && (bit < 0 ? high == 0 : high == bit && low < high);
            bit = static_cast<signed char>(std::clamp(low, 0, 127));
        }
    }
    return fresh;
}

// libjpeg's passes (reading the scans of a file of several, then putting out the rows) as a
// share of the whole decode, in output rows.
void CountRows(const jpeg_progress_mgr& pass, DecodeMonitor& monitor)
{
    if (pass.total_passes <= 0 || pass.pass_limit <= 0)
        return;
    const auto limit = static_cast<std::int64_t>(pass.pass_limit);
    const std::int64_t done = pass.completed_passes * limit + std::min<std::int64_t>(pass.pass_counter, limit);
    const std::int64_t rows = done * monitor.outputRows / (pass.total_passes * limit);
    monitor.rows->SetRows(static_cast<int>(std::min<std::int64_t>(rows, monitor.outputRows)), monitor.outputRows);
}

void OnProgress(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* monitor = reinterpret_cast<DecodeMonitor*>(cinfo->progress);
    if (CancelRequested()) {
        monitor->stop = kKitErrCancelled;
    } else if (cinfo->input_scan_number != monitor->scan) {
        monitor->scan = cinfo->input_scan_number;
        if (!ScanDecodesNewBits(cinfo, *monitor))
            ++monitor->repeatedScans;
        for (int i = 0; i < cinfo->comps_in_scan; ++i)
            monitor->blocks += ComponentBlocks(*cinfo->cur_comp_info[i]);
        if (monitor->repeatedScans > kMaxRepeatedScans || monitor->blocks > monitor->blockLimit)
            monitor->stop = kKitErrTooComplex;
    }
    if (monitor->stop != kKitOk)
        cinfo->err->error_exit(common);
    if (monitor->rows)
        CountRows(*common->progress, *monitor);
}

std::uint64_t AllBlocks(j_decompress_ptr cinfo)
{
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c)
        blocks += ComponentBlocks(cinfo->comp_info[c]);
    return blocks;
}

// Everything libjpeg touches between setjmp and longjmp is plain data, so the jump skips no
// destructor. The pixel block is malloc'd and freed on the error path.
struct DecodeJob {
    const std::uint8_t* data;
    std::size_t size;
    int bits;
    int scaleNum, scaleDen;
    bool probeOnly;
    // results
    int width = 0, height = 0, components = 0;
    double resX = 0, resY = 0;
    int unit = 0;
    std::uint64_t coefficients = 0;
    std::uint8_t* pixels = nullptr;
    std::uint8_t* cmykRow = nullptr;
    int error = kKitOk;
};

void ConvertCmykRow(const std::uint8_t* cmyk, std::uint8_t* out, int width, int outBits, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
        }
        // Inverted (Adobe) values: 255 means no ink.
        const int r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
        if (outBits == 24) {
            out[3 * x] = static_cast<std::uint8_t>(r);
            out[3 * x + 1] = static_cast<std::uint8_t>(g);
            out[3 * x + 2] = static_cast<std::uint8_t>(b);
        } else {
            out[x] = static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
        }
    }
}

// What libjpeg keeps of the whole picture while it decodes a file of several scans (progressive,
// or one scan per component): every component's coefficients, 64 of 2 bytes per 8 x 8 block,
// whatever the output scale. Files of one scan are decoded row by row and keep nothing.
std::uint64_t CoefficientBytes(j_decompress_ptr cinfo)
{
    if (!jpeg_has_multiple_scans(cinfo))
        return 0;
    std::uint64_t bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        auto roundUp = [](std::uint64_t v, std::uint64_t m) { return m > 0 ? (v + m - 1) / m * m : v; };
        bytes += roundUp(comp.width_in_blocks, static_cast<std::uint64_t>(comp.h_samp_factor)) *
                 roundUp(comp.height_in_blocks, static_cast<std::uint64_t>(comp.v_samp_factor)) * sizeof(JBLOCK);
    }
    return bytes;
}

// Whether a file that ran out before its end marker still delivered the whole picture. The
// decoder stops at the end of the data as at an end marker, so a progressive file cut between
// two scans would come out blurred: every component must have had its scan, and in a progressive
// file every coefficient must have been refined to its last bit.
bool AllScansArrived(j_decompress_ptr cinfo)
{
    for (int c = 0; c < cinfo->num_components; ++c)
        if (!cinfo->comp_info[c].quant_table)
            return false; // latched when the component's first scan starts
    if (!cinfo->progressive_mode)
        return true;
    if (!cinfo->coef_bits)
        return false;
    for (int c = 0; c < cinfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[c][k] != 0)
                return false;
    return true;
}

void Decode(DecodeJob& job)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    DecodeMonitor monitor{};
    InstallErrorManager(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        CBufferPool::Instance().Release(job.pixels);
        std::free(job.cmykRow);
        job.pixels = nullptr;
        job.cmykRow = nullptr;
        job.error = monitor.stop != kKitOk ? monitor.stop : kKitErrFormat;
        return;
    }
    jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
    jpeg_read_header(&cinfo, TRUE);
    job.components = cinfo.num_components;
    job.resX = cinfo.X_density;
    job.resY = cinfo.Y_density;
    job.unit = cinfo.density_unit;
    // Progressive data can hold one bit per 8 x 8 block: 512 pixels a byte is the most. The probe
    // refuses what the decode would.
    if (CheckPictureSize(cinfo.image_width, cinfo.image_height, job.size, 1024) != kKitOk) {
        job.error = GetLastError();
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    if (job.probeOnly) {
        job.width = static_cast<int>(cinfo.image_width);
        job.height = static_cast<int>(cinfo.image_height);
        job.coefficients = CoefficientBytes(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else if (job.bits == 8)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else
        cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = static_cast<unsigned>(job.scaleNum);
    cinfo.scale_denom = static_cast<unsigned>(job.scaleDen);
    cinfo.dct_method = JDCT_ISLOW;
    // The output block and what libjpeg keeps while decoding, against the memory there is, before
    // either is allocated; libjpeg is held to its share.
    jpeg_calc_output_dimensions(&cinfo);
    const std::uint64_t coefficients = CoefficientBytes(&cinfo);
    const std::uint64_t outputBytes =
        static_cast<std::uint64_t>(cinfo.output_width) * cinfo.output_height * static_cast<std::uint64_t>(job.bits / 8);
    // Small pictures are not weighed: the system's figures are read only for what could matter.
    constexpr std::uint64_t kAlwaysFits = std::uint64_t(16) << 20;
    const std::uint64_t available =
        coefficients + outputBytes < kAlwaysFits ? std::numeric_limits<std::uint64_t>::max() : AvailableMemory();
    if (coefficients > available || !FitsInMemory(outputBytes, 1, available - coefficients)) {
        job.error = kKitErrMemory;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    if (coefficients > 0 && available != std::numeric_limits<std::uint64_t>::max())
        cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(
            available - outputBytes, static_cast<std::uint64_t>(std::numeric_limits<long>::max())));
    // A file of several scans is decoded whole in jpeg_start_decompress: its scans are weighed
    // before that.
    monitor.blockLimit = kMaxPasses * AllBlocks(&cinfo);
    if (jpeg_has_multiple_scans(&cinfo) && AnnouncedScanBlocks(&cinfo, job.data, job.size) > monitor.blockLimit) {
        job.error = kKitErrTooComplex;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    monitor.pub.progress_monitor = OnProgress;
    std::memset(monitor.lowBit, -1, sizeof monitor.lowBit);
    monitor.rows = GetDecodeProgress();
    monitor.outputRows = static_cast<int>(cinfo.output_height);
    cinfo.progress = &monitor.pub;
    jpeg_start_decompress(&cinfo);
    job.width = static_cast<int>(cinfo.output_width);
    job.height = static_cast<int>(cinfo.output_height);
    const std::size_t rowBytes = static_cast<std::size_t>(job.width) * (job.bits / 8);
    job.pixels = AllocatePixels(rowBytes * static_cast<std::size_t>(job.height));
    if (cmyk)
        job.cmykRow = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(job.width) * 4));
    if (!job.pixels || (cmyk && !job.cmykRow)) {
        CBufferPool::Instance().Release(job.pixels);
        std::free(job.cmykRow);
        job.pixels = job.cmykRow = nullptr;
        job.error = kKitErrMemory;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* row = job.pixels + rowBytes * cinfo.output_scanline;
        JSAMPROW target = cmyk ? job.cmykRow : row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            break;
        if (cmyk)
            ConvertCmykRow(job.cmykRow, row, job.width, job.bits, inverted);
    }
    // A file that ends inside the picture is a read error: libjpeg would fill the missing part with
    // grey, or leave a progressive picture at the detail of the last scan it had. A file that
    // lacks only its end marker has every pixel and is kept.
    if (cinfo.output_scanline < cinfo.output_height ||
        (err.fileEnded && (err.dataMadeUp || !AllScansArrived(&cinfo)))) {
        jpeg_destroy_decompress(&cinfo);
        CBufferPool::Instance().Release(job.pixels);
        std::free(job.cmykRow);
        job.pixels = job.cmykRow = nullptr;
        job.error = kKitErrRead;
        return;
    }
    if (monitor.rows)
        monitor.rows->SetRows(job.height, job.height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(job.cmykRow);
    job.cmykRow = nullptr;
}

} // namespace

bool LooksLikeJpeg(const std::uint8_t* data, std::size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

int ProbeJpeg(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    if (!LooksLikeJpeg(data, size))
        return Fail(kKitErrFormat);
    DecodeJob job{data, size, 24, 1, 1, true};
    Decode(job);
    if (job.error != kKitOk)
        return Fail(job.error);
    out.width = job.width;
    out.height = job.height;
    out.bitsPerPixel = job.components == 1 ? 8 : 24;
    out.resolutionX = job.resX;
    out.resolutionY = job.resY;
    out.resolutionUnit = job.unit == 1 ? 2 : job.unit == 2 ? 3 : 1;
    out.decodeBytes = job.coefficients;
    return Fail(kKitOk);
}

int ReadJpeg(const std::uint8_t* data, std::size_t size, KitPicture& out, int bits)
{
    out = KitPicture{};
    if (bits != 8 && bits != 24)
        return Fail(kKitErrArgument);
    if (!LooksLikeJpeg(data, size))
        return Fail(kKitErrFormat);
    // Grey reads are whole: no scale is chosen for them, so the scale left by an earlier
    // colour read on this thread must not shrink them.
    int num = 1, den = 1;
    if (bits == 24)
        GetJpegDctScale(num, den);
    DecodeJob job{data, size, bits, num, den, false};
    Decode(job);
    if (job.error != kKitOk)
        return Fail(job.error);
    out.width = job.width;
    out.height = job.height;
    out.bitsPerPixel = bits;
    out.pixels.reset(job.pixels);
    out.resolutionX = job.resX;
    out.resolutionY = job.resY;
    out.resolutionUnit = job.unit == 1 ? 2 : job.unit == 2 ? 3 : 1;
    if (bits == 8) {
        out.palette.resize(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            out.palette[i] = {v, v, v, 0};
        }
    }
    return Fail(kKitOk);
}

namespace {

struct EncodeJob {
    const KitPicture* in;
    const JpegWriteOptions* opt;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    int error = kKitOk;
};

void Encode(EncodeJob& job)
{
    const KitPicture& in = *job.in;
    jpeg_compress_struct cinfo;
    ErrorManager err;
    InstallErrorManager(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    jpeg_create_compress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(job.buffer);
        job.buffer = nullptr;
        job.error = kKitErrWrite;
        return;
    }
    jpeg_mem_dest(&cinfo, &job.buffer, &job.bufferSize);
    cinfo.image_width = static_cast<JDIMENSION>(in.width);
    cinfo.image_height = static_cast<JDIMENSION>(in.height);
    cinfo.input_components = in.bitsPerPixel == 8 ? 1 : 3;
    cinfo.in_color_space = in.bitsPerPixel == 8 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_set_quality(&cinfo, std::clamp(job.opt->quality, 1, 100), TRUE);
    if (job.opt->progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = static_cast<UINT8>(std::clamp(job.opt->densityUnit, 0, 2));
    auto density = [](double v) {
        const double r = std::floor(v + 0.5);
        return static_cast<UINT16>(r < 1.0 ? 1.0 : r > 65535.0 ? 65535.0 : r);
    };
    cinfo.X_density = density(job.opt->densityX);
    cinfo.Y_density = density(job.opt->densityY);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = in.RowBytes();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(in.pixels.get() + rowBytes * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

} // namespace

int WriteJpeg(const KitPicture& in, std::vector<std::uint8_t>& out, const JpegWriteOptions& opt)
{
    if (!in.pixels || in.width <= 0 || in.height <= 0 || (in.bitsPerPixel != 8 && in.bitsPerPixel != 24) ||
        in.width > 65500 || in.height > 65500)
        return Fail(kKitErrArgument);
    EncodeJob job{&in, &opt};
    Encode(job);
    if (job.error != kKitOk)
        return Fail(job.error);
    try {
        out.assign(job.buffer, job.buffer + job.bufferSize);
    } catch (const std::bad_alloc&) {
        std::free(job.buffer);
        return Fail(kKitErrMemory);
    }
    std::free(job.buffer);
    return Fail(kKitOk);
}

} // namespace kit
