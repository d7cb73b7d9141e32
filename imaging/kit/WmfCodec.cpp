/*
 * Turns Windows metafile bytes into a picture by replaying their drawing records, and writes a
 * picture as a metafile built around a single bitmap record. ProbeWmf and ReadWmf both start with
 * ParseHeader, which checks the headers and settles the pixel size; ReadWmf then has
 * CMetafileCanvas::Render run Play, which walks the records and draws on the canvas. Play owns the
 * table of pens and brushes, addressed by slot number, while the mapping, position and selected
 * tools live in the canvas state. WriteWmf uses no canvas and lays the bytes out in the order Play
 * reads them.
 */
#include "imaging/kit/WmfCodec.h"

#include "imaging/kit/CodecSupport.h"
#include "imaging/kit/DibFormat.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MetafileCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace kit {

using namespace kit::codec;
using Point = CMetafileCanvas::Point;

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr int kScreenDpi = 96;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;

enum Function : unsigned {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kSetMapMode = 0x0103,
    kSetPolyFillMode = 0x0106,
    kRestoreDc = 0x0127,
    kSelectObject = 0x012D,
    kDeleteObject = 0x01F0,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kCreatePenIndirect = 0x02FA,
    kCreateBrushIndirect = 0x02FC,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kDibBitBlt = 0x0940,
    kDibStretchBlt = 0x0B41,
    kSetDibToDev = 0x0D33,
    kStretchDib = 0x0F43,
};

// Records that make a graphics object and so take a slot of the object table.
bool CreatesObject(unsigned f)
{
    // Kinds that are never drawn count too, because later records name objects by slot number. If
    // a font in slot 0 were left out, the pen created after it would land in slot 0 instead of 1,
    // and selecting object 1 would miss it.
    switch (f) {
    case 0x00F7: // palette
    case 0x01F9: // pattern brush
    case 0x0142: // bitmap pattern brush
    case 0x02FA: // pen
    case 0x02FB: // font
    case 0x02FC: // brush
    case 0x06FF: // region
        return true;
    default: return false;
    }
}

// Filled by ParseHeader and read by Play. The bounds stay zero for a plain metafile, where Play
// takes width and height as the first window extent instead.
struct WmfInfo {
    bool placeable = false;
    int left = 0, top = 0, right = 0, bottom = 0; // placeable bounds, logical units
    int width = 0, height = 0;                    // picture size in pixels
    std::size_t records = 0;                      // offset of the first record
    int objects = 0;
};

