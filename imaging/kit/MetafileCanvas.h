#pragma once

#include "imaging/kit/DibFormat.h"
#include "imaging/kit/KitPicture.h"

#include <cstdint>
#include <functional>
#include <vector>

// The surface that metafile records are played on: a white 24-bit picture, the mapping from
// logical coordinates to its pixels, the current pen and brush, and the few drawing operations
// the metafile readers need (filled polygons, lines, pictures stretched into a rectangle).
// Pixels are covered when their centre lies inside a shape, so a rectangle from (l, t) to (r, b)
// covers columns l to r - 1, as on a Windows device.
class CMetafileCanvas {
public:
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };
    struct Pen {
        bool visible = true;
        double width = 0.0; // logical units; 0 draws one pixel wide
        std::uint8_t rgb[3] = {0, 0, 0};
    };
    struct Brush {
        bool visible = true;
        std::uint8_t rgb[3] = {255, 255, 255};
    };
    // Logical to device: device = viewportOrg + (world(p) - windowOrg) * viewportExt / windowExt,
    // then pixel = device - deviceOrigin. world() is the affine world transform (identity unless set).
    struct Mapping {
        double windowOrgX = 0, windowOrgY = 0, windowExtX = 1, windowExtY = 1;
        double viewportOrgX = 0, viewportOrgY = 0, viewportExtX = 1, viewportExtY = 1;
        double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0; // world transform
    };
    struct State {
        Mapping map;
        Pen pen;
        Brush brush;
        bool winding = false; // polygon fill mode: false alternate, true winding
        Point position;       // current position for line drawing, logical
    };

    // Largest picture a metafile is played onto. A vector file states its size in a few bytes, so
    // this is kept well below the kit's general limit: a damaged header must not cost gigabytes.
    static constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;
    // Drawing work one file may cost (edges visited row by row, pixels filled or stepped): eight
    // times the picture's pixels, at least kMinWork and at most kMaxWork. A file that asks for
    // more is refused as too complex (kKitErrTooComplex) rather than left to run for minutes.
    static constexpr std::uint64_t kMinWork = 32ull * 1000 * 1000;
    static constexpr std::uint64_t kMaxWork = 300ull * 1000 * 1000;
    // kKitOk, kKitErrFormat for an empty size, kKitErrTooLarge past kMaxPixels.
    static int CheckSize(std::int64_t width, std::int64_t height);

    // Fills `out` with a metafile picture's size and depth (24 bits), no pixels.
    static void Describe(int width, int height, KitPicture& out);
    // Plays a metafile with `play` onto a new canvas of the given size and hands over the picture.
    // Returns a KitError; `out` is left empty on failure.
    static int Render(int width, int height, const std::function<int(CMetafileCanvas&)>& play, KitPicture& out);

    // A white picture of the given size. Returns a KitError.
    int Create(int width, int height);
    KitPicture TakePicture() { return std::move(m_picture); }

    State& Current() { return m_state; }
    void Save();
    void Restore(int relative); // negative: that many levels back; positive: that level
    void SetDeviceOrigin(double x, double y)
    {
        m_originX = x;
        m_originY = y;
    }

    Point ToPixel(Point logical) const;
    // Scale of one logical unit along x in pixels (for pen widths).
    double PixelScale() const;

    // Filled with the brush, outlined with the pen. Several rings fill as one shape.
    void Polygons(const std::vector<std::vector<Point>>& rings);
    void Polyline(const std::vector<Point>& points);
    void Rectangle(double left, double top, double right, double bottom);
    void Ellipse(double left, double top, double right, double bottom);
    void LineTo(Point to);
    // Fills a logical rectangle with the brush (or the given colour) with no outline.
    void FillRect(double left, double top, double right, double bottom, const std::uint8_t* rgb);
    // Draws the source rectangle (sx, sy, sw, sh; top-down rows) of `src` stretched over the
    // logical rectangle (x, y, w, h); negative sizes mirror.
    void StretchPicture(const KitPicture& src, double x, double y, double w, double h, double sx, double sy,
                        double sw, double sh);
    // Draws a bitmap of a record (its header read, its pixels `size` bytes at `bits`) as
    // StretchPicture draws it decoded, the source rectangle's top counted from the bottom row of a
    // bottom-up bitmap, decoding only the pixels the drawing samples a row at a time: a bitmap
    // costs the size it is drawn at and one of its rows, not its own size. The rows decoded are
    // drawing work, their width each; a run-length stream is read through whole, its bytes' worth
    // of work, and keeps only the columns drawn, however wide its rows. Work past what is left is
    // refused with kKitErrTooComplex before anything is decoded. Returns a KitError.
    int DrawBitmap(const kit::dib::DibHeader& header, const std::uint8_t* bits, std::size_t size, double x, double y,
                   double w, double h, double sx, double sy, double sw, double sh);

private:
    void FillPixels(const std::vector<std::vector<Point>>& rings, bool winding, const std::uint8_t* rgb);
    void StrokePixels(const std::vector<Point>& pixels, bool closed);
    void Plot(int x, int y, const std::uint8_t* rgb);

    KitPicture m_picture;
    State m_state;
    std::vector<State> m_saved;
    std::uint64_t m_work = 0;
    std::uint64_t m_workLimit = kMinWork;
    bool m_overBudget = false;
    double m_originX = 0.0;
    double m_originY = 0.0;
};
