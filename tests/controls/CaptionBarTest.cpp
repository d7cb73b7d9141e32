/*
 * Drives a caption bar with simulated clicks and judges it by its state fields and painted pixels.
 * Tests set the bar's public fields directly, and the next Paint call renders it again with that
 * state, so they need no repaint request. Colours are read at a point near the corner or counted
 * across the whole image.
 */
#include "Recorder.h"
#include "controls/CaptionBar.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

struct CaptionFixture : ::testing::Test {
    CRecorder parent;
    CCaptionBar* bar = new CCaptionBar(&parent);
    void SetUp() override { bar->Create("Static", "Lights", WS_CHILD | WS_VISIBLE, CRect(0, 0, 160, 16), &parent, 1019); }
    QImage Paint() const { return bar->grab().toImage(); }
    void Click() { QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }
    // Pixels of the title's colour: a longer title paints more of them.
    static int Count(const QImage& img, QRgb colour)
    {
        // Only exact matches count, so blended glyph edges are left out.
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == colour;
        return n;
    }
};

} // namespace

TEST_F(CaptionFixture, BarColourFollowsStateAndAlignmentBits)
{
    EXPECT_EQ(Paint().pixel(1, 1), Rgb(0xE99856));
    bar->m_color = RGB(100, 100, 140);
    EXPECT_EQ(Paint().pixel(1, 1), Rgb(RGB(100, 100, 140)));
    bar->ModifyStyle(0, SS_CENTER);
    EXPECT_EQ(Paint().pixel(1, 1), Rgb(0x8080C0));
    bar->ModifyStyle(SS_CENTER, SS_RIGHT);
    EXPECT_EQ(Paint().pixel(1, 1), Rgb(0xC08080));
    // SS_RIGHT and the custom colour are still set here, so the disabled colours must win over
    // both.
    bar->m_enabled = FALSE;
    const QImage grey = Paint();
    EXPECT_EQ(grey.pixel(1, 1), Rgb(CCaptionBar::kDisabledBar));
    EXPECT_GT(Count(grey, Rgb(CCaptionBar::kDisabledText)), 0);
    EXPECT_EQ(Count(grey, qRgb(255, 255, 255)), 0);
}

TEST_F(CaptionFixture, SwitchFlipsAndShowsDisabledSuffixUnlessTheBarIsDisabled)
{
    // A switch at 1 shows the bare title; the click turns it to 0 and the suffix adds white
    // pixels.
    bar->m_toggle = 1;
    const int onWhite = Count(Paint(), qRgb(255, 255, 255));
    Click();
    EXPECT_EQ(bar->m_toggle, 0);
    EXPECT_GT(Count(Paint(), qRgb(255, 255, 255)), onWhite); // " (Disabled)" added
    Click();
    EXPECT_EQ(bar->m_toggle, 1);
    EXPECT_EQ(Count(Paint(), qRgb(255, 255, 255)), onWhite);

    bar->m_enabled = FALSE;
    Click();
    EXPECT_EQ(bar->m_toggle, 1);
}

TEST_F(CaptionFixture, OneShotFiresOnceUntilRearmed)
{
    Click();
    EXPECT_FALSE(bar->m_clicked); // not a one-shot
    bar->m_oneShot = 0;
    Click();
    EXPECT_TRUE(bar->m_clicked);
    EXPECT_EQ(bar->m_oneShot, 1);
    // The shot is spent at 1, so this click does not fire and even clears the m_clicked left by
    // the previous one.
    Click();
    EXPECT_FALSE(bar->m_clicked);
    EXPECT_EQ(bar->m_oneShot, 1);
    bar->m_oneShot = 0;
    Click();
    EXPECT_TRUE(bar->m_clicked);
}

TEST_F(CaptionFixture, VerticalBarKeepsItsColourAndCentresItsTitle)
{
    bar->MoveWindow(CRect(0, 0, 16, 120));
    bar->m_vertical = 1;
    // Disabled on purpose: a vertical bar must still show m_color, not kDisabledBar.
    bar->m_enabled = FALSE;
    bar->m_color = 0x336699;
    const QImage plain = Paint();
    EXPECT_EQ(Count(plain, Rgb(0x336699)), 16 * 120); // no title: nothing but the colour

    bar->m_verticalTitle = "Lights";
    const QImage titled = Paint();
    // Starting values outside the image make the ASSERT_GE below fail if no title pixel is found.
    int top = titled.height(), bottom = -1;
    for (int y = 0; y < titled.height(); ++y)
        for (int x = 0; x < titled.width(); ++x)
            if (titled.pixel(x, y) != Rgb(0x336699)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, top);
    EXPECT_LT(bottom - top, 60);                  // the title runs along the bar
    EXPECT_NEAR((top + bottom) / 2, 60, 4);        // centred
}
