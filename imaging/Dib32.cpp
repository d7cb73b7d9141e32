/*
 * Holds a bottom-up 32-bit picture as two separately owned blocks, header and pixels, and fills,
 * reshapes, converts and draws it. A new pixel block enters through Adopt, which first releases
 * the old pair through Free, so both are replaced together. The blank flag vouches that the pixels
 * are still untouched zeros, so code that writes pixels has to drop it, either directly or by way
 * of Create, CreateForOverwrite or Adopt. Calls on an empty buffer or with unusable arguments
 * mostly return quietly, and the conversions to and from top-down blocks reverse the row order.
 */
#include "imaging/Dib32.h"

#include "imaging/ImageResampler32.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/CopyRows.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/DC.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {
// Shared by all buffers and only a tally that orders no other memory, so relaxed atomic access is
// enough. Methods of the class read m_pixels directly and are not counted; only the const GetBits
// is.
std::atomic<long> g_blankReads{0};

std::size_t PixelBytes(int width, int height)
{
    // Each factor is widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, more than a
    // 32-bit int holds.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}
} // namespace

CDib32::~CDib32() { Free(); }

void CDib32::CountBlankRead() { g_blankReads.fetch_add(1, std::memory_order_relaxed); }

long CDib32::BlankReadsForTesting() { return g_blankReads.load(std::memory_order_relaxed); }

CDib32::CDib32(CDib32&& other) noexcept
    : m_header(std::exchange(other.m_header, nullptr)), m_pixels(std::exchange(other.m_pixels, nullptr)),
      m_width(std::exchange(other.m_width, 0)), m_height(std::exchange(other.m_height, 0)),
      m_blank(std::exchange(other.m_blank, false))
{
}

CDib32& CDib32::operator=(CDib32&& other) noexcept
{
    // Without this test a self-move would free the very pixels it is about to take over.
    if (this != &other) {
        Free();
        m_header = std::exchange(other.m_header, nullptr);
        m_pixels = std::exchange(other.m_pixels, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_blank = std::exchange(other.m_blank, false);
    }
    return *this;
}

void CDib32::Create(int width, int height)
{
    m_blank = false;
    // A matching size reuses the block, so pointers to the pixels stay valid and only the contents
    // are cleared. For another size the old picture is gone before the new one is allocated, and a
    // size of zero or less simply leaves the buffer empty.
    if (m_pixels && m_header && width == m_width && height == m_height) {
        std::memset(m_pixels, 0, PixelBytes(width, height));
        return;
    }
    Free();
    if (width <= 0 || height <= 0)
        return;
    std::uint8_t* pixels = resample::AllocBlock(width, height, 4);
    std::memset(pixels, 0, PixelBytes(width, height));
    Adopt(pixels, width, height);
}

void CDib32::CreateBlank(int width, int height)
{
    Free();
    if (width <= 0 || height <= 0)
        return;
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // Dividing keeps the test itself from overflowing, and h is at least 1 here. Passing it means
    // that w * h * 16 fits in size_t, so the byte count computed below cannot wrap.
    if (w > std::numeric_limits<std::size_t>::max() / 4 / 4 / h)
        throw CMemoryException();
    // Never a block kept by the buffer pool (its old contents would have to be cleared): calloc
    // clears only what it hands out from memory used before, and leaves a block mapped afresh as
    // the system gives it, zero pages that cost memory once written.
    const std::size_t bytes = PixelBytes(width, height);
    void* pixels = std::calloc(bytes, 1);
    // One retry after trimming the pool, as memory held there may be what the system is short of.
    if (!pixels) {
        CBufferPool::Instance().Trim();
        pixels = std::calloc(bytes, 1);
    }
    if (!pixels)
        throw CMemoryException();
    Adopt(static_cast<std::uint8_t*>(pixels), width, height);
    // Must follow Adopt, whose call to Free resets the flag.
    m_blank = true;
}

void CDib32::CreateForOverwrite(int width, int height)
{
    m_blank = false;
    // With an unchanged size the previous picture is still in the block, so a caller that skips
    // some bytes would show remains of it.
    if (m_pixels && m_header && width == m_width && height == m_height)
        return;
    Free();
    if (width <= 0 || height <= 0)
        return;
    Adopt(resample::AllocBlock(width, height, 4), width, height);
}

// Takes ownership of a malloc'd pixel block and describes it with a new header.
void CDib32::Adopt(std::uint8_t* pixels, int width, int height)
{
    // The old pair goes first, so `pixels` must not be the block already held here. It also means
    // that a failed header allocation leaves the buffer empty, with the new block released rather
    // than leaked.
    Free();
    auto* header = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER)));
    if (!header) {
        CBufferPool::Instance().Release(pixels);
        throw CMemoryException();
    }
    *header = BITMAPINFOHEADER{};
    header->biSize = 40;
    header->biWidth = width;
    // A positive height tells the drawing calls that the rows are stored bottom-up.
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    m_header = header;
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_bitsPerPixel = 32;
}

