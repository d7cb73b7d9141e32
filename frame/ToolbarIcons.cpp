/*
 * Paints a small picture for each command id and turns the pictures into icons. DrawStrip gives
 * each non-zero id a cell, lets Glyph fill it and converts the whole to an indexed image;
 * LoadRemappedToolbarBitmap recolours such a strip through its colour table alone; IconAt cuts one
 * cell out and clears the background. Recolouring may be left out, but it has to come before
 * IconAt, whose result no longer has a table. Both must be given the same transparent colour. The
 * drawing helpers share the painter's state: a pen stays as last set, while a helper that sets a
 * brush takes it off again.
 */
#include "frame/ToolbarIcons.h"
#include "platform/base/CommandIds.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>

namespace toolbar_icons {

namespace {

// The 16 standard colours, the only ones the glyphs use.
const QColor kBlack(0, 0, 0), kMaroon(128, 0, 0), kGreen(0, 128, 0), kOlive(128, 128, 0), kNavy(0, 0, 128),
    kPurple(128, 0, 128), kTeal(0, 128, 128), kSilver(192, 192, 192), kGrey(128, 128, 128), kRed(255, 0, 0),
    kLime(0, 255, 0), kYellow(255, 255, 0), kBlue(0, 0, 255), kAqua(0, 255, 255), kWhite(255, 255, 255);

// The order fixes the pixel indices: black is 0 and the transparent colour, the sixteenth entry,
// is 15.
QVector<QRgb> StandardTable()
{
    return {kBlack.rgb(), kMaroon.rgb(), kGreen.rgb(), kOlive.rgb(), kNavy.rgb(), kPurple.rgb(), kTeal.rgb(),
            kSilver.rgb(), kGrey.rgb(), kRed.rgb(), kLime.rgb(), kYellow.rgb(), kBlue.rgb(), kAqua.rgb(),
            kWhite.rgb(), kTransparent};
}

// The program's colours for the ten standard colours the tool bars use.
const std::map<QRgb, QRgb>& Remap()
{
    // Built on the first call. Black, purple, teal, aqua, white and the transparent colour have no
    // entry here and so keep their values.
    static const std::map<QRgb, QRgb> m = {
        {qRgb(0, 128, 0), qRgb(0, 151, 94)},      {qRgb(255, 0, 0), qRgb(172, 83, 164)},
        {qRgb(128, 0, 0), qRgb(123, 1, 126)},     {qRgb(0, 0, 255), qRgb(58, 123, 252)},
        {qRgb(0, 0, 128), qRgb(1, 81, 205)},      {qRgb(128, 128, 128), qRgb(100, 100, 100)},
        {qRgb(128, 128, 0), qRgb(8, 167, 228)},   {qRgb(192, 192, 192), qRgb(205, 198, 187)},
        {qRgb(255, 255, 0), qRgb(33, 218, 255)},  {qRgb(0, 255, 0), qRgb(56, 218, 255)},
    };
    return m;
}

// --- Drawing helpers on a 16 x 16 cell, no antialiasing.

void Box(QPainter& p, int x, int y, int w, int h, const QColor& fill, const QColor& line)
{
    p.fillRect(x, y, w, h, fill);
    p.setPen(line);
    // An outline drawn with a one-pixel pen covers one pixel more than its size, hence the - 1: a
    // box at 1 with width 14 fills columns 1 to 14 and has its right edge on column 14. The
    // rectangle is also filled with the current brush, so a brush left set would paint over the
    // fill.
    p.drawRect(x, y, w - 1, h - 1);
}

// The square cap carries the line half the pen's width past both end points, so a line of width 2
// reaches further than its coordinates say.
void Line(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c, int width = 1)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(x1, y1, x2, y2);
}

void Poly(QPainter& p, std::initializer_list<QPoint> pts, const QColor& fill, const QColor& line)
{
    p.setBrush(fill);
    p.setPen(line);
    p.drawPolygon(QPolygon(QVector<QPoint>(pts)));
    // Without this, the rectangles, ellipses and paths drawn next would be filled with this
    // polygon's colour.
    p.setBrush(Qt::NoBrush);
}

// A sheet with its top right corner folded by three pixels. For 3, 1, 11, 14 the outline runs over
// columns 3 to 13 and rows 1 to 14, the cut goes from (10, 1) to (13, 4), and the two lines
// meeting at (10, 4) draw the fold.
void Page(QPainter& p, int x, int y, int w, int h)
{
    Poly(p, {{x, y}, {x + w - 4, y}, {x + w - 1, y + 3}, {x + w - 1, y + h - 1}, {x, y + h - 1}}, kWhite, kBlack);
    Line(p, x + w - 4, y, x + w - 4, y + 3, kBlack);
    Line(p, x + w - 4, y + 3, x + w - 1, y + 3, kBlack);
}

void Picture(QPainter& p, int x, int y, int w, int h)
{
    Box(p, x, y, w, h, kBlue, kBlack);
    // The hills scale with the picture but keep off its black frame: for 1, 2, 14, 12 the points
    // are (2, 12), (5, 8), (8, 10), (12, 6) and (13, 12), inside a frame on columns 1 and 14 and
    // rows 2 and 13.
    Poly(p, {{x + 1, y + h - 2}, {x + w / 3, y + h / 2}, {x + w / 2, y + h - 4}, {x + w - 3, y + h / 3}, {x + w - 2, y + h - 2}},
         kGreen, kGreen);
    p.fillRect(x + 2, y + 2, 2, 2, kYellow);
}

// Seven pixels from shaft to tip, with the tip level with the shaft's middle row. At (8, 8) the
// tip lands on (15, 11), the last column of the cell, so an arrow placed further right would lose
// its point.
void RightArrow(QPainter& p, int x, int y, const QColor& c)
{
    p.fillRect(x, y + 2, 4, 3, c);
    Poly(p, {{x + 4, y}, {x + 7, y + 3}, {x + 4, y + 6}}, c, c);
}

// Callers draw the sign inside the lens afterwards, because the white fill would cover it.
void Magnifier(QPainter& p)
{
    p.setBrush(kWhite);
    p.setPen(QPen(kBlack, 1));
    p.drawEllipse(1, 1, 10, 10);
    p.setBrush(Qt::NoBrush);
    Line(p, 10, 10, 14, 14, kMaroon, 2);
}

// Two overlapping squares, the upper left one on top if frontOnTop is set, else the lower right
// one. An arrowDir of 1 adds an arrow pointing up, -1 one pointing down, and 0 none.
void Stack(QPainter& p, bool frontOnTop, int arrowDir)
{
    const QColor& back = frontOnTop ? kSilver : kBlue;
    const QColor& front = frontOnTop ? kBlue : kSilver;
    // The square drawn second covers the shared pixels, columns and rows 6 to 9, so the order of
    // the calls shows which one is on top. That one is blue in both cases.
    if (frontOnTop) {
        Box(p, 6, 6, 9, 9, back, kGrey);
        Box(p, 1, 1, 9, 9, front, kNavy);
    } else {
        Box(p, 1, 1, 9, 9, front, kGrey);
        Box(p, 6, 6, 9, 9, back, kNavy);
    }
    if (arrowDir != 0) {
        // The tip lies three pixels from the base, against the sign of arrowDir as y grows
        // downwards: 1 gives a base on row 3 and a tip on row 0, -1 a base on row 12 and a tip on
        // row 15.
        const int y = arrowDir < 0 ? 12 : 3;
        Poly(p, {{2, y}, {5, y - 3 * arrowDir}, {8, y}}, kRed, kRed);
    }
}

// Draws in cell coordinates 0 to 15; the caller has already moved the origin to the cell and
// clipped to it. Case order matters only inside a glyph, where later shapes cover earlier ones.
void Glyph(QPainter& p, unsigned id)
{
    switch (id) {
    case ID_FILE_NEW: Page(p, 3, 1, 11, 14); break;                               // new
    case ID_FILE_OPEN:                                                            // open
        Poly(p, {{1, 4}, {5, 4}, {6, 5}, {13, 5}, {13, 13}, {1, 13}}, kOlive, kBlack);
        Poly(p, {{3, 8}, {15, 8}, {13, 13}, {1, 13}}, kYellow, kBlack);
        break;
    case ID_FILE_SAVE:                                                            // save
        Box(p, 1, 1, 14, 14, kNavy, kBlack);
        p.fillRect(4, 2, 8, 5, kWhite);
        p.fillRect(5, 10, 6, 4, kSilver);
        p.fillRect(9, 11, 1, 2, kNavy);
        break;
    case ID_EXPORT_DRAFT: Page(p, 1, 1, 9, 13); RightArrow(p, 8, 8, kGreen); break; // export draft
    case ID_EXPORT_FULL_RESOLUTION:                                               // export full resolution
        Page(p, 1, 1, 9, 13);
        RightArrow(p, 8, 8, kRed);
        p.fillRect(3, 4, 4, 4, kBlue);
        break;
    case ID_ANAGLYPH_3D:                                                          // 3D export
        Box(p, 1, 5, 6, 5, kRed, kBlack);
        Box(p, 9, 5, 6, 5, kAqua, kBlack);
        Line(p, 7, 6, 8, 6, kBlack);
        break;
    case ID_ADD_BACKDROP: Picture(p, 1, 2, 14, 12); break;                        // backdrop
    case ID_ADD_SOURCE:                                                           // add source
        Picture(p, 1, 1, 11, 10);
        p.fillRect(11, 9, 2, 6, kGreen);
        p.fillRect(9, 11, 6, 2, kGreen);
        break;
    case ID_EDIT_COPY: Page(p, 1, 1, 9, 11); Page(p, 6, 4, 9, 11); break;         // copy
    case ID_EDIT_PASTE:                                                           // paste
        Box(p, 1, 2, 10, 13, kOlive, kBlack);
        p.fillRect(4, 1, 4, 3, kGrey);
        Page(p, 6, 6, 9, 9);
        break;
    case ID_CREATE_CLONE:                                                         // clone
        Box(p, 1, 1, 9, 9, kGrey, kBlack);
        Box(p, 6, 6, 9, 9, kBlue, kBlack);
        break;
    case ID_EDIT_UNDO:                                                            // undo
    case ID_EDIT_REDO: {                                                          // redo
        const bool undo = id == ID_EDIT_UNDO;
        p.setPen(QPen(kNavy, 2));
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. Both
        // commands trace the same upper half, undo from right to left and redo from left to right;
        // the arrow head at column 3 or 12 tells them apart.
        p.drawArc(3, 4, 10, 9, undo ? 0 : 180 * 16, undo ? 180 * 16 : -180 * 16);
        const int x = undo ? 3 : 12;
        Poly(p, {{x - 3, 8}, {x + 3, 8}, {x, 12}}, kNavy, kNavy);
        break;
    }
    case ID_ZOOM_IN: Magnifier(p); Line(p, 4, 6, 8, 6, kBlack); Line(p, 6, 4, 6, 8, kBlack); break;
    case ID_ZOOM_OUT: Magnifier(p); Line(p, 4, 6, 8, 6, kBlack); break;
    case ID_ZOOM_ACTUAL: Magnifier(p); Line(p, 6, 3, 6, 9, kBlack); Line(p, 5, 4, 6, 3, kBlack); break;
    case ID_ZOOM_FIT:                                                             // zoom fit
        Magnifier(p);
        p.setPen(kBlue);
        p.drawRect(4, 4, 4, 4);
        break;
    case ID_RENDER_FULL_RESOLUTION:                                               // render full resolution
        Box(p, 1, 2, 14, 12, kBlack, kBlack);
        Poly(p, {{5, 4}, {11, 8}, {5, 12}}, kLime, kLime);
        break;
    // The two triangles mirror each other: matching columns add up to 15, as 6 and 9 or 1 and 14
    // do. The vertical flip does the same with rows.
    case ID_FLIP_HORIZONTAL:                                                      // flip horizontal
        Poly(p, {{6, 3}, {6, 12}, {1, 12}}, kBlue, kNavy);
        Poly(p, {{9, 3}, {9, 12}, {14, 12}}, kSilver, kGrey);
        Line(p, 7, 1, 7, 14, kRed);
        break;
    case ID_FLIP_VERTICAL:                                                        // flip vertical
        Poly(p, {{3, 6}, {12, 6}, {12, 1}}, kBlue, kNavy);
        Poly(p, {{3, 9}, {12, 9}, {12, 14}}, kSilver, kGrey);
        Line(p, 1, 7, 14, 7, kRed);
        break;
    case ID_BRING_TO_FRONT: Stack(p, true, 0); break;                             // bring to front
    case ID_SEND_TO_BACK: Stack(p, false, 0); break;                              // send to back
    case ID_BRING_FORWARD: Stack(p, true, 1); break;                              // bring forward
    case ID_SEND_BACKWARD: Stack(p, false, -1); break;                            // send backward
    // --- Tools
    case ID_TOOL_ARROW:                                                           // arrow
        Poly(p, {{4, 1}, {4, 13}, {7, 10}, {9, 15}, {11, 14}, {9, 9}, {13, 9}}, kWhite, kBlack);
        break;
    case ID_TOOL_ROTATE:                                                          // rotate
        p.setPen(QPen(kNavy, 2));
        // Starts at the top and runs 270 degrees counter-clockwise, which leaves the upper right
        // quarter open for the arrow head.
        p.drawArc(2, 2, 12, 12, 90 * 16, 270 * 16);
        Poly(p, {{8, 0}, {12, 2}, {8, 5}}, kNavy, kNavy);
        break;
    case ID_TOOL_ROTATE_3D:                                                       // 3D rotate
        Box(p, 2, 5, 8, 8, kSilver, kBlack);
        Poly(p, {{2, 5}, {5, 2}, {13, 2}, {10, 5}}, kWhite, kBlack);
        Poly(p, {{10, 5}, {13, 2}, {13, 10}, {10, 13}}, kGrey, kBlack);
        break;
    case ID_TOOL_PERSPECTIVE:                                                     // perspective
        Poly(p, {{4, 2}, {11, 2}, {15, 13}, {0, 13}}, kSilver, kBlack);
        Line(p, 7, 2, 7, 13, kGrey);
        break;
    case ID_TOOL_STAGE_LIGHTS:                                                    // stage lights
        Poly(p, {{6, 1}, {9, 1}, {15, 14}, {0, 14}}, kYellow, kOlive);
        Box(p, 5, 0, 6, 3, kBlack, kBlack);
        break;
    case ID_TOOL_LENS_FLARE:                                                      // lens flare
        p.setPen(kYellow);
        p.setBrush(kWhite);
        p.drawEllipse(1, 1, 6, 6);
        p.setBrush(kYellow);
        p.drawEllipse(9, 9, 3, 3);
        p.setBrush(kAqua);
        p.drawEllipse(12, 12, 2, 2);
        p.setBrush(Qt::NoBrush);
        Line(p, 4, 0, 4, 8, kYellow);
        Line(p, 0, 4, 8, 4, kYellow);
        break;
    case ID_TEXT:                                                                 // quick text
        p.fillRect(2, 2, 12, 3, kBlack);
        p.fillRect(6, 2, 4, 12, kBlack);
        break;
    case ID_TOOL_PAINT_MASK:                                                      // paint mask
        Line(p, 13, 1, 7, 8, kOlive, 2);
        Poly(p, {{7, 7}, {9, 9}, {5, 14}, {1, 14}, {3, 10}}, kRed, kMaroon);
        break;
    case ID_TOOL_ERASE_MASK:                                                      // erase mask
        Poly(p, {{1, 10}, {8, 3}, {14, 9}, {8, 15}, {5, 15}}, kWhite, kBlack);
        Poly(p, {{8, 3}, {14, 9}, {11, 12}, {5, 6}}, kRed, kBlack);
        break;
    // The three tools share the dotted frame and the grey disc, and differ only in the marks laid
    // over them.
    case ID_TOOL_QUICK_AUTO_MASK:                                                 // quick auto-mask
    case ID_TOOL_TWO_POINT_AUTO_MASK:                                             // two-point auto-mask
    case ID_TOOL_INTERACTIVE_AUTO_MASK: {                                         // interactive auto-masking
        p.setPen(QPen(kBlack, 1, Qt::DotLine));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(kSilver);
        p.setPen(kGrey);
        p.drawEllipse(4, 4, 7, 7);
        p.setBrush(Qt::NoBrush);
        if (id == ID_TOOL_TWO_POINT_AUTO_MASK) {
            p.fillRect(2, 2, 3, 3, kRed);
            p.fillRect(11, 11, 3, 3, kRed);
        } else if (id == ID_TOOL_INTERACTIVE_AUTO_MASK) {
            Line(p, 2, 13, 6, 11, kRed, 2);
            Line(p, 7, 7, 9, 8, kGreen, 2);
        } else {
            Line(p, 12, 2, 14, 4, kYellow, 2);
        }
        break;
    }
    case ID_TOOL_HAIR_BRUSH:                                                      // auto hair/edges
        // Four strands, at x = 3, 6, 9 and 12, each the left half of a narrow ellipse.
        for (int x = 3; x <= 12; x += 3) {
            p.setPen(kOlive);
            p.drawArc(x - 2, 1, 4, 14, 90 * 16, 180 * 16);
        }
        p.fillRect(1, 13, 14, 2, kMaroon);
        break;
    case ID_TOOL_PUSH_PULL:                                                       // push/pull
        Line(p, 2, 8, 13, 8, kBlack);
        Poly(p, {{1, 8}, {4, 5}, {4, 11}}, kBlack, kBlack);
        Poly(p, {{14, 8}, {11, 5}, {11, 11}}, kBlack, kBlack);
        p.setPen(kBlue);
        // No brush is set here, so the circle is an outline and the arrow's line shows through it.
        p.drawEllipse(5, 5, 6, 6);
        break;
    case ID_TOOL_CURVE: {                                                         // curve
        // The blue squares are centred on the curve's ends: the one over columns 0 to 2 and rows
        // 12 to 14 has its middle at (1.5, 13.5).
        QPainterPath path(QPointF(1.5, 13.5));
        path.cubicTo(QPointF(3, 1), QPointF(12, 15), QPointF(14.5, 2.5));
        p.setPen(kBlack);
        p.drawPath(path);
        p.fillRect(0, 12, 3, 3, kBlue);
        p.fillRect(13, 1, 3, 3, kBlue);
        break;
    }
    case ID_TOOL_POLY:                                                            // poly
        Poly(p, {{2, 3}, {12, 1}, {14, 10}, {6, 14}, {1, 9}}, kWhite, kBlack);
        // Repeats the polygon's corners to put a handle on each; change both lists together.
        for (QPoint v : {QPoint(2, 3), QPoint(12, 1), QPoint(14, 10), QPoint(6, 14), QPoint(1, 9)})
            p.fillRect(v.x() - 1, v.y() - 1, 2, 2, kBlue);
        break;
    case ID_TOOL_FREEHAND_CURVE: {                                                // free-hand curve
        QPainterPath path(QPointF(1.5, 8.5));
        path.cubicTo(QPointF(3, 0), QPointF(7, 16), QPointF(9, 7));
        // Continues from (9, 7) in nearly the direction the first piece arrives in, so no corner
        // shows at the join.
        path.cubicTo(QPointF(10, 2), QPointF(13, 4), QPointF(14.5, 12.5));
        p.setPen(kBlack);
        p.drawPath(path);
        break;
    }
    case ID_TOOL_MAGIC_WAND:                                                      // magic wand
        Line(p, 2, 14, 9, 7, kBlack, 2);
        Line(p, 12, 1, 12, 7, kYellow);
        Line(p, 9, 4, 15, 4, kYellow);
        Line(p, 10, 2, 14, 6, kOlive);
        break;
    case ID_TOOL_FROM_HUE:                                                        // mask from hue
        Poly(p, {{8, 1}, {13, 9}, {11, 13}, {5, 13}, {3, 9}}, kRed, kMaroon);
        p.fillRect(5, 9, 3, 2, kYellow);
        break;
    case ID_TOOL_FLOOD_FILL:                                                      // flood fill mask
        Poly(p, {{2, 6}, {7, 1}, {13, 7}, {8, 12}}, kSilver, kBlack);
        Poly(p, {{13, 7}, {15, 11}, {14, 14}, {12, 12}}, kBlue, kNavy);
        break;
    case ID_LIQUIFY:                                                              // liquify
        p.setPen(QPen(kTeal, 2));
        p.drawArc(2, 2, 12, 12, 0, 270 * 16);
        p.setPen(QPen(kAqua, 2));
        p.drawArc(5, 5, 6, 6, 90 * 16, 270 * 16);
        break;
    case ID_TOOL_HAND:                                                            // hand
        Poly(p, {{3, 7}, {3, 3}, {5, 3}, {5, 1}, {7, 1}, {7, 2}, {9, 2}, {9, 3}, {11, 3}, {11, 5}, {13, 5}, {13, 11}, {10, 15},
                 {5, 15}, {1, 10}, {1, 7}},
             kWhite, kBlack);
        break;
    // An id without a picture still gets a visible placeholder, and the glyphs after it keep their
    // places.
    default:
        Box(p, 3, 3, 10, 10, kSilver, kGrey);
        break;
    }
}

} // namespace

