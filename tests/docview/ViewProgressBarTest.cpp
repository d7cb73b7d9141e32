/*
 * Renders the progress bar and two paint helpers into images and compares single pixels with
 * worked-out colours. The bar tests create a bar on a parent widget, set its area and percentage,
 * then read back geometry, fill width and pixels. One of them counts paint events, so it needs a
 * window that is really on screen. The helper tests draw through a CQtDC around a QPainter on a
 * plain image.
 */
#include "docview/ViewProgressBar.h"
#include "platform/base/PaintHelpers.h"
#include "platform/qt/QtDC.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

TEST(ViewProgressBar, IsSixPixelsHighAndFillsByPercent)
{
    QWidget parent;
    parent.resize(300, 200);
    CViewProgressBar bar;
    ASSERT_TRUE(bar.Create(CRect(10, 20, 110, 180), &parent));
    CRect area;
    bar.GetArea(area);
    // Create insets the rectangle by 3 pixels on each side (10 to 13, 110 to 107) and keeps its
    // bottom six rows, 174 to 180. SetArea below insets by only 1.
    EXPECT_EQ(area, CRect(13, 174, 107, 180));
    EXPECT_TRUE(bar.isHidden());
    bar.SetArea(CRect(0, 0, 102, 50));
    bar.GetArea(area);
    EXPECT_EQ(area, CRect(1, 44, 101, 50));
    EXPECT_EQ(bar.geometry(), QRect(1, 44, 100, 6)); // the window itself moves there
    EXPECT_EQ(bar.height(), 6);

    auto shot = [&] {
        QImage image(bar.size(), QImage::Format_RGB32);
        bar.render(&image);
        return image;
    };
    auto at = [](const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); };
    const COLORREF frame = RGB(0x3D, 0x42, 0x4E), track = RGB(0x5A, 0x69, 0x79), fill = RGB(0x56, 0x98, 0xDF);
    bar.Show(SW_SHOW);
    for (int percent : {0, 50, 100}) {
        bar.SetPercent(percent);
        const QImage image = shot();
        EXPECT_EQ(at(image, 0, 0), frame);
        EXPECT_EQ(at(image, 50, 0), frame) << percent; // one pixel of frame above and below the track
        EXPECT_EQ(at(image, 50, 5), frame) << percent;
        EXPECT_EQ(at(image, 40, 3), percent ? fill : track) << percent;
        EXPECT_EQ(at(image, 60, 3), percent == 100 ? fill : track) << percent;
        // The last column belongs to the frame until the bar is full; at 100 percent the fill
        // covers it too.
        EXPECT_EQ(at(image, 99, 3), percent == 100 ? fill : frame) << percent;
    }
    // Shown again, the bar starts empty.
    bar.Show(SW_SHOW);
    EXPECT_EQ(at(shot(), 40, 3), track);
}

// Each step repaints the shown bar at once: a re-blend processes no events until it ends.
TEST(ViewProgressBar, RepaintsAtOnceAtEachStep)
{
    struct CountingBar : CViewProgressBar {
        int paints = 0;
        void paintEvent(QPaintEvent* event) override
        {
            ++paints;
            CViewProgressBar::paintEvent(event);
        }
    };
    QWidget parent;
    parent.resize(300, 200);
    CountingBar bar;
    ASSERT_TRUE(bar.Create(CRect(10, 20, 110, 180), &parent));
    parent.show();
    bar.Show(SW_SHOW);
    QApplication::processEvents(); // the window is exposed and painted once
    ASSERT_TRUE(parent.windowHandle()->isExposed());
    // Counted after the first paint has been handled, so that it isn't mistaken for the step's
    // own. No events are processed between here and the check, so the extra paint must happen
    // inside SetPercent.
    const int before = bar.paints;
    bar.SetPercent(30);
    EXPECT_EQ(bar.paints, before + 1);
    EXPECT_EQ(bar.GetFillWidth(), 28); // 30 % of 94 pixels
}

TEST(PaintHelpers, FilledDotRowsFollowTheCircle)
{
    // Each dot size with the number of black pixels in each of its rows, top to bottom.
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {6, {4, 6, 6, 6, 6, 4}},
        {12, {4, 8, 10, 10, 12, 12, 12, 12, 10, 10, 8, 4}},
        {16, {6, 10, 12, 14, 14, 16, 16, 16, 16, 16, 16, 14, 14, 12, 10, 6}},
    };
    for (const auto& [n, rows] : cases) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter must be gone before the image's pixels are read.
            QPainter painter(&image);
            CQtDC dc(painter);
            DrawFilledDot(dc, n, 20, 20, RGB(0, 0, 0));
        }
        const int x0 = 20 - n / 2, y0 = 20 - n / 2;
        for (int y = 0; y < n; ++y) {
            int count = 0, first = -1;
            for (int x = 0; x < 40; ++x)
                if (image.pixelColor(x, y0 + y) == Qt::black) {
                    ++count;
                    if (first < 0)
                        first = x;
                }
            EXPECT_EQ(count, rows[y]) << "n " << n << " row " << y;
            // The row is centred: for size 12, row 0 has 4 black pixels and starts (12 - 4) / 2 =
            // 4 columns in.
            EXPECT_EQ(first - x0, (n - rows[y]) / 2) << "n " << n << " row " << y;
        }
    }
}

TEST(PaintHelpers, DropShadowDarkensToFortyPercentAtTheEdge)
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 250));
    {
        QPainter painter(&image);
        CQtDC dc(painter);
        DrawDropShadow(dc, CRect(10, 10, 40, 40), 5);
    }
    EXPECT_EQ(image.pixelColor(20, 40), QColor(200 * 102 / 256, 100 * 102 / 256, 250 * 102 / 256));
    // The factor rises outwards from 102 of 256: in the fifth column, offset 4, it is 122 + 102 =
    // 224, so red 200 becomes 175.
    const int f4 = static_cast<int>(4 * 0.6 * 255 / 5) + 102;
    EXPECT_EQ(image.pixelColor(40 + 4, 20), QColor(200 * f4 / 256, 100 * f4 / 256, 250 * f4 / 256));
    EXPECT_EQ(image.pixelColor(40, 40), image.pixelColor(20, 40)); // the inner corner of the bottom right
    EXPECT_EQ(image.pixelColor(20, 20), QColor(200, 100, 250)); // inside untouched
    EXPECT_EQ(image.pixelColor(20, 45), QColor(200, 100, 250)); // beyond the band
}
