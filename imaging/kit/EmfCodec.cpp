/*
 * Reads enhanced metafiles by playing their records onto a canvas, and writes a picture as a
 * metafile holding one bitmap. Reading goes in two stages: the header gives the picture's size,
 * its origin on the device and the offset of the first record, then a loop walks the records,
 * changing the canvas's current state or drawing with it. Probing stops after the first stage.
 * Created pens and brushes live in a table indexed by handle, and selecting one copies it into the
 * current state. Writing lays down exactly three records, with sizes worked out beforehand because
 * the header has to state them.
 */
#include "imaging/kit/EmfCodec.h"

#include "imaging/kit/CodecSupport.h"
#include "imaging/kit/DibFormat.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MetafileCanvas.h"

#include <cmath>
#include <cstring>

namespace kit {

using namespace kit::codec;
using Point = CMetafileCanvas::Point;

namespace {

constexpr std::uint32_t kSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kHeaderBytes = 108;
// Reference device of the files we write: 96 pixels an inch.
constexpr std::uint32_t kRefPixels = 9600;
// 2540 mm are 100 inches, so 9600 pixels across them make 96 an inch with whole numbers in both
// fields.
constexpr std::uint32_t kRefMillimetres = 2540;
// Bounds the handle table, so that a single create record with a huge index cannot make it grow
// without limit.
constexpr std::size_t kMaxObjects = 65536;

// Record types that Play acts on or WriteEmf emits. Play tells 16-bit point lists from 32-bit ones
// by comparing these values, so the numbers matter beyond matching the format.
enum Record : std::uint32_t {
    kHeader = 1,
    kPolygon = 3,
    kPolyline = 4,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExt = 9,
    kSetWindowOrg = 10,
    kSetViewportExt = 11,
    kSetViewportOrg = 12,
    kEof = 14,
    kSetPolyFillMode = 19,
    kMoveTo = 27,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrush = 39,
    kDeleteObject = 40,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kLineTo = 54,
    kBitBlt = 76,
    kStretchBlt = 77,
    kSetDiBitsToDevice = 80,
    kStretchDiBits = 81,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kExtCreatePen = 95,
};

// What ParseHeader passes on to Play and the canvas. The origin may be fractional, as it is scaled
// from the frame.
struct EmfInfo {
    int width = 0;
    int height = 0;
    double originX = 0.0; // device pixel at the picture's top left
    double originY = 0.0;
    std::size_t firstRecord = 0;
};

// Fills info only as far as the checks succeed; width, height and firstRecord are set together at
// the very end, so use them only after kKitOk.
int ParseHeader(const std::uint8_t* data, std::size_t size, EmfInfo& info)
{
    // The signature ends at byte 44. Shorter data cannot be identified and counts as cut off; from
    // 44 to 87 bytes the signature decides between a cut-off metafile and another format.
    if (size < 88)
        return size < 44 ? kKitErrRead : (LooksLikeEmf(data, size) ? kKitErrRead : kKitErrFormat);
    if (!LooksLikeEmf(data, size))
        return kKitErrFormat;
    const std::uint32_t headerSize = Le32(data + 4);
    if (headerSize < 88 || headerSize > size || headerSize % 4)
        return kKitErrFormat;
    const double bl = SLe32(data + 8), bt = SLe32(data + 12), br = SLe32(data + 16), bb = SLe32(data + 20);
    const double fl = SLe32(data + 24), ft = SLe32(data + 28), fr = SLe32(data + 32), fb = SLe32(data + 36);
    double devX = SLe32(data + 72), devY = SLe32(data + 76);
    double mmX = SLe32(data + 80) * 1000.0, mmY = SLe32(data + 84) * 1000.0; // micrometres
    // The device size in micrometres exists only in headers of 108 bytes or more. It is finer than
    // whole millimetres, so it is preferred when both values are positive.
    if (headerSize >= 108 && SLe32(data + 100) > 0 && SLe32(data + 104) > 0) {
        mmX = SLe32(data + 100);
        mmY = SLe32(data + 104);
    }
    double w = 0, h = 0;
    // The frame is the first choice for the size. With a device of 1920 pixels over 508 mm, a
    // frame 2540 units wide (25.4 mm) gives 2540 * 1920 / 508000 * 10 = 96 pixels.
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0 && fr > fl && fb > ft) {
        // The frame is in hundredths of a millimetre: ten micrometres.
        const double sx = devX / mmX * 10.0, sy = devY / mmY * 10.0;
        w = std::round((fr - fl) * sx);
        h = std::round((fb - ft) * sy);
        info.originX = fl * sx;
        info.originY = ft * sy;
    } else {
        // Bounds include their last pixel: left 0 and right 99 make a width of 100.
        w = br - bl + 1;
        h = bb - bt + 1;
        info.originX = bl;
        info.originY = bt;
    }
    // The upper limit keeps the casts to 64-bit integers below defined; the canvas's own size
    // limit is applied after it.
    if (!(w >= 0 && h >= 0 && w < 1e12 && h < 1e12))
        return kKitErrTooLarge;
    if (const int err = CMetafileCanvas::CheckSize(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h)))
        return err;
    info.width = static_cast<int>(w);
    info.height = static_cast<int>(h);
    info.firstRecord = headerSize;
    return kKitOk;
}