void CDib32::Free()
{
    std::free(m_header);
    CBufferPool::Instance().Release(m_pixels);
    // Cleared pointers keep a later call, such as the destructor's, from releasing the same blocks
    // twice.
    m_header = nullptr;
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
    m_blank = false;
}

void CDib32::Clear()
{
    m_blank = false;
    if (m_pixels)
        std::memset(m_pixels, 0, PixelBytes(m_width, m_height));
}

void CDib32::Copy(const CDib32& source)
{
    // An empty source leaves this picture as it is instead of emptying it.
    if (!source.IsValid() || &source == this)
        return;
    // A blank's copy is a blank: its zeros are neither read nor written.
    if (source.IsBlank()) {
        CreateBlank(source.m_width, source.m_height);
        return;
    }
    // The row copy overwrites every byte, so clearing the block first would be wasted work.
    CreateForOverwrite(source.m_width, source.m_height);
    kit::CopyRows(m_pixels, source.m_pixels, m_height, PixelBytes(m_width, 1), 64);
}

void CDib32::Fill(COLORREF colour, int alpha)
{
    m_blank = false;
    if (!IsValid())
        return;
    // Blue sits in the lowest byte, which on a little-endian machine puts the bytes in memory
    // order blue, green, red, alpha. RGB(10, 20, 30) with alpha 255 gives 0xFF0A141E, stored as 1E
    // 14 0A FF. Only the low 8 bits of alpha count, so 256 acts as 0.
    const std::uint32_t px = static_cast<std::uint32_t>(GetBValue(colour)) |
                             (static_cast<std::uint32_t>(GetGValue(colour)) << 8) |
                             (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
                             (static_cast<std::uint32_t>(alpha & 0xFF) << 24);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &px, 4);
    const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
    std::uint8_t* p = m_pixels;
    for (std::size_t i = 0; i < n; ++i, p += 4)
        std::memcpy(p, bytes, 4);
}

void CDib32::FillCheckerboard(int cellSize, COLORREF first, COLORREF second)
{
    m_blank = false;
    if (!IsValid())
        return;
    // A cell size of zero or less means an eighth of the width. The lower limit of 1 keeps
    // pictures narrower than 8 pixels from causing a division by zero below.
    int s = cellSize;
    if (s <= 0)
        s = m_width / 8;
    if (s < 1)
        s = 1;
    // `second` has index 0 and so colours the cell at the bottom left, where column and band are
    // both 0. With cells of 10, the pixel at x 20 in memory row 15 has 2 + 1 = 3, an odd sum, and
    // gets `first`.
    const std::uint8_t colours[2][3] = {
        {static_cast<std::uint8_t>(GetBValue(second)), static_cast<std::uint8_t>(GetGValue(second)),
         static_cast<std::uint8_t>(GetRValue(second))},
        {static_cast<std::uint8_t>(GetBValue(first)), static_cast<std::uint8_t>(GetGValue(first)),
         static_cast<std::uint8_t>(GetRValue(first))}};
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* p = m_pixels + static_cast<std::size_t>(y) * m_width * 4;
        const int band = y / s;
        for (int x0 = 0; x0 < m_width; x0 += s) {
            const std::uint8_t* c = colours[(x0 / s + band) & 1];
            const int x1 = std::min(m_width, x0 + s);
            for (int x = x0; x < x1; ++x) {
                std::uint8_t* q = p + static_cast<std::size_t>(x) * 4;
                // Byte 3 is not written, so the picture's alpha survives the pattern.
                q[0] = c[0];
                q[1] = c[1];
                q[2] = c[2];
            }
        }
    }
}

void CDib32::CompositeOnCheckerboard()
{
    m_blank = false;
    if (!IsValid())
        return;
    CDib32 board;
    board.Create(m_width, m_height);
    // A picture 150 pixels wide gets cells of 10. Below a width of 15 the division gives 0 and
    // FillCheckerboard picks its own cell size.
    board.FillCheckerboard(m_width / 15, RGB(100, 100, 100), RGB(130, 130, 130));
    const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
    std::uint8_t* p = m_pixels;
    const std::uint8_t* g = board.m_pixels;
    for (std::size_t i = 0; i < n; ++i, p += 4, g += 4) {
        const int a = p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<std::uint8_t>((p[k] * a + g[k] * (255 - a)) >> 8);
    }
}