// Cells follow the order of the non-zero ids, so an index for IconAt must count buttons without
// the separators. If no id is left, the strip has no width and the result is a null image.
QImage DrawStrip(const std::vector<unsigned>& commandIds)
{
    std::vector<unsigned> ids;
    for (unsigned id : commandIds)
        if (id != 0)
            ids.push_back(id);
    QImage rgb(kSize * int(ids.size()), kSize, QImage::Format_RGB32);
    rgb.fill(kTransparent);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A fresh painter for each cell keeps pens, brushes, shifts and clips from carrying over
        // to the next glyph. It ends with the loop body, before another painter opens on the same
        // image.
        QPainter p(&rgb);
        // Smoothed edges would mix colours that the 16-entry table does not hold.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(int(i) * kSize, 0);
        // Set after the shift, so the rectangle means this cell; it keeps wide pens from spilling
        // into the neighbours.
        p.setClipRect(0, 0, kSize, kSize);
        Glyph(p, ids[i]);
    }
    // Every pixel is one of the 16 colours, so the conversion to the table is exact.
    return rgb.convertToFormat(QImage::Format_Indexed8, StandardTable(), Qt::ThresholdDither | Qt::AvoidDither);
}

QImage LoadRemappedToolbarBitmap(const QImage& strip, QRgb transparent)
{
    // Only an indexed image can be recoloured through its table; any other, or a null one, gives a
    // null image.
    if (strip.isNull() || strip.format() != QImage::Format_Indexed8)
        return QImage();
    QImage out = strip.copy();
    QVector<QRgb> table = out.colorTable();
    // Entries after the sixteenth stay as they are, and a shorter table is handled to its end.
    const int n = std::min<int>(16, int(table.size()));
    for (int i = 0; i < n; ++i) {
        // Rebuilt with full alpha, since the keys of the map have it; an entry's own alpha must
        // not prevent a match.
        const QRgb c = qRgb(qRed(table[i]), qGreen(table[i]), qBlue(table[i]));
        // Tested before the lookup, so that a transparent colour which is also one of the ten,
        // such as silver, stays findable for IconAt. Otherwise olive (128, 128, 0), for example,
        // becomes (8, 167, 228).
        if (c == qRgb(qRed(transparent), qGreen(transparent), qBlue(transparent)))
            continue;
        const auto it = Remap().find(c);
        if (it != Remap().end())
            table[i] = it->second;
    }
    out.setColorTable(table);
    return out;
}

QIcon IconAt(const QImage& strip, int index, QRgb transparent)
{
    // Glyph 2 starts at column 32. Past the strip's end the copy is filled with index 0, which is
    // black in a strip from DrawStrip, so a wrong index shows as a black square. The 32-bit format
    // gives each pixel the alpha that the loop clears.
    QImage glyph = strip.copy(index * kSize, 0, kSize, kSize).convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to full on both sides of the comparison, so only red, green and blue decide.
    const QRgb key = transparent | 0xFF000000u;
    for (int y = 0; y < glyph.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(glyph.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x)
            if ((row[x] | 0xFF000000u) == key)
                row[x] = 0;
    }
    return QIcon(QPixmap::fromImage(glyph));
}

} // namespace toolbar_icons