// One slot of the handle table. A slot of kind kNone is free, and selecting it changes nothing.
struct Object {
    enum Kind { kNone, kPen, kBrush, kOther } kind = kNone;
    CMetafileCanvas::Pen pen;
    CMetafileCanvas::Brush brush;
};

// Stock objects: white, light grey, grey, dark grey, black and null brushes, then white, black
// and null pens.
bool StockObject(std::uint32_t index, CMetafileCanvas::State& st)
{
    static const std::uint8_t greys[5] = {255, 192, 128, 64, 0};
    // Brushes come first, 0 (white) to 4 (black), then the null brush. Hiding a brush or pen
    // leaves its colour in place, while indexes 6 and 7 replace the whole pen, so an earlier width
    // does not carry over.
    if (index <= 4) {
        st.brush.visible = true;
        std::memset(st.brush.rgb, greys[index], 3);
    } else if (index == 5) {
        st.brush.visible = false;
    } else if (index == 6 || index == 7) {
        st.pen = CMetafileCanvas::Pen{};
        std::memset(st.pen.rgb, index == 6 ? 255 : 0, 3);
    } else if (index == 8) {
        st.pen.visible = false;
    } else {
        return false;
    }
    return true;
}

// Stricter than its name: values beyond 1e9 in size are refused as well as infinities and NaN.
bool Finite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]) || std::fabs(v[i]) > 1e9)
            return false;
    return true;
}

// Draws the bitmap of a record: header at offBmi (cbBmi bytes), pixels at offBits (cbBits bytes),
// both counted from the record's start.
int DrawBitmap(CMetafileCanvas& canvas, const std::uint8_t* rec, std::size_t n, std::size_t fields, double dx,
               double dy, double dw, double dh, double sx, double sy, double sw, double sh)
{
    // Four consecutive 32-bit fields start at `fields`. They are widened to 64 bits so that offset
    // plus size cannot wrap: 0xFFFFFFFF + 2 would come out as 1 in 32 bits and pass the test
    // below.
    const std::uint64_t offBmi = Le32(rec + fields), cbBmi = Le32(rec + fields + 4);
    const std::uint64_t offBits = Le32(rec + fields + 8), cbBits = Le32(rec + fields + 12);
    if (cbBmi == 0)
        return kKitOk; // no bitmap: a raster operation on the brush, not drawn
    if (offBmi + cbBmi > n || offBits + cbBits > n)
        return kKitErrFormat;
    dib::DibHeader hdr;
    if (const int err = dib::ParseHeader(rec + offBmi, static_cast<std::size_t>(cbBmi), hdr))
        return err;
    return canvas.DrawBitmap(hdr, rec + offBits, static_cast<std::size_t>(cbBits), dx, dy, dw, dh, sx, sy, sw, sh);
}