void CDib32::MakeFloorShadow(int opacityPercent)
{
    m_blank = false;
    if (!IsValid())
        return;
    // The picture is squashed to a twelfth of its height, 600 rows becoming 50, but to no fewer
    // than 2 rows.
    int newHeight = m_height / 12;
    if (newHeight < 2)
        newHeight = 2;
    Resize(m_width, newHeight);
    const double factor = opacityPercent * 0.01;
    const std::size_t rowPixels = static_cast<std::size_t>(m_width);
    // Runs after Resize because it works on the new block and height. Colour turns black and only
    // the shape held in alpha remains: at 50 percent, alpha 255 becomes 127. Percentages from 0 to
    // 100 keep the product within a byte.
    CWorkerPool::Instance().ParallelFor(m_height, 64, [&](int y0, int y1) {
        std::uint8_t* p = m_pixels + static_cast<std::size_t>(y0) * rowPixels * 4;
        for (std::size_t i = 0, n = static_cast<std::size_t>(y1 - y0) * rowPixels; i < n; ++i, p += 4) {
            p[0] = p[1] = p[2] = 0;
            p[3] = static_cast<std::uint8_t>(static_cast<int>(p[3] * factor));
        }
    });
}

void CDib32::PadToAspect(double ratio)
{
    if (!IsValid())
        return;
    // `ratio` is height divided by width, and the canvas grows in one direction only. At ratio 1.0
    // a 400 x 200 picture keeps its width and gets 400 rows; a 200 x 400 one would need only 200
    // rows, so it keeps its height and is widened to 400.
    int newHeight = static_cast<int>(m_width * ratio);
    int newWidth = m_width;
    if (newHeight < m_height) {
        newHeight = m_height;
        newWidth = static_cast<int>(m_height / ratio);
    }
    if (newWidth <= 0 || newHeight <= 0)
        return;
    // Moving the picture out leaves this buffer empty, so Create has to allocate a separate
    // cleared block while the old pixels stay readable in `old`, which releases them on return.
    CDib32 old(std::move(*this));
    Create(newWidth, newHeight);
    // The halves are rounded down, so an odd surplus puts the extra column on the right and the
    // extra row at the top, memory row 0 being the bottom.
    const int dx = (newWidth - old.m_width) / 2;
    const int dy = (newHeight - old.m_height) / 2;
    // Copy the overlap of the old picture at (dx, dy); everything else stays 0.
    for (int y = 0; y < old.m_height; ++y) {
        const int ty = y + dy;
        if (ty < 0 || ty >= newHeight)
            continue;
        const int x0 = std::max(0, -dx), x1 = std::min(old.m_width, newWidth - dx);
        if (x1 <= x0)
            continue;
        std::memcpy(m_pixels + (static_cast<std::size_t>(ty) * newWidth + x0 + dx) * 4,
                    old.m_pixels + (static_cast<std::size_t>(y) * old.m_width + x0) * 4,
                    static_cast<std::size_t>(x1 - x0) * 4);
    }
}

void CDib32::CopyAlphaToRed()
{
    m_blank = false;
    if (!IsValid())
        return;
    const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
    std::uint8_t* p = m_pixels;
    for (std::size_t i = 0; i < n; ++i, p += 4)
        p[2] = p[3];
}

void CDib32::ClearAlpha()
{
    m_blank = false;
    if (!m_pixels)
        return;
    const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
    std::uint8_t* p = m_pixels;
    for (std::size_t i = 0; i < n; ++i, p += 4)
        p[3] = 0;
}

