#include "imaging/Dib32.h"
#include "platform/qt/QtDC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

// A 2 × 2 picture: top row red, blue; bottom row green, white (stored bottom-up).
void MakeQuad(CDib32& d)
{
    d.Create(2, 2);
    auto set = [&](int x, int memRow, int r, int g, int b) {
        std::uint8_t* p = d.GetBits() + (memRow * 2 + x) * 4;
        p[0] = std::uint8_t(b);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(r);
        p[3] = 0; // the fourth byte is ignored when drawing
    };
    set(0, 1, 255, 0, 0);
    set(1, 1, 0, 0, 255);
    set(0, 0, 0, 255, 0);
    set(1, 0, 255, 255, 255);
}

QImage Canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

} // namespace

TEST(QtDC, DrawPutsThePictureUprightWithRedAndBlueInPlace)
{
    CDib32 d;
    MakeQuad(d);
    QImage img = Canvas(6, 6);
    {
        QPainter p(&img);
        CQtDC dc(p);
        d.Draw(dc, 3, 1);
    }
    EXPECT_EQ(img.pixel(3, 1), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(4, 1), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(3, 2), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(4, 2), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(2, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(3, 3), qRgb(0, 0, 0));
}

TEST(QtDC, StretchDrawAllRepeatsPixelsUnderColorOnColor)
{
    CDib32 d;
    MakeQuad(d);
    QImage img = Canvas(8, 8);
    {
        QPainter p(&img);
        CQtDC dc(p);
        dc.SetStretchBltMode(HALFTONE);
        EXPECT_EQ(d.StretchDrawAll(dc, 0, 0, 8, 8), 2);
        EXPECT_EQ(dc.GetStretchBltMode(), HALFTONE); // restored afterwards
    }
    // Nearest pixel: every source pixel becomes a sharp 4 × 4 block.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const QRgb want = y < 4 ? (x < 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                                    : (x < 4 ? qRgb(0, 255, 0) : qRgb(255, 255, 255));
            ASSERT_EQ(img.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(QtDC, StretchDrawRectTakesTheSourceRectangleTopDown)
{
    CDib32 d;
    MakeQuad(d);
    QImage img = Canvas(4, 4);
    {
        QPainter p(&img);
        CQtDC dc(p);
        // Source rectangle (1, 1)-(2, 2) top-down is the bottom-right pixel: white.
        d.StretchDrawRect(dc, 0, 0, 4, 4, 1, 1, 2, 2);
    }
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(3, 3), qRgb(255, 255, 255));

    CDib32 empty;
    QPainter p(&img);
    CQtDC dc(p);
    EXPECT_EQ(empty.StretchDrawRect(dc, 0, 0, 4, 4, 0, 0, 1, 1), 0);
}

TEST(QtDC, StretchDrawUsesBitmapCoordinatesAndHalftoneSmooths)
{
    CDib32 d;
    MakeQuad(d);
    QImage img = Canvas(2, 2);
    {
        QPainter p(&img);
        CQtDC dc(p);
        dc.SetStretchBltMode(COLORONCOLOR);
        // Bitmap source y 0 is the bottom row: green, white.
        EXPECT_EQ(d.StretchDraw(dc, 0, 0, 2, 1, 0, 0, 2, 1), 1);
    }
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(1, 0), qRgb(255, 255, 255));

    QImage big = Canvas(40, 40);
    {
        QPainter p(&big);
        CQtDC dc(p);
        dc.SetStretchBltMode(HALFTONE);
        d.StretchDraw(dc, 0, 0, 40, 40, 0, 0, 2, 2);
    }
    // Smooth scaling blends across the seam between red and blue.
    const QRgb mid = big.pixel(20, 5);
    EXPECT_GT(qRed(mid), 0);
    EXPECT_GT(qBlue(mid), 0);
}

// A picture of blocks far larger than the canvas (a full-resolution render): drawn zoomed out, as a
// magnified part, upside down and within a paint event's rectangle, it shows what the toolkit's own
// stretch of the whole picture shows, up to a pixel at the blocks' edges.
TEST(QtDC, ALargePictureShowsAsTheWholePictureStretched)
{
    constexpr int kW = 2400, kH = 1000, kBlock = 100;
    CDib32 d;
    d.Create(kW, kH);
    QImage upright(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int bx = x / kBlock, by = y / kBlock; // y counts from the top
            const QRgb c = qRgb(bx * 10, by * 25, (bx * 7 + by * 13) % 256);
            upright.setPixel(x, y, c);
            std::uint8_t* p = d.GetBits() + (static_cast<std::size_t>(kH - 1 - y) * kW + x) * 4;
            p[0] = std::uint8_t(qBlue(c));
            p[1] = std::uint8_t(qGreen(c));
            p[2] = std::uint8_t(qRed(c));
        }
    const struct {
        const char* what;
        QRect target;  // where the whole picture goes (negative sizes mirror it)
        QRect paint;   // the paint event's rectangle (empty: the whole canvas)
    } cases[] = {
        {"zoomed out", QRect(3, 2, 240, 100), QRect()},
        {"magnified part", QRect(-1500, -700, 2 * kW, 2 * kH), QRect()},
        {"upside down", QRect(0, 99, 240, -100), QRect()},
        {"within a paint rectangle", QRect(-700, -300, kW, kH), QRect(20, 10, 60, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage drawn = Canvas(200, 120), reference = Canvas(200, 120);
        {
            QPainter p(&drawn);
            CQtDC dc(p, c.paint.isEmpty() ? CRect() : CRect(c.paint.left(), c.paint.top(), c.paint.right() + 1,
                                                            c.paint.bottom() + 1));
            dc.SetStretchBltMode(COLORONCOLOR);
            d.StretchDrawAll(dc, c.target.left(), c.target.top(), c.target.left() + c.target.width(),
                             c.target.top() + c.target.height());
        }
        {
            QPainter p(&reference);
            const QRectF target(c.target.width() < 0 ? c.target.left() + c.target.width() + 1 : c.target.left(),
                                c.target.height() < 0 ? c.target.top() + c.target.height() + 1 : c.target.top(),
                                std::abs(c.target.width()), std::abs(c.target.height()));
            p.drawImage(target, upright.mirrored(c.target.width() < 0, c.target.height() < 0));
        }
        const QRect area = c.paint.isEmpty() ? reference.rect() : c.paint;
        int compared = 0, differing = 0;
        for (int y = area.top() + 1; y < area.bottom(); ++y)
            for (int x = area.left() + 1; x < area.right(); ++x) {
                // Away from the edges of a block, where a pixel may fall either side.
                bool inside = true;
                for (int k = 0; k < 9 && inside; ++k)
                    inside = reference.pixel(x + k % 3 - 1, y + k / 3 - 1) == reference.pixel(x, y);
                if (!inside)
                    continue;
                ++compared;
                differing += drawn.pixel(x, y) != reference.pixel(x, y) ? 1 : 0;
            }
        EXPECT_GT(compared, area.width() * area.height() / 4);
        EXPECT_EQ(differing, 0);
    }
}

TEST(QtDC, LinesAndEllipsesUseTheSelectedPenAndBrushUntilRestored)
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        CQtDC dc(p);
        const int level = dc.SaveDC();
        EXPECT_GT(level, 0);
        dc.SelectPen(PS_SOLID, 1, RGB(0, 0, 255));
        dc.SelectSolidBrush(RGB(255, 0, 0));
        dc.Ellipse(2, 2, 12, 12);
        EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
        dc.MoveTo(0, 16);
        dc.LineTo(19, 16);
        EXPECT_TRUE(dc.RestoreDC(level));
        EXPECT_EQ(dc.SetBkMode(OPAQUE), OPAQUE); // restored
        EXPECT_FALSE(dc.RestoreDC(level));
        dc.SelectHollowBrush();
        dc.Ellipse(14, 0, 20, 6);
    }
    EXPECT_EQ(img.pixel(7, 7), qRgb(255, 0, 0));   // filled
    EXPECT_EQ(img.pixel(2, 7), qRgb(0, 0, 255));   // outline on the rectangle's left edge
    EXPECT_EQ(img.pixel(12, 7), qRgb(255, 255, 255)); // right edge is exclusive
    EXPECT_EQ(img.pixel(10, 16), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(17, 3), qRgb(255, 255, 255)); // hollow inside
    EXPECT_EQ(img.pixel(14, 3), qRgb(0, 0, 0));       // default black pen after the restore
}