// Walks the records from the first one after the header. Data that ends without an end record
// still counts as success; a broken record size or a failed bitmap stops the playing with an
// error.
int Play(const std::uint8_t* data, std::size_t size, const EmfInfo& info, CMetafileCanvas& canvas)
{
    canvas.SetDeviceOrigin(info.originX, info.originY);
    std::vector<Object> objects;
    std::size_t pos = info.firstRecord;
    while (pos + 8 <= size) {
        // Playing a large file takes a while: the thread's cancel check may end it between records.
        if (CancelRequested())
            return kKitErrCancelled;
        const std::uint32_t type = Le32(data + pos);
        const std::uint64_t bytes = Le32(data + pos + 4);
        // A size under 8 could stop the loop from advancing. The last test subtracts rather than
        // adds, which cannot wrap because pos never exceeds size.
        if (bytes < 8 || bytes % 4 || bytes > size - pos)
            return kKitErrRead;
        const std::uint8_t* r = data + pos;
        const std::size_t n = static_cast<std::size_t>(bytes);
        // Advanced before the record is handled, so a break out of the switch below simply moves
        // on to the next record.
        pos += n;
        if (type == kEof)
            break;
        // Fields beyond the record's end read as 0, so a short record never reaches into the next
        // one. Doubles hold each 32-bit value exactly.
        auto i32 = [&](std::size_t at) -> double { return at + 4 <= n ? SLe32(r + at) : 0; };
        auto u32 = [&](std::size_t at) -> std::uint32_t { return at + 4 <= n ? Le32(r + at) : 0u; };
        auto i16 = [&](std::size_t at) -> double { return at + 2 <= n ? SLe16(r + at) : 0; };
        CMetafileCanvas::State& st = canvas.Current();
        CMetafileCanvas::Mapping& m = st.map;

        // Point lists: bounds, then counts, then points of 8 bytes (32-bit) or 4 (16-bit).
        auto points = [&](std::size_t at, std::size_t count, bool small, std::vector<Point>& out) {
            const std::size_t each = small ? 4 : 8;
            // Dividing the room left avoids overflow in count * each. With n = 60 and at = 28, at
            // most (60 - 28) / 8 = 4 large points fit. The first test keeps n - at from wrapping.
            if (at > n || count > (n - at) / each)
                return false;
            out.resize(count);
            for (std::size_t i = 0; i < count; ++i, at += each)
                out[i] = small ? Point{i16(at), i16(at + 2)} : Point{i32(at), i32(at + 4)};
            return true;
        };

        switch (type) {
        case kSetWindowExt:
            // An extent of zero gives no usable scale, so the record is dropped whole and the
            // former pair stays.
            if (i32(8) != 0 && i32(12) != 0) {
                m.windowExtX = i32(8);
                m.windowExtY = i32(12);
            }
            break;
        case kSetWindowOrg: m.windowOrgX = i32(8), m.windowOrgY = i32(12); break;
        case kSetViewportExt:
            if (i32(8) != 0 && i32(12) != 0) {
                m.viewportExtX = i32(8);
                m.viewportExtY = i32(12);
            }
            break;
        case kSetViewportOrg: m.viewportOrgX = i32(8), m.viewportOrgY = i32(12); break;
        case kSetPolyFillMode: st.winding = u32(8) == 2; break;
        case kSaveDc: canvas.Save(); break;
        case kRestoreDc: canvas.Restore(static_cast<int>(i32(8))); break;
        case kSetWorldTransform:
        case kModifyWorldTransform: {
            // Six floats from byte 8 end at byte 32.
            if (n < 32)
                break;
            double x[6];
            for (int k = 0; k < 6; ++k) {
                float f;
                std::memcpy(&f, r + 8 + 4 * k, 4);
                x[k] = f;
            }
            if (!Finite(x, 6))
                break;
            // Setting the transform is treated as mode 4, replacing it. A modify record too short
            // to hold its mode reads 0, which changes nothing.
            const std::uint32_t mode = type == kSetWorldTransform ? 4 : u32(32);
            const double c[6] = {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
            double out[6] = {1, 0, 0, 1, 0, 0};
            // Row-vector matrices: a * b applies a first.
            auto mul = [](const double* a, const double* b, double* o) {
                o[0] = a[0] * b[0] + a[1] * b[2];
                o[1] = a[0] * b[1] + a[1] * b[3];
                o[2] = a[2] * b[0] + a[3] * b[2];
                o[3] = a[2] * b[1] + a[3] * b[3];
                o[4] = a[4] * b[0] + a[5] * b[2] + b[4];
                o[5] = a[4] * b[1] + a[5] * b[3] + b[5];
            };
            // Mode 2 applies the new matrix before the current one, mode 3 after it. With a
            // current shift of 10 and a new scale of 2, x = 5 becomes 5 * 2 + 10 = 20 in mode 2
            // and (5 + 10) * 2 = 30 in mode 3. Mode 1 keeps the identity that out starts with.
            if (mode == 2)
                mul(x, c, out);
            else if (mode == 3)
                mul(c, x, out);
            else if (mode == 4)
                std::memcpy(out, x, sizeof out);
            else if (mode != 1)
                break;
            m.m11 = out[0], m.m12 = out[1], m.m21 = out[2], m.m22 = out[3], m.dx = out[4], m.dy = out[5];
            break;
        }
        case kCreatePen:
        case kExtCreatePen:
        case kCreateBrush: {
            const std::uint32_t index = u32(8);
            // Handle 0 is reserved for the metafile itself, so it can't name a created object.
            if (index == 0 || index >= kMaxObjects)
                break;
            if (objects.size() <= index)
                objects.resize(index + 1);
            Object& o = objects[index];
            // Clears whatever the slot held, as metafiles reuse handle numbers.
            o = Object{};
            if (type == kCreateBrush) {
                o.kind = Object::kBrush;
                // Style 1 is the null brush. Other styles keep just their colour and so count as
                // solid.
                o.brush.visible = u32(12) != 1;
                if (n >= 20)
                    std::memcpy(o.brush.rgb, r + 16, 3);
            } else if (type == kCreatePen) {
                o.kind = Object::kPen;
                // The low four bits hold the line style, and 5 is the null pen; the higher bits
                // carry end caps, joins and pen type.
                o.pen.visible = (u32(12) & 15) != 5;
                o.pen.width = std::fabs(i32(16));
                if (n >= 28)
                    std::memcpy(o.pen.rgb, r + 24, 3);
            } else {
                o.kind = Object::kPen;
                // This pen carries a brush style too, and a null brush (1) hides it just as the
                // null line style does.
                o.pen.visible = (u32(28) & 15) != 5 && u32(36) != 1;
                o.pen.width = u32(32) & 0x7FFFFFFF;
                if (n >= 44)
                    std::memcpy(o.pen.rgb, r + 40, 3);
            }
            break;
        }
        case kSelectObject: {
            const std::uint32_t index = u32(8);
            // The top bit marks a stock object, the rest being its index. Pens and brushes from
            // the table are copied, so deleting the object later does not affect the one in use.
            if (index & 0x80000000u)
                StockObject(index & 0x7FFFFFFFu, st);
            else if (index < objects.size() && objects[index].kind == Object::kPen)
                st.pen = objects[index].pen;
            else if (index < objects.size() && objects[index].kind == Object::kBrush)
                st.brush = objects[index].brush;
            break;
        }
        case kDeleteObject:
            // The slot is only marked free; the table never shrinks, so other handles keep their
            // places.
            if (u32(8) < objects.size())
                objects[u32(8)].kind = Object::kNone;
            break;
        case kMoveTo: st.position = {i32(8), i32(12)}; break;
        case kLineTo: canvas.LineTo({i32(8), i32(12)}); break;
        case kRectangle:
        // Rounded corners are ignored: the box is drawn with square ones.
        case kRoundRect: canvas.Rectangle(i32(8), i32(12), i32(16), i32(20)); break;
        case kEllipse: canvas.Ellipse(i32(8), i32(12), i32(16), i32(20)); break;
        case kPolygon:
        case kPolyline:
        case kPolylineTo:
        case kPolygon16:
        case kPolyline16:
        case kPolylineTo16: {
            // Holds because the 16-bit types here are 86, 87 and 89, and the 32-bit ones 3, 4 and
            // 6.
            const bool small = type >= kPolygon16;
            std::vector<Point> pts;
            if (!points(28, u32(24), small, pts))
                return kKitErrFormat;
            if (type == kPolygon || type == kPolygon16) {
                canvas.Polygons({pts});
            } else if (type == kPolylineTo || type == kPolylineTo16) {
                // The line starts at the current position and leaves it at its last point. With
                // the start inserted, back() is valid even for a record of no points. A plain
                // polyline does not touch the position.
                pts.insert(pts.begin(), st.position);
                canvas.Polyline(pts);
                st.position = pts.back();
            } else {
                canvas.Polyline(pts);
            }
            break;
        }
        case kPolyPolygon:
        case kPolyPolyline:
        case kPolyPolygon16:
        case kPolyPolyline16: {
            const bool small = type >= kPolyPolyline16;
            const std::uint64_t rings = u32(24), total = u32(28);
            // Each ring has a 4-byte count after the 32 fixed bytes, so a 48-byte record has room
            // for 4. The min keeps the subtraction from wrapping on shorter records, which get
            // room for none.
            if (rings > (n - std::min<std::size_t>(n, 32)) / 4)
                return kKitErrFormat;
            std::vector<Point> pts;
            // The points follow the counts: with 3 rings they start at byte 32 + 12 = 44.
            if (!points(32 + static_cast<std::size_t>(rings) * 4, static_cast<std::size_t>(total), small, pts))
                return kKitErrFormat;
            std::vector<std::vector<Point>> all;
            std::size_t at = 0;
            for (std::size_t k = 0; k < rings; ++k) {
                const std::size_t count = u32(32 + 4 * k);
                // Compared with the points still unused, so the counts can't add up to more than
                // were read. Points left over are ignored.
                if (count > pts.size() - at)
                    return kKitErrFormat;
                all.emplace_back(pts.begin() + static_cast<std::ptrdiff_t>(at),
                                 pts.begin() + static_cast<std::ptrdiff_t>(at + count));
                at += count;
            }
            // Polygon rings go in one call because they fill as one figure; polylines are
            // independent of each other.
            if (type == kPolyPolygon || type == kPolyPolygon16)
                canvas.Polygons(all);
            else
                for (const auto& line : all)
                    canvas.Polyline(line);
            break;
        }
        case kStretchDiBits:
            // Only colour tables with RGB entries (usage 0) are drawn. The target size stands at
            // 72 and 76, behind the fields for the bitmap's place.
            if (n >= 80 && u32(64) == 0)
                if (const int err = DrawBitmap(canvas, r, n, 48, i32(24), i32(28), i32(72), i32(76), i32(32), i32(36),
                                               i32(40), i32(44)))
                    return err;
            break;
        case kSetDiBitsToDevice:
            // This record has no target size of its own, so the source size at 40 and 44 serves
            // for both.
            if (n >= 76 && u32(64) == 0)
                if (const int err = DrawBitmap(canvas, r, n, 48, i32(24), i32(28), i32(40), i32(44), i32(32), i32(36),
                                               i32(40), i32(44)))
                    return err;
            break;
        case kBitBlt:
        case kStretchBlt:
            if (n >= 100 && u32(80) == 0) {
                // Only the stretching record carries a source size, at 100 and 104; otherwise the
                // source is as large as the target.
                const double sw = type == kStretchBlt && n >= 108 ? i32(100) : i32(32);
                const double sh = type == kStretchBlt && n >= 108 ? i32(104) : i32(36);
                if (const int err = DrawBitmap(canvas, r, n, 84, i32(24), i32(28), i32(32), i32(36), i32(44), i32(48),
                                               sw, sh))
                    return err;
            }
            break;
        default: break; // text, paths, regions, clipping and the rest are not drawn
        }
    }
    return kKitOk;
}

} // namespace