// Checks the optional placeable header and the standard header, then works out the size. Truncated
// headers give kKitErrRead, wrong field values kKitErrFormat, and a plain file without a usable
// window extent kKitErrUnsupported. On failure `info` may be partly filled.
int ParseHeader(const std::uint8_t* data, std::size_t size, WmfInfo& info)
{
    std::size_t at = 0;
    int inch = 0;
    if (size >= 4 && Le32(data) == kPlaceableKey) {
        if (size < kPlaceableSize)
            return kKitErrRead;
        info.placeable = true;
        // The bounds are signed and may run right to left or bottom to top. The size below takes
        // absolute differences, while Play keeps the sign in the window extent.
        info.left = SLe16(data + 6);
        info.top = SLe16(data + 8);
        info.right = SLe16(data + 10);
        info.bottom = SLe16(data + 12);
        inch = Le16(data + 14);
        at = kPlaceableSize;
    }
    if (size < at + 18)
        return kKitErrRead;
    const unsigned type = Le16(data + at), headerWords = Le16(data + at + 2), version = Le16(data + at + 4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
        return kKitErrFormat;
    // A 16-bit count, so at most 65535 slots: that is why Play can hold slot numbers in uint16_t.
    info.objects = Le16(data + at + 10);
    info.records = at + 18;

    std::int64_t w = 0, h = 0;
    if (info.placeable) {
        // Zero units per inch would divide by zero below, so such a file is taken as 96 units per
        // inch, one pixel a unit.
        if (inch == 0)
            inch = kScreenDpi;
        // Units to pixels at 96 dots per inch, rounded: bounds 2880 units apart at 1440 units per
        // inch give 2880 * 96 / 1440 = 192 pixels.
        w = std::llround(std::abs(info.right - info.left) * static_cast<double>(kScreenDpi) / inch);
        h = std::llround(std::abs(info.bottom - info.top) * static_cast<double>(kScreenDpi) / inch);
    } else {
        // Without bounds the first window extent gives the size, one pixel a unit.
        std::size_t pos = info.records;
        while (pos + 6 <= size) {
            const std::uint64_t words = Le32(data + pos);
            // The size field counts 16-bit words, the record's own three included, so a smaller
            // value could never advance the loop properly. The sum is done in 64 bits so that a
            // huge count cannot wrap. A bad record just ends this search; Play is the one that
            // reports it.
            if (words < 3 || words * 2 > size - pos)
                break;
            const unsigned f = Le16(data + pos + 4);
            if (f == kEof)
                break;
            if (f == kSetWindowExt && words >= 5) {
                // The record stores the vertical extent before the horizontal one. Signs are
                // dropped here, since they give direction and not size.
                h = std::abs(SLe16(data + pos + 6));
                w = std::abs(SLe16(data + pos + 8));
                break;
            }
            pos += static_cast<std::size_t>(words * 2);
        }
        // Both sides zero means no extent was found, or an empty one. A single zero side goes on
        // to CheckSize.
        if (w == 0 && h == 0)
            return kKitErrUnsupported;
    }
    if (const int err = CMetafileCanvas::CheckSize(w, h))
        return err;
    info.width = static_cast<int>(w);
    info.height = static_cast<int>(h);
    return kKitOk;
}

// One slot of the object table. kNone marks a free slot; kOther marks one taken by an object that
// Play does not draw with, such as a font, so that the numbering stays right.
struct Object {
    enum Kind { kNone, kPen, kBrush, kOther } kind = kNone;
    CMetafileCanvas::Pen pen;
    CMetafileCanvas::Brush brush;
};

// A COLORREF is stored red first, so the bytes keep their order; its fourth byte is not used.
void SetColour(std::uint8_t* rgb, const std::uint8_t* colorref)
{
    rgb[0] = colorref[0];
    rgb[1] = colorref[1];
    rgb[2] = colorref[2];
}

// Plays the records. Stops at the end record or the end of the data; a record that claims more
// bytes than remain is a corrupt file.
int Play(const std::uint8_t* data, std::size_t size, const WmfInfo& info, CMetafileCanvas& canvas)
{
    // The viewport is the whole picture, and the window is what the drawing coordinates refer to.
    // Reversed placeable bounds give a negative extent here. Window records met later replace
    // these starting values.
    CMetafileCanvas::Mapping& map0 = canvas.Current().map;
    map0.viewportExtX = info.width;
    map0.viewportExtY = info.height;
    if (info.placeable) {
        map0.windowOrgX = info.left;
        map0.windowOrgY = info.top;
        map0.windowExtX = info.right - info.left;
        map0.windowExtY = info.bottom - info.top;
    } else {
        map0.windowExtX = info.width;
        map0.windowExtY = info.height;
    }
    std::vector<Object> objects(static_cast<std::size_t>(info.objects));
    // A new object takes the lowest free slot: the free slots are kept in a heap, so a table of
    // tens of thousands of slots is not searched for each of hundreds of thousands of records.
    std::vector<std::uint16_t> freeSlots(objects.size());
    // An ascending sequence is already a valid heap with the lowest value on top, so no make_heap
    // is needed.
    for (std::size_t i = 0; i < freeSlots.size(); ++i)
        freeSlots[i] = static_cast<std::uint16_t>(i);
    const auto lowestFirst = std::greater<std::uint16_t>();
    std::size_t pos = info.records;
    while (pos + 6 <= size) {
        const std::uint64_t words = Le32(data + pos);
        // Unlike the size search in ParseHeader, a record that is too short or runs past the data
        // fails the whole read.
        if (words < 3 || words * 2 > size - pos)
            return kKitErrRead;
        // Playing a large file takes a while: the thread's cancel check may end it between records.
        if (CancelRequested())
            return kKitErrCancelled;
        const unsigned f = Le16(data + pos + 4);
        if (f == kEof)
            break;
        const std::uint8_t* p = data + pos + 6;
        // Parameter bytes after the 6-byte record head. A 5-word record has 5 * 2 - 6 = 4 of them,
        // or two words.
        const std::size_t n = static_cast<std::size_t>(words * 2 - 6);
        pos += static_cast<std::size_t>(words * 2);
        // Parameter word i, signed from `w` and unsigned from `u`. Words beyond the record read as
        // 0, so the fixed-layout cases below need no length check of their own.
        auto w = [&](std::size_t i) -> int { return 2 * i + 2 <= n ? SLe16(p + 2 * i) : 0; };
        auto u = [&](std::size_t i) -> unsigned { return 2 * i + 2 <= n ? Le16(p + 2 * i) : 0u; };
        // Fetched anew for each record, since Save and Restore may change which state is current.
        CMetafileCanvas::State& st = canvas.Current();

        if (CreatesObject(f)) {
            if (freeSlots.empty())
                continue; // table full: the record is dropped, as on playback
            // pop_heap moves the lowest free slot to the back. With slots 0, 1 and 2 taken and 1
            // then deleted, the next object gets slot 1, not 3.
            std::pop_heap(freeSlots.begin(), freeSlots.end(), lowestFirst);
            Object& o = objects[freeSlots.back()];
            freeSlots.pop_back();
            // Clears what an earlier object left in a reused slot. A pen or brush record too short
            // for its fields stays kOther: it holds the slot, but selecting it changes nothing.
            o = Object{};
            o.kind = Object::kOther;
            if (f == kCreatePenIndirect && n >= 10) {
                o.kind = Object::kPen;
                o.pen.visible = (u(0) & 15) != 5; // PS_NULL
                // The width is a point of two words, of which the first is used; the colour
                // therefore starts at byte 6.
                o.pen.width = std::abs(w(1));
                SetColour(o.pen.rgb, p + 6);
            } else if (f == kCreateBrushIndirect && n >= 6) {
                o.kind = Object::kBrush;
                o.brush.visible = u(0) != 1; // BS_NULL
                SetColour(o.brush.rgb, p + 2);
            } else if (f == 0x01F9 || f == 0x0142) {
                o.kind = Object::kBrush;
                o.brush.visible = false; // pattern brushes are not drawn
            }
            continue;
        }

        switch (f) {
        case kSaveDc: canvas.Save(); break;
        case kRestoreDc: canvas.Restore(w(0)); break;
        case kSetPolyFillMode: st.winding = u(0) == 2; break;
        case kSetWindowOrg:
            st.map.windowOrgY = w(0);
            st.map.windowOrgX = w(1);
            break;
        case kSetWindowExt:
            // A zero extent on either axis leaves the previous one in place.
            if (w(0) != 0 && w(1) != 0) {
                st.map.windowExtY = w(0);
                st.map.windowExtX = w(1);
            }
            break;
        case kSelectObject: {
            // The slot does not say whether it holds a pen or a brush, so its kind decides which
            // tool is replaced. Free slots, kOther objects and numbers outside the table are
            // ignored.
            const std::size_t i = u(0);
            if (i < objects.size()) {
                if (objects[i].kind == Object::kPen)
                    st.pen = objects[i].pen;
                else if (objects[i].kind == Object::kBrush)
                    st.brush = objects[i].brush;
            }
            break;
        }
        case kDeleteObject:
            // The kind check keeps a slot deleted twice from entering the heap twice, which would
            // later hand the same slot to two objects.
            if (u(0) < objects.size() && objects[u(0)].kind != Object::kNone) {
                objects[u(0)].kind = Object::kNone;
                freeSlots.push_back(static_cast<std::uint16_t>(u(0)));
                std::push_heap(freeSlots.begin(), freeSlots.end(), lowestFirst);
            }
            break;
        case kMoveTo: st.position = {double(w(1)), double(w(0))}; break;
        case kLineTo: canvas.LineTo({double(w(1)), double(w(0))}); break;
        case kRectangle:
        case kRoundRect: {
            // Parameters come last to first: bottom, right, top, left. A rounded rectangle has two
            // corner-size words ahead of them, skipped here, so it is drawn with square corners.
            const std::size_t k = f == kRoundRect ? 2 : 0;
            canvas.Rectangle(w(k + 3), w(k + 2), w(k + 1), w(k));
            break;
        }
        case kEllipse: canvas.Ellipse(w(3), w(2), w(1), w(0)); break;
        case kPolygon:
        case kPolyline: {
            const std::size_t count = u(0);
            // One count word plus two words a point must fit in the record: 3 points need 2 + 12 =
            // 14 bytes. Testing this first also keeps a false count from sizing the vector.
            if (2 + 4 * count > n)
                return kKitErrFormat;
            std::vector<Point> pts(count);
            // Point lists store x before y, the reverse of the other coordinate parameters.
            for (std::size_t i = 0; i < count; ++i)
                pts[i] = {double(w(1 + 2 * i)), double(w(2 + 2 * i))};
            if (f == kPolygon)
                canvas.Polygons({pts});
            else
                canvas.Polyline(pts);
            break;
        }
        case kPolyPolygon: {
            // The ring count comes first, then one point count for each ring, then the points of
            // all rings in a row. `at` is the word index of the next point, so with 2 rings the
            // points start at word 3.
            const std::size_t rings = u(0);
            if (2 + 2 * rings > n)
                return kKitErrFormat;
            std::vector<std::vector<Point>> all(rings);
            std::size_t at = 1 + rings;
            for (std::size_t r = 0; r < rings; ++r) {
                const std::size_t count = u(1 + r);
                if (2 * (at + 2 * count) > n)
                    return kKitErrFormat;
                for (std::size_t i = 0; i < count; ++i, at += 2)
                    all[r].push_back({double(w(at)), double(w(at + 1))});
            }
            canvas.Polygons(all);
            break;
        }
        case kPatBlt: {
            const std::uint32_t rop = static_cast<std::uint32_t>(u(0)) | static_cast<std::uint32_t>(u(1)) << 16;
            static const std::uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
            // Two raster operations carry their own colour, black or white; any other passes null
            // and leaves the choice to FillRect.
            const std::uint8_t* colour = rop == 0x00000042 ? black : rop == 0x00FF0062 ? white : nullptr;
            canvas.FillRect(w(5), w(4), w(5) + w(3), w(4) + w(2), colour);
            break;
        }
        case kStretchDib:
        case kDibStretchBlt:
        case kDibBitBlt:
        case kSetDibToDev: {
            // Parameter words before the bitmap, and where each value sits among them.
            int sx = 0, sy = 0, sw = 0, sh = 0, dx = 0, dy = 0, dw = 0, dh = 0;
            std::size_t words0 = 0;
            if (f == kStretchDib) {
                words0 = 11;
                if (u(2) != 0)
                    break; // palette-index colours: not drawn
                sh = w(3), sw = w(4), sy = w(5), sx = w(6), dh = w(7), dw = w(8), dy = w(9), dx = w(10);
            } else if (f == kDibStretchBlt) {
                words0 = 10;
                sh = w(2), sw = w(3), sy = w(4), sx = w(5), dh = w(6), dw = w(7), dy = w(8), dx = w(9);
            } else if (f == kDibBitBlt) {
                words0 = 8;
                sy = w(2), sx = w(3), dh = sh = w(4), dw = sw = w(5), dy = w(6), dx = w(7);
            } else {
                words0 = 9;
                if (u(0) != 0)
                    break;
                sy = w(3), sx = w(4), dh = sh = w(5), dw = sw = w(6), dy = w(7), dx = w(8);
            }
            // The high byte of the function code gives the parameter words of the form without a
            // bitmap. For 0x0B41 that is 11, so 14 words in all and 22 parameter bytes: more than
            // the 20 before a bitmap, which is why the length test alone would not catch it.
            if (n <= 2 * words0 || words == (f >> 8) + 3)
                break; // no bitmap: a raster operation on the brush, not drawn
            dib::DibHeader hdr;
            const std::uint8_t* bits = nullptr;
            std::size_t bitsSize = 0;
            if (const int err = dib::ParsePacked(p + 2 * words0, n - 2 * words0, hdr, bits, bitsSize))
                return err;
            if (const int err = canvas.DrawBitmap(hdr, bits, bitsSize, dx, dy, dw, dh, sx, sy, sw, sh))
                return err;
            break;
        }
        default: break; // text, regions, clipping, palettes and the rest are not drawn
        }
    }
    return kKitOk;
}

} // namespace

