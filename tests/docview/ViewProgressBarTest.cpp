#include "docview/ViewProgressBar.h"
#include "platform/base/PaintHelpers.h"
#include "platform/qt/QtDC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

TEST(ViewProgressBar, IsSixPixelsHighAndFillsByPercent)
{
    QWidget parent;
    parent.resize(300, 200);
    CViewProgressBar bar;
    ASSERT_TRUE(bar.Create(CRect(10, 20, 110, 180), &parent));
    CRect area;
    bar.GetArea(area);
    EXPECT_EQ(area, CRect(13, 174, 107, 180));
    EXPECT_FALSE(bar.isVisible());
    bar.SetArea(CRect(0, 0, 102, 50));
    bar.GetArea(area);
    EXPECT_EQ(area, CRect(1, 44, 101, 50));
    EXPECT_EQ(bar.height(), 6);

    bar.Show(SW_SHOW);
    for (int percent : {0, 100}) {
        bar.SetPercent(percent);
        QImage image(bar.size(), QImage::Format_RGB32);
        bar.render(&image);
        auto at = [&](int x, int y) { return FromQColor(image.pixelColor(x, y)); };
        EXPECT_EQ(at(0, 0), RGB(0x3D, 0x42, 0x4E));
        EXPECT_EQ(at(50, 3), percent ? RGB(0x56, 0x98, 0xDF) : RGB(0x5A, 0x69, 0x79));
        EXPECT_EQ(at(99, 3), percent ? RGB(0x56, 0x98, 0xDF) : RGB(0x3D, 0x42, 0x4E));
    }
}

TEST(PaintHelpers, FilledDotRowsFollowTheCircle)
{
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {6, {4, 6, 6, 6, 6, 4}},
        {12, {4, 8, 10, 10, 12, 12, 12, 12, 10, 10, 8, 4}},
        {16, {6, 10, 12, 14, 14, 16, 16, 16, 16, 16, 16, 14, 14, 12, 10, 6}},
    };
    for (const auto& [n, rows] : cases) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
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
    const int f4 = static_cast<int>(4 * 0.6 * 255 / 5) + 102;
    EXPECT_EQ(image.pixelColor(40 + 4, 20), QColor(200 * f4 / 256, 100 * f4 / 256, 250 * f4 / 256));
    EXPECT_EQ(image.pixelColor(40, 40), image.pixelColor(20, 40)); // the inner corner of the bottom right
    EXPECT_EQ(image.pixelColor(20, 20), QColor(200, 100, 250)); // inside untouched
    EXPECT_EQ(image.pixelColor(20, 45), QColor(200, 100, 250)); // beyond the band
}
