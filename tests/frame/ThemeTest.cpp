#include "FrameFixture.h"
#include "frame/CommandBarTheme.h"
#include "frame/DockingPaneTheme.h"
#include "frame/FrameStatusBar.h"
#include "frame/PaneCaption.h"
#include "frame/PaneWrapper.h"
#include "frame/ThemeColorTable.h"
#include "frame/ToolbarIcons.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>

#include <cstdlib>

namespace {

std::string Rgb(QRgb c) { return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)); }
std::string Ref(COLORREF c) { return Rgb(ToQColor(c).rgb()); }

// The pixel of a grabbed window at a point of one of its child widgets.
QRgb PixelOf(const QImage& shot, const QWidget* window, const QWidget* child, QPoint at)
{
    const QPoint p = child->mapTo(window, at) * shot.devicePixelRatio();
    return shot.pixel(p);
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(ToolbarIconsTest, RemapsTheStandardColoursButNeverTheTransparentOne)
{
    QImage strip(4, 1, QImage::Format_Indexed8);
    strip.setColorTable({qRgb(0, 128, 0), qRgb(255, 255, 0), qRgb(0, 255, 0), qRgb(1, 2, 3)});
    for (int x = 0; x < 4; ++x)
        strip.setPixel(x, 0, uint(x));

    const QImage out = toolbar_icons::LoadRemappedToolbarBitmap(strip);
    ASSERT_EQ(out.colorTable().size(), 4);
    EXPECT_EQ(Rgb(out.colorTable()[0]), "0,151,94");
    EXPECT_EQ(Rgb(out.colorTable()[1]), "33,218,255");
    EXPECT_EQ(Rgb(out.colorTable()[2]), "56,218,255");
    EXPECT_EQ(Rgb(out.colorTable()[3]), "1,2,3");
    EXPECT_EQ(Rgb(strip.colorTable()[0]), "0,128,0") << "the given strip is left as it was";

    // Where pure green is the transparent colour, its entry stays green, and so transparent.
    const QImage keyed = toolbar_icons::LoadRemappedToolbarBitmap(strip, qRgb(0, 255, 0));
    EXPECT_EQ(Rgb(keyed.colorTable()[2]), "0,255,0");
    EXPECT_EQ(Rgb(keyed.colorTable()[0]), "0,151,94");

    EXPECT_TRUE(toolbar_icons::LoadRemappedToolbarBitmap(strip.convertToFormat(QImage::Format_RGB32)).isNull());
}

TEST(ThemeTest, TheDockingThemeMadeSecondOwnsEntries38And40)
{
    CThemeColorTable table;
    auto* commandBars = new CCommandBarTheme(table); // a style deletes its base with it
    EXPECT_EQ(Ref(table.GetColor(38)), "80,85,100");
    EXPECT_EQ(Ref(table.GetColor(40)), "174,176,189");
    auto docking = std::make_shared<CDockingPaneTheme>(table);
    EXPECT_EQ(Ref(table.GetColor(38)), "39,65,118");
    EXPECT_EQ(Ref(table.GetColor(40)), "204,206,210");
    const std::pair<int, const char*> shared[] = {{30, "158,190,245"}, {31, "85,152,233"}, {32, "0,0,128"},
                                                  {33, "124,191,255"}, {36, "124,191,255"}, {37, "0,0,128"},
                                                  {39, "19,20,23"},    {41, "80,85,100"},   {43, "19,20,23"},
                                                  {44, "255,255,255"}, {47, "0,0,0"},       {50, "0,0,128"}};
    for (const auto& [index, colour] : shared)
        EXPECT_EQ(Ref(table.GetColor(index)), colour) << index;

    // A later refresh of the command bars keeps the docking theme's values in effect.
    commandBars->SetDockingPaneTheme(docking);
    commandBars->RefreshMetrics();
    EXPECT_EQ(Ref(table.GetColor(38)), "39,65,118");
    EXPECT_EQ(Ref(table.GetColor(40)), "204,206,210");
    // The entries no theme writes keep the program's own choices.
    EXPECT_EQ(Ref(table.GetColor(52)), "74,78,91");
    delete commandBars;
}

TEST(ThemeTest, CaptionHeightIsTheTextHeightPlusTwoFrom18PixelsOn)
{
    const std::pair<int, int> cases[] = {{10, 20}, {16, 20}, {17, 20}, {18, 20}, {19, 21}, {25, 27}};
    for (const auto& [text, caption] : cases)
        EXPECT_EQ(CDockingPaneTheme::CaptionHeightForText(text), caption) << text;

    QDockWidget dock(QStringLiteral("Pane"));
    QFont big = dock.font();
    big.setPixelSize(24);
    dock.setFont(big);
    auto theme = std::make_shared<CDockingPaneTheme>();
    auto* caption = new CPaneCaption(&dock, theme);
    EXPECT_EQ(caption->sizeHint().height(), QFontMetrics(big).height() + 2);
}

TEST_F(FrameFixture, TheBarsAndPanesArePaintedInTheProgramsColours)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.resize(1000, 700);
    QApplication::processEvents();
    const QImage shot = frame.grab().toImage();
    const QRgb dock = qRgb(80, 85, 100), body = qRgb(132, 137, 150);

    // Menu bar: flat dock colour right of the last title.
    QMenuBar* menu = frame.menuBar();
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, menu, QPoint(menu->width() - 3, menu->height() / 2))), Rgb(dock));

    // "Standard" tool bar: three pixels of dock colour at its start, the body, the gripper's
    // first dot at (5, 5) and the shadow along its bottom row.
    QToolBar* bar = frame.ToolBar("Standard");
    ASSERT_NE(bar, nullptr);
    const int h = bar->height();
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(1, h / 2))), Rgb(dock));
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(4, 2))), Rgb(body));
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(5, 5))), "39,65,118");
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(4, 5))), Rgb(body));
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(6, h - 1))), "59,59,59");
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(4, h - 1))), Rgb(dock));

    // The composition pane's caption: the gradient from RGB(122,127,138) to RGB(74,84,98), its
    // close button's X in colour 40, and the 1-pixel frame of colour 52 around the pane's dialog.
    QDockWidget* pane = frame.Pane(4000);
    auto* caption = qobject_cast<CPaneCaption*>(pane->titleBarWidget());
    ASSERT_NE(caption, nullptr);
    const int ch = caption->height();
    EXPECT_EQ(ch, CDockingPaneTheme::CaptionHeight(caption->font()));
    EXPECT_TRUE(Near(PixelOf(shot, &frame, caption, QPoint(5, 1)), qRgb(122, 127, 138), 6))
        << Rgb(PixelOf(shot, &frame, caption, QPoint(5, 1)));
    EXPECT_TRUE(Near(PixelOf(shot, &frame, caption, QPoint(5, ch - 1)), qRgb(74, 84, 98), 6))
        << Rgb(PixelOf(shot, &frame, caption, QPoint(5, ch - 1)));
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, caption, caption->CloseButtonRect().center())), "204,206,210");
    EXPECT_EQ(caption->CloseButtonRect().right(), caption->width() - 1 - CDockingPaneTheme::kButtonsRightInset);
    auto* wrapper = qobject_cast<CPaneWrapper*>(pane->widget());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, wrapper, QPoint(0, wrapper->height() / 2))), "74,78,91");
    EXPECT_EQ(wrapper->Client()->geometry(), wrapper->rect().adjusted(1, 1, -1, -1));

    // Status bar: its fill, no frame around the first pane, a colour-43 frame around the second.
    CFrameStatusBar* status = frame.StatusBar();
    const QList<QLabel*> panes = status->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(panes.size(), 2);
    ASSERT_LE(panes[0]->x(), 10);
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, status, QPoint(panes[0]->x() + 200, 1))), "97,104,121");
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, status, QPoint(panes[0]->x() - 2 >= 0 ? panes[0]->x() - 2 : 0, panes[0]->y() + 4))),
              "97,104,121");
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, status, QPoint(panes[1]->x() - 2, panes[1]->y() + 4))), "19,20,23");
    EXPECT_EQ(panes[1]->palette().color(QPalette::WindowText), QColor(255, 255, 255));
}
