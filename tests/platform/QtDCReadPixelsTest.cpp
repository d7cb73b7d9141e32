/*
 * Checks that pixels read back from a device context are top-down RGB bytes, whether it paints on
 * an image, a pixmap or a buffer. Two tests read through CImageFile::GrabFromDC and the last calls
 * ReadPixels directly.
 */
#include "imaging/ImageFile.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/QtDC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

TEST(QtDC, ReadPixelsHandsBackTheImagesRgbWithBlackOutside)
{
    QImage canvas(4, 3, QImage::Format_RGB32);
    canvas.fill(QColor(10, 20, 30));
    canvas.setPixelColor(1, 1, QColor(200, 100, 50));
    QPainter painter(&canvas);
    CQtDC dc(painter);
    CImageFile grab;
    // The numbers are edges, not sizes: columns 1 to 5 of row 1. The canvas ends at column 3, so
    // the last two pixels have no source.
    ASSERT_EQ(grab.GrabFromDC(dc, 1, 1, 6, 2), 0);
    ASSERT_EQ(grab.GetWidth(), 5);
    const std::uint8_t* p = grab.GetBits();
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 50);
    EXPECT_EQ(p[3], 10);
    EXPECT_EQ(p[4 * 3], 0); // past the right edge
}

TEST(QtDC, ReadPixelsWorksOnPixmapsAndDrawRoundTrips)
{
    QPixmap pixmap(3, 2);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    CQtDC dc(painter);
    CImageFile image;
    ASSERT_EQ(image.Create(3, 2, 24), 0);
    // The 18 bytes run from 0 to 221 without a repeat, so a swapped channel or row would show in
    // the comparison.
    for (int i = 0; i < 18; ++i)
        image.GetBits()[i] = static_cast<std::uint8_t>(i * 13);
    ASSERT_EQ(image.Draw(dc, CPoint(0, 0)), 0);
    // A pixmap takes one active painter at a time, so this one ends before the next begins.
    painter.end();
    QPainter again(&pixmap);
    CQtDC dc2(again);
    CImageFile grab;
    ASSERT_EQ(grab.GrabFromDC(dc2, 0, 0, 3, 2), 0);
    EXPECT_EQ(0, std::memcmp(grab.GetBits(), image.GetBits(), 18));
}

// A buffered paint of part of a window draws at the window's coordinates; reading back uses them too.
TEST(QtDC, ReadPixelsOfABufferTakesTheSameCoordinatesAsDrawing)
{
    QImage window(40, 30, QImage::Format_RGB32);
    window.fill(Qt::black);
    QPainter painter(&window);
    CQtDC target(painter);
    const CRect area(10, 10, 30, 25);
    CBufferDC buffer(&target, &area);
    buffer.FillSolidRect(CRect(15, 12, 16, 13), RGB(200, 100, 50));
    std::uint8_t rgb[3] = {};
    // Counted from the area's corner this pixel is (5, 2); reading at (15, 12) must apply the same
    // offset as the fill did.
    ASSERT_TRUE(buffer.ReadPixels(15, 12, 1, 1, rgb));
    EXPECT_EQ(rgb[0], 200);
    EXPECT_EQ(rgb[1], 100);
    EXPECT_EQ(rgb[2], 50);
}