void CDib32::CropInPlace(int left, int firstRow, int width, int height)
{
    m_blank = false;
    // Subtracting from the picture's size, instead of adding the offset to the part's size, avoids
    // integer overflow. A part reaching outside the picture is refused as a whole, not clipped.
    if (!IsValid() || left < 0 || firstRow < 0 || width < 1 || height < 1 || width > m_width - left ||
        height > m_height - firstRow || (width == m_width && height == m_height))
        return;
    const std::size_t from = static_cast<std::size_t>(m_width) * 4, to = static_cast<std::size_t>(width) * 4;
    const std::size_t shift = static_cast<std::size_t>(left) * 4;
    std::uint8_t* bits = m_pixels;
    // Dropping only rows at the end of memory, the top of the picture, moves nothing and just
    // shortens the block.
    if (firstRow > 0 || left > 0 || width < m_width) {
        // Row y moves from (firstRow + y) × from + shift to y × to: never up in memory. The rows
        // run in blocks whose targets all end before the block's first source, so a block's rows
        // move side by side; a row whose target meets its own source moves alone.
        int a = 0;
        while (a < height) {
            const std::size_t firstSource = static_cast<std::size_t>(firstRow + a) * from + shift;
            // `b` is the number of packed target rows that fit before the block's first source
            // byte. Cutting columns 10 to 59 from a picture 100 wide gives to = 200, from = 400
            // and shift = 40: row 0 has 40 / 200 = 0 and moves alone, row 1 has 440 / 200 = 2 and
            // is a block of one, then come rows 2 to 3 and 4 to 7, so the blocks keep growing.
            const int b = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(height), firstSource / to));
            if (b <= a) {
                // memmove because source and target of this row may overlap; advancing by one row
                // guarantees progress.
                std::memmove(bits + static_cast<std::size_t>(a) * to, bits + firstSource, to);
                ++a;
                continue;
            }
            CWorkerPool::Instance().ParallelFor(b - a, 64, [&](int r0, int r1) {
                for (int y = a + r0; y < a + r1; ++y)
                    std::memcpy(bits + static_cast<std::size_t>(y) * to,
                                bits + static_cast<std::size_t>(firstRow + y) * from + shift, to);
            });
            a = b;
        }
    }
    m_width = width;
    m_height = height;
    // The header must follow the new size, since drawing derives the row length from it.
    m_header->biWidth = width;
    m_header->biHeight = height;
    // Comes last, as the tail still held source rows while the rows were being moved.
    CBufferPool::DiscardTail(m_pixels, PixelBytes(width, height));
}

void CDib32::Resize(int newWidth, int newHeight)
{
    if (!IsValid() || (newWidth == m_width && newHeight == m_height) || newWidth < 1 || newHeight < 1)
        return;
    CImageResampler32 resampler;
    std::uint8_t* result = resampler.Rescale(m_pixels, m_width, m_height, newWidth, newHeight);
    // The old pixels are released only here, after the resampler has read them. A null result
    // keeps the picture at its old size.
    if (result)
        Adopt(result, newWidth, newHeight);
}

void CDib32::Draw(CDC& dc, int x, int y) const
{
    if (!m_pixels || !m_header)
        return;
    dc.SetDIBitsToDevice(x, y, m_width, m_height, 0, 0, m_pixels, *m_header);
}

int CDib32::StretchDraw(CDC& dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                        int srcHeight) const
{
    if (m_pixels && m_header)
        dc.StretchDIBits(x, y, width, height, srcX, srcY, srcWidth, srcHeight, m_pixels, *m_header);
    // The result is 1 even when the buffer is empty and nothing is drawn; StretchDrawRect is the
    // one that returns the row count of the call.
    return 1;
}

int CDib32::StretchDrawRect(CDC& dc, int left, int top, int right, int bottom, int srcLeft, int srcTop,
                            int srcRight, int srcBottom) const
{
    if (!IsValid() || !m_header)
        return 0;
    // This mode drops surplus rows and columns instead of combining them. The previous mode is put
    // back afterwards so that the caller's context is unchanged.
    const int old = dc.SetStretchBltMode(COLORONCOLOR);
    // srcTop and srcBottom count from the top of the picture, while the source origin of a
    // bottom-up bitmap is its lower left corner. Rows 10 to 30 of a picture 100 high therefore
    // start at 100 - 30 = 70. StretchDraw passes its srcY on without this conversion.
    const int rows = dc.StretchDIBits(left, top, right - left, bottom - top, srcLeft, m_height - srcBottom,
                                      srcRight - srcLeft, srcBottom - srcTop, m_pixels, *m_header);
    dc.SetStretchBltMode(old);
    return rows;
}

int CDib32::StretchDrawAll(CDC& dc, int left, int top, int right, int bottom) const
{
    return StretchDrawRect(dc, left, top, right, bottom, 0, 0, m_width, m_height);
}