bool LooksLikeEmf(const std::uint8_t* data, std::size_t size)
{
    // Needs 44 bytes because the signature is the four bytes at 40. The first record must also be
    // the header type.
    return size >= 44 && Le32(data) == kHeader && Le32(data + 40) == kSignature;
}

int ProbeEmf(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    // Cleared first, so a failed probe leaves an empty picture rather than old contents.
    out = KitPicture{};
    EmfInfo info;
    const int err = ParseHeader(data, size, info);
    if (err == kKitOk)
        CMetafileCanvas::Describe(info.width, info.height, out);
    return err;
}

int ReadEmf(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    EmfInfo info;
    if (const int err = ParseHeader(data, size, info))
        return err;
    // The lambda refers to data and info on this call's stack, so it may only run while Render is
    // active. It hands Play's error code back to Render.
    return CMetafileCanvas::Render(info.width, info.height,
                                   [&](CMetafileCanvas& canvas) { return Play(data, size, info, canvas); }, out);
}

// Writes the header, one bitmap record and the end record. The options are not consulted.
int WriteEmf(const KitPicture& in, std::vector<std::uint8_t>& out, const EmfWriteOptions&)
{
    out.clear();
    if (const int err = CheckWritable(in, 24))
        return err;
    const std::uint64_t rows = dib::StoredRowBytes(static_cast<std::uint64_t>(in.width), 24) * in.height;
    const std::uint64_t recordBytes = 80 + 40 + rows;
    // For 10 x 2 pixels a stored row is 30 bytes padded to 32, so rows is 64, the bitmap record
    // 184 and the total 108 + 184 + 20 = 312. The file and record sizes are 32-bit fields, hence
    // the limit below.
    const std::uint64_t total = kHeaderBytes + recordBytes + 20;
    if (total > 0xFFFFFFFFu)
        return kKitErrArgument;
    const std::uint32_t w = static_cast<std::uint32_t>(in.width), h = static_cast<std::uint32_t>(in.height);
    // Frame in hundredths of a millimetre at 96 pixels an inch, last unit included.
    auto frame = [](std::uint32_t px) { return static_cast<std::uint32_t>(std::llround(px * 2540.0 / 96.0)) - 1; };
    out.reserve(static_cast<std::size_t>(total));

    PutLe32(out, kHeader);
    PutLe32(out, kHeaderBytes);
    // Bounds, then frame. For 100 pixels the frame ends at 2646 - 1 = 2645, which ParseHeader
    // turns into 2645 * 9600 / 2540000 * 10 = 99.97 and rounds back to 100.
    for (std::uint32_t v : {0u, 0u, w - 1, h - 1, 0u, 0u, frame(w), frame(h)})
        PutLe32(out, v);
    PutLe32(out, kSignature);
    PutLe32(out, 0x10000);
    PutLe32(out, static_cast<std::uint32_t>(total));
    PutLe32(out, 3);  // records
    PutLe16(out, 1);  // handles (the reserved one)
    PutLe16(out, 0);
    PutLe32(out, 0);  // description
    PutLe32(out, 0);
    PutLe32(out, 0);  // palette entries
    PutLe32(out, kRefPixels);
    PutLe32(out, kRefPixels);
    PutLe32(out, kRefMillimetres);
    PutLe32(out, kRefMillimetres);
    PutLe32(out, 0);  // pixel format
    PutLe32(out, 0);
    PutLe32(out, 0);  // not OpenGL
    // Device size in micrometres, the pair ParseHeader prefers. These fields bring the header to
    // its 108 bytes.
    PutLe32(out, kRefMillimetres * 1000);
    PutLe32(out, kRefMillimetres * 1000);

    PutLe32(out, kStretchDiBits);
    PutLe32(out, static_cast<std::uint32_t>(recordBytes));
    for (std::uint32_t v : {0u, 0u, w - 1, h - 1}) // bounds
        PutLe32(out, v);
    for (std::uint32_t v : {0u, 0u, 0u, 0u, w, h}) // destination and source positions, source size
        PutLe32(out, v);
    // Offsets count from the record's start: 80 fixed bytes, the 40-byte bitmap header, then the
    // pixels at 120. No colour table lies between them at 24 bits.
    PutLe32(out, 80);                                    // header offset
    PutLe32(out, 40);                                    // header size
    PutLe32(out, 120);                                   // pixels offset
    PutLe32(out, static_cast<std::uint32_t>(rows));      // pixels size
    PutLe32(out, 0);                                     // RGB colours
    PutLe32(out, kSrcCopy);
    PutLe32(out, w);
    PutLe32(out, h);
    // These two calls must append exactly 40 and rows bytes, or the sizes already written would no
    // longer match.
    dib::AppendInfoHeader(out, in.width, in.height, 24, 0, static_cast<std::uint32_t>(rows));
    dib::AppendRows24(in, out);

    // The end record: no palette entries, their nominal offset 16, and the record's size of 20
    // repeated as the last field.
    PutLe32(out, kEof);
    PutLe32(out, 20);
    PutLe32(out, 0);
    PutLe32(out, 16);
    PutLe32(out, 20);
    return kKitOk;
}

} // namespace kit