// Looser than ParseHeader: the placeable key alone is enough, so a file accepted here may still
// fail to read.
bool LooksLikeWmf(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && Le32(data) == kPlaceableKey)
        return true;
    return size >= 18 && (Le16(data) == 1 || Le16(data) == 2) && Le16(data + 2) == 9 &&
           (Le16(data + 4) == 0x0100 || Le16(data + 4) == 0x0300);
}

int ProbeWmf(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    WmfInfo info;
    const int err = ParseHeader(data, size, info);
    if (err == kKitOk)
        CMetafileCanvas::Describe(info.width, info.height, out);
    return err;
}

int ReadWmf(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    WmfInfo info;
    if (const int err = ParseHeader(data, size, info))
        return err;
    // Play runs as the drawing callback, and its KitError is the callback's result.
    return CMetafileCanvas::Render(info.width, info.height,
                                   [&](CMetafileCanvas& canvas) { return Play(data, size, info, canvas); }, out);
}

int WriteWmf(const KitPicture& in, std::vector<std::uint8_t>& out, const WmfWriteOptions&)
{
    out.clear();
    if (const int err = CheckWritable(in, 24))
        return err;
    if (in.width > 32767 || in.height > 32767)
        return kKitErrArgument; // coordinates are 16-bit
    const std::uint64_t rows = dib::StoredRowBytes(static_cast<std::uint64_t>(in.width), 24) * in.height;
    // Record head (6 bytes), eleven parameter words (22), bitmap header (40) and the rows. Sizes
    // in the file are in words: a 2 x 2 picture has rows padded to 8 bytes, so 6 + 22 + 40 + 16 =
    // 84 bytes or 42 words.
    const std::uint64_t recordBytes = 6 + 22 + 40 + rows;
    if (recordBytes / 2 + 64 > 0xFFFFFFFFu)
        return kKitErrArgument;
    const std::uint32_t recordWords = static_cast<std::uint32_t>(recordBytes / 2);
    const std::uint32_t w = static_cast<std::uint32_t>(in.width), h = static_cast<std::uint32_t>(in.height);
    out.reserve(static_cast<std::size_t>(kPlaceableSize + 18 + 10 + 10 + recordBytes + 6));

    // Placeable header: bounds in units of 1/96 inch, so one unit is one pixel.
    PutLe32(out, kPlaceableKey);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, w);
    PutLe16(out, h);
    PutLe16(out, kScreenDpi);
    PutLe32(out, 0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten words before it. They are read back from the start of
    // `out`, so nothing may be written ahead of the placeable header.
    for (std::size_t i = 0; i < 10; ++i)
        sum ^= Le16(out.data() + 2 * i);
    PutLe16(out, sum);

    // Standard header, two window records, bitmap record and end record; the placeable header is
    // not counted. The 2 x 2 picture gives 9 + 5 + 5 + 42 + 3 = 64.
    const std::uint32_t totalWords = 9 + 5 + 5 + recordWords + 3;
    PutLe16(out, 1);
    PutLe16(out, 9);
    PutLe16(out, 0x0300);
    PutLe32(out, totalWords);
    PutLe16(out, 0);
    // The size of the largest record, which here is the bitmap. The zero object count before it
    // fits a file that creates no pens or brushes.
    PutLe32(out, recordWords);
    PutLe16(out, 0);

    PutLe32(out, 5);
    PutLe16(out, kSetWindowOrg);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe32(out, 5);
    PutLe16(out, kSetWindowExt);
    PutLe16(out, h);
    PutLe16(out, w);

    PutLe32(out, recordWords);
    PutLe16(out, kStretchDib);
    PutLe32(out, kSrcCopy);
    PutLe16(out, 0); // colours are RGB values
    // Source height, width, y and x, then the same for the destination: the order in which Play
    // reads words 3 to 10. Equal sizes mean no scaling.
    for (std::uint32_t v : {h, w, 0u, 0u, h, w, 0u, 0u})
        PutLe16(out, v);
    dib::AppendInfoHeader(out, in.width, in.height, 24, 0, static_cast<std::uint32_t>(rows));
    dib::AppendRows24(in, out);

    PutLe32(out, 3);
    PutLe16(out, kEof);
    return kKitOk;
}

} // namespace kit