void CDib32::SetFromRgbTopDown(const std::uint8_t* block, int width, int height)
{
    if (!block)
        return;
    // Create and not CreateForOverwrite, because the loop skips byte 3 and alpha has to come out
    // as 0.
    Create(width, height);
    if (!IsValid())
        return;
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* s = block + static_cast<std::size_t>(r) * width * 3;
        std::uint8_t* d = m_pixels + static_cast<std::size_t>(height - 1 - r) * width * 4;
        for (int x = 0; x < width; ++x, s += 3, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
}

namespace {

// Top-down red, green, blue, alpha rows to bottom-up blue, green, red, alpha rows, or back: the
// same swap of red and blue and of the row order.
void SwapRgbaRows(const std::uint8_t* source, std::uint8_t* dest, int width, int height)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Each source row has its own target row, so the bands can run at the same time, provided the
    // two blocks do not overlap.
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* s = source + static_cast<std::size_t>(y) * rowBytes;
            std::uint8_t* d = dest + static_cast<std::size_t>(height - 1 - y) * rowBytes;
            for (int x = 0; x < width; ++x, s += 4, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = s[3];
            }
        }
    });
}

} // namespace

void CDib32::SetFromRgbaTopDown(const std::uint8_t* block, int width, int height)
{
    if (!block)
        return;
    // All four bytes of each pixel are written by the swap, so the block needs no clearing.
    CreateForOverwrite(width, height);
    if (IsValid())
        SwapRgbaRows(block, m_pixels, width, height);
}

void CDib32::CopyToRgbaTopDown(std::uint8_t* block, int width, int height) const
{
    if (IsValid() && block && width == m_width && height == m_height)
        SwapRgbaRows(m_pixels, block, width, height);
}

void CDib32::SetFrom24Bit(const std::uint8_t* block, int width, int height)
{
    if (!block)
        return;
    Create(width, height);
    if (!IsValid())
        return;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::uint8_t* d = m_pixels;
    // Row order and byte order stay as they are, and rows follow each other without padding: a row
    // of 5 pixels takes 15 bytes, not 16. Alpha stays at the 0 left by Create.
    for (std::size_t i = 0; i < n; ++i, block += 3, d += 4) {
        d[0] = block[0];
        d[1] = block[1];
        d[2] = block[2];
    }
}

void CDib32::SetFrom32Bit(const std::uint8_t* block, int width, int height)
{
    if (!block)
        return;
    CreateForOverwrite(width, height);
    // The block already has this buffer's layout, so one copy is enough and alpha comes along.
    if (IsValid())
        std::memcpy(m_pixels, block, PixelBytes(width, height));
}

void CDib32::CopyTo24Bit(std::uint8_t* block, int width, int height) const
{
    // On a size mismatch the caller's block is left untouched, with no error reported.
    if (!IsValid() || !block || width != m_width || height != m_height)
        return;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    const std::uint8_t* s = m_pixels;
    for (std::size_t i = 0; i < n; ++i, block += 3, s += 4) {
        block[0] = s[0];
        block[1] = s[1];
        block[2] = s[2];
    }
}

void CDib32::CopyToRgbTopDown(std::uint8_t* block, int width, int height) const
{
    // Callers pass the buffer's own size; any other size would walk past one of the blocks.
    if (!IsValid() || !block || width != m_width || height != m_height)
        return;
    // Rows spread over the workers: an export of a large picture converts it before the write.
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            // Row r of the result counts from the top, so it comes from the end of memory: with 4
            // rows, row 0 is read from memory row 3.
            const std::uint8_t* s = m_pixels + static_cast<std::size_t>(height - 1 - r) * width * 4;
            std::uint8_t* d = block + static_cast<std::size_t>(r) * width * 3;
            for (int x = 0; x < width; ++x, s += 4, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    });
}

void CDib32::PasteToRgbTopDown(std::uint8_t* block, int blockWidth, int blockHeight, int x, int y) const
{
    if (!IsValid() || !block)
        return;
    // x and y place the picture's top left corner and may be negative; c0 to c1 are the columns
    // that fall inside the block. A picture 100 wide at x = -30 in a block 50 wide shows columns
    // 30 to 79, which land in block columns 0 to 49.
    const int c0 = std::max(0, -x), c1 = std::min(m_width, blockWidth - x);
    if (c1 <= c0)
        return;
    for (int r = 0; r < m_height; ++r) {
        const int by = y + r;
        if (by < 0 || by >= blockHeight)
            continue;
        // r runs from the top of the picture, hence the reversed source row. Pixels replace those
        // in the block without blending, whatever their alpha.
        const std::uint8_t* s = m_pixels + (static_cast<std::size_t>(m_height - 1 - r) * m_width + c0) * 4;
        std::uint8_t* d = block + (static_cast<std::size_t>(by) * blockWidth + x + c0) * 3;
        for (int c = c0; c < c1; ++c, s += 4, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
}
