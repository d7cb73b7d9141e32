/*
 * Checks colour blending, gradients, buffered drawing and pens by painting into small in-memory
 * images and comparing single pixels. The painting tests stack a CQtDC on a QPainter, and the
 * buffer tests put a CBufferDC on top of that. Scope order matters: at the closing brace the
 * buffer goes first and copies its picture back while the target and painter still exist. Pixels
 * read after the brace therefore show the final result, and those read inside it show what has
 * arrived so far.
 */
#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PenSelector.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {
// COLORREF keeps red in its low byte and QRgb keeps it in bits 16 to 23, so the channels are
// repacked one by one: RGB(255, 0, 0) is 0x0000FF and becomes 0xFFFF0000.
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
} // namespace

TEST(PaintHelpers, BlendColorsMixesAndTruncates)
{
    // The last argument is the first colour's share; 255 * 0.5 = 127.5 is cut to 127, not rounded
    // to 128.
    EXPECT_EQ(BlendColors(RGB(255, 0, 0), RGB(0, 0, 255), 0.5f), RGB(127, 0, 127));
    EXPECT_EQ(BlendColors(0x123456, 0xABCDEF, 1.0f), 0x123456u);
    EXPECT_EQ(BlendColors(0x123456, 0xABCDEF, 0.0f), 0xABCDEFu);
    EXPECT_EQ(BlendColors(RGB(200, 0, 0), RGB(0, 0, 0), 1.5f), RGB(255, 0, 0)); // capped
    // A negative channel stops at 0 instead of borrowing from its neighbour.
    EXPECT_EQ(BlendColors(RGB(0, 200, 0), RGB(100, 0, 100), 1.5f), RGB(0, 255, 0));
    // A share of -1 gives the second colour a share of 2: 200 * -1 + 10 * 2 = -180, which stops at
    // 0.
    EXPECT_EQ(BlendColors(RGB(200, 200, 200), RGB(10, 10, 10), -1.0f), RGB(0, 0, 0));
}

TEST(PaintHelpers, GradientStartsWithTheFromColourAndStaysInTheClipBox)
{
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        CQtDC dc(p, CRect(0, 0, 20, 5)); // only the top half may change
        FillRectGradient(dc, CRect(0, 0, 20, 10), RGB(0, 0, 0), RGB(255, 255, 255), false);
        FillRectGradient(dc, CRect(0, 0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), false); // nothing
    }
    EXPECT_EQ(img.pixel(5, 0), Rgb(RGB(0, 0, 0)));
    // The blend is measured over the full 10 rows asked for, not the 5 in the clip box, so row 4
    // still has 0.6 of the from colour.
    EXPECT_EQ(img.pixel(5, 4), Rgb(BlendColors(0, 0xFFFFFF, 1.0f - 4 / 10.0f)));
    EXPECT_EQ(img.pixel(5, 7), qRgb(0, 0, 0)); // outside the clip box

    QImage h(10, 2, QImage::Format_RGB32);
    {
        QPainter p(&h);
        CQtDC dc(p);
        // With true the colour runs from left to right: column 5 of 10 is the even mix, whatever
        // the row.
        FillRectGradient(dc, CRect(0, 0, 10, 2), RGB(255, 0, 0), RGB(0, 0, 255), true);
    }
    EXPECT_EQ(h.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(h.pixel(5, 0), Rgb(BlendColors(RGB(255, 0, 0), RGB(0, 0, 255), 0.5f)));
}

TEST(BufferDC, DrawsAtTargetCoordinatesAndCopiesBackToTheSamePlace)
{
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        CQtDC target(p);
        const CRect area(10, 10, 20, 20);
        CBufferDC buf(&target, &area);
        EXPECT_TRUE(buf.IsBuffered());
        EXPECT_EQ(buf.GetClipBox(), area);
        buf.FillSolidRect(CRect(10, 10, 20, 20), RGB(0, 0, 255));
        buf.SetPixel(12, 13, RGB(255, 0, 0));
        EXPECT_EQ(img.pixel(12, 13), qRgb(255, 255, 255)); // nothing shown before the copy
    }
    EXPECT_EQ(img.pixel(12, 13), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(10, 10), qRgb(0, 0, 255));
    // Right and bottom edges are exclusive, so the area covers 10 to 19 and its neighbours at 9
    // and 20 stay white.
    EXPECT_EQ(img.pixel(9, 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(20, 20), qRgb(255, 255, 255));
}

TEST(BufferDC, ZoomScalesTheCopyAndPrintingDrawsStraightThrough)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        CQtDC target(p);
        const CRect area(5, 5, 10, 10);
        CBufferDC buf(&target, &area);
        buf.SetZoom(2.0);
        buf.FillSolidRect(area, RGB(0, 255, 0));
    }
    // Zoom scales the position as well as the size: 5 to 10 becomes 10 to 20, so pixels 10 to 19
    // are green.
    EXPECT_EQ(img.pixel(10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(19, 19), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(9, 9), qRgb(255, 255, 255));

    QImage printed(10, 10, QImage::Format_RGB32);
    printed.fill(Qt::white);
    {
        QPainter p(&printed);
        CQtDC printer(p);
        printer.SetPrinting(true);
        {
            // The inner scope ends the buffer before the painter, so the checks below it see what
            // its destructor left behind.
            CBufferDC buf(&printer);
            EXPECT_FALSE(buf.IsBuffered());
            buf.SetPixel(3, 3, RGB(0, 0, 0));
        }
        EXPECT_EQ(printed.pixel(3, 3), qRgb(0, 0, 0)); // drawn at once
        EXPECT_TRUE(p.isActive());                      // the printer's painter is left alone
    }
}

// A back buffer that cannot be had (an area of more than a terabyte) leaves the drawing straight
// on the target: what the handler draws shows, and the copy back draws no missing picture.
TEST(BufferDC, WithoutMemoryForTheBufferItDrawsStraightOnTheTarget)
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        CQtDC target(p);
        const CRect area(0, 0, 600000, 600000);
        CBufferDC buf(&target, &area);
        EXPECT_FALSE(buf.IsBuffered());
        buf.FillSolidRect(CRect(2, 3, 6, 8), RGB(0, 0, 255));
        EXPECT_EQ(img.pixel(2, 3), qRgb(0, 0, 255)); // at once
        EXPECT_TRUE(p.isActive());
    }
    EXPECT_EQ(img.pixel(5, 7), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(6, 8), qRgb(255, 255, 255));
}

TEST(QtDC, LinesLeaveOutTheirEndPointAndPensComeBack)
{
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        CQtDC dc(p);
        dc.SelectPenColor(RGB(0, 0, 255));
        {
            // Red holds only for this scope; the second line is drawn after it and must come out
            // in the blue selected earlier.
            CPenSelector pen(dc, RGB(255, 0, 0));
            dc.MoveTo(1, 1);
            dc.LineTo(5, 5);
        }
        dc.MoveTo(1, 8);
        dc.LineTo(4, 8);
    }
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(3, 8), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(4, 8), qRgb(255, 255, 255));
}
