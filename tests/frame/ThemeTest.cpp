/*
 * Checks how the main window, its bars, panes, menus and status bar look and behave under the
 * program's own theme, mostly by drawing them into an image and reading single pixels. Tests of
 * the icon remapping, the colour table, the caption height and the expand glyph work on those
 * objects directly; the others load a whole CMainFrame through the fixture. They follow one order:
 * load, show, resize, let Qt handle its pending events, then grab or measure, because positions
 * read earlier would be those of the old layout. Colours are compared as "r,g,b" text, so a failed
 * check prints both values in readable form.
 */
#include "FrameFixture.h"
#include "frame/CommandBarTheme.h"
#include "frame/DockingPaneTheme.h"
#include "frame/FrameStatusBar.h"
#include "frame/MenuExpandItem.h"
#include "frame/PaneCaption.h"
#include "frame/PaneWrapper.h"
#include "frame/ThemeColorTable.h"
#include "frame/ToolBarExpandButton.h"
#include "frame/ToolbarIcons.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/Profile.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionToolBar>
#include <QTest>
#include <QToolBar>

#include <cstdlib>
#include <memory>

namespace {

std::string Rgb(QRgb c) { return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)); }
// Converts through ToQColor rather than using the number directly, because a COLORREF keeps red in
// its lowest byte while a QRgb keeps blue there.
std::string Ref(COLORREF c) { return Rgb(ToQColor(c).rgb()); }

// The pixel of a grabbed window at a point of one of its child widgets.
QRgb PixelOf(const QImage& shot, const QWidget* window, const QWidget* child, QPoint at)
{
    // Widget positions are in logical pixels but the grabbed image is in device pixels, so the
    // mapped point is scaled. At a ratio of 2, a point that maps to (5, 5) in the window is read
    // at (10, 10).
    const QPoint p = child->mapTo(window, at) * shot.devicePixelRatio();
    return shot.pixel(p);
}

// Compares channel by channel with the tolerance included: at 6, reds of 122 and 128 match and 122
// and 129 do not. One channel out of range is enough to fail.
bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// Checks which colour table entries are replaced, that a colour outside the mapping passes
// through, and that a colour named as transparent is spared.
TEST(ToolbarIconsTest, RemapsTheStandardColoursButNeverTheTransparentOne)
{
    // An indexed strip of four pixels, each using its own table entry. The remapping shows in the
    // colour table, so the checks read the table and not the pixels.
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
    // Entry 2 became 56,218,255 in the call without a key colour. Naming it as the key exempts
    // that one entry; entry 0 is still remapped.
    EXPECT_EQ(Rgb(keyed.colorTable()[2]), "0,255,0");
    EXPECT_EQ(Rgb(keyed.colorTable()[0]), "0,151,94");

    // An RGB32 image has no colour table to remap, and the function answers with a null image
    // instead of passing the picture through unchanged.
    EXPECT_TRUE(toolbar_icons::LoadRemappedToolbarBitmap(strip.convertToFormat(QImage::Format_RGB32)).isNull());
}

// Both themes write into one shared colour table, so the order in which they are made decides
// which values last. The test reads entries 38 and 40 after each constructor to pin that order
// down.
TEST(ThemeTest, TheDockingThemeMadeSecondOwnsEntries38And40)
{
    CThemeColorTable table;
    auto* commandBars = new CCommandBarTheme(table); // a style deletes its base with it
    EXPECT_EQ(Ref(table.GetColor(38)), "80,85,100");
    EXPECT_EQ(Ref(table.GetColor(40)), "174,176,189");
    auto docking = std::make_shared<CDockingPaneTheme>(table);
    // The same two entries as above, now overwritten by the docking theme's constructor: 38 goes
    // from 80,85,100 to 39,65,118.
    EXPECT_EQ(Ref(table.GetColor(38)), "39,65,118");
    EXPECT_EQ(Ref(table.GetColor(40)), "204,206,210");
    // Entries whose values must hold once both themes exist. They are read after the second
    // constructor, so a theme that overwrote one of them by mistake would be noticed here.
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
    // Deleted by hand, as no widget or application has taken the style over. This happens while
    // the table passed to its constructor is still alive.
    delete commandBars;
}

// The height is the larger of the text height and 18, plus 2. Texts of 10, 16, 17 and 18 pixels
// all give 20, then 19 gives 21 and 25 gives 27.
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
    // The large font lifts the text above the 18-pixel floor, so the hint has to follow the dock's
    // font. A caption with a fixed height of 20 would fail here.
    EXPECT_EQ(caption->sizeHint().height(), QFontMetrics(big).height() + 2);
}

// Takes one picture of the whole window and reads chosen pixels from it, so the widgets are seen
// as they are painted together, background and neighbours included.
TEST_F(FrameFixture, TheBarsAndPanesArePaintedInTheProgramsColours)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.resize(1000, 700);
    // The new size reaches the bars and panes through pending events. They have to be handled
    // before the grab, as the sample points below are computed from the widgets' current sizes.
    QApplication::processEvents();
    const QImage shot = frame.grab().toImage();
    const QRgb dock = qRgb(80, 85, 100), body = qRgb(132, 137, 150);

    // Menu bar: flat dock colour right of the last title.
    QMenuBar* menu = frame.menuBar();
    // Three pixels from the right edge and halfway down, which is clear of the titles at the left.
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, menu, QPoint(menu->width() - 3, menu->height() / 2))), Rgb(dock));

    // "Standard" tool bar: three pixels of dock colour at its start, the body, the gripper's
    // first dot at (5, 5) and the shadow along its bottom row.
    QToolBar* bar = frame.ToolBar("Standard");
    ASSERT_NE(bar, nullptr);
    const int h = bar->height();
    // The samples come in pairs that fix an edge. Column 1 is still dock colour and column 4 is
    // body. At row 5 the gripper's dot is at column 5 while column 4 is body, so a dot shifted
    // left by one pixel would fail. In the bottom row the shadow is there at column 6 but not yet
    // at column 4.
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(1, h / 2))), Rgb(dock));
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(4, 2))), Rgb(body));
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(5, 5))), "39,65,118");
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(4, 5))), Rgb(body));
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(6, h - 1))), "59,59,59");
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, bar, QPoint(4, h - 1))), Rgb(dock));

    // The composition pane's caption: the gradient from RGB(122,127,138) to RGB(74,84,98), its
    // close button's X in colour 40, and the 1-pixel frame of colour 52 around the pane's dialog.
    QDockWidget* pane = frame.Pane(CMainFrame::kCompositionPane);
    auto* caption = qobject_cast<CPaneCaption*>(pane->titleBarWidget());
    ASSERT_NE(caption, nullptr);
    const int ch = caption->height();
    EXPECT_EQ(ch, CDockingPaneTheme::CaptionHeight(caption->font()));
    // Row 1 and the last row lie near the ends of the gradient, so their colours are compared with
    // a tolerance of 6 per channel and not exactly. The caption is measured first because the last
    // row depends on its height.
    EXPECT_TRUE(Near(PixelOf(shot, &frame, caption, QPoint(5, 1)), qRgb(122, 127, 138), 6))
        << Rgb(PixelOf(shot, &frame, caption, QPoint(5, 1)));
    EXPECT_TRUE(Near(PixelOf(shot, &frame, caption, QPoint(5, ch - 1)), qRgb(74, 84, 98), 6))
        << Rgb(PixelOf(shot, &frame, caption, QPoint(5, ch - 1)));
    // The two strokes of the X cross at the centre of the button, so this pixel has the glyph's
    // colour. It is the docking theme's value for entry 40, not the one the command bar theme
    // writes.
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, caption, caption->CloseButtonRect().center())), "204,206,210");
    // QRect::right() is the last column inside the rectangle, hence the width minus 1 before the
    // inset is taken off.
    EXPECT_EQ(caption->CloseButtonRect().right(), caption->width() - 1 - CDockingPaneTheme::kButtonsRightInset);
    auto* wrapper = qobject_cast<CPaneWrapper*>(pane->widget());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, wrapper, QPoint(0, wrapper->height() / 2))), "74,78,91");
    // The client has to leave one pixel free on each side; if it covered the wrapper completely,
    // the frame colour checked above would be hidden beneath it.
    EXPECT_EQ(wrapper->Client()->geometry(), wrapper->rect().adjusted(1, 1, -1, -1));

    // Status bar: its fill, no frame around the first pane, a colour-43 frame around the second.
    CFrameStatusBar* status = frame.StatusBar();
    const QList<QLabel*> panes = status->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // The panes are read by index from here on, so the test stops if there are fewer than two.
    ASSERT_GE(panes.size(), 2);
    ASSERT_LE(panes[0]->x(), 10);
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, status, QPoint(panes[0]->x() + 200, 1))), "97,104,121");
    // Two pixels left of a label is where its frame would be drawn. The first pane may start
    // closer to the edge than that, so the column is held at 0: a label at x = 1 is probed at 0,
    // not at -1.
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, status, QPoint(panes[0]->x() - 2 >= 0 ? panes[0]->x() - 2 : 0, panes[0]->y() + 4))),
              "97,104,121");
    EXPECT_EQ(Rgb(PixelOf(shot, &frame, status, QPoint(panes[1]->x() - 2, panes[1]->y() + 4))), "19,20,23");
    EXPECT_EQ(panes[1]->palette().color(QPalette::WindowText), QColor(255, 255, 255));
}

// Recomputes each pixel of the 16 by 16 glyph from its mask and compares it with the image the
// theme built.
TEST(ThemeTest, ExpandGlyphIsShadedBetweenItsTwoColoursAndTransparentOutside)
{
    CThemeColorTable table;
    auto* theme = new CCommandBarTheme(table);
    const QImage& glyph = theme->ExpandGlyph();
    ASSERT_EQ(glyph.size(), QSize(16, 16));
    const auto& mask = CCommandBarTheme::ExpandGlyphMask();
    const int dark[3] = {129, 169, 226}, light[3] = {227, 239, 254};
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The mask is stored row by row, so the pixel at x = 3, y = 2 is entry 35.
            const int e = mask[std::size_t(y * 16 + x)];
            const QRgb c = glyph.pixel(x, y);
            // 255 marks a pixel outside the glyph; it does not stand for the light end of the
            // shading.
            if (e == 255) {
                EXPECT_EQ(qAlpha(c), 0) << x << "," << y;
                // The colour has to survive under an alpha of 0, which needs an image format that
                // is not premultiplied; a premultiplied one would give black here.
                EXPECT_EQ(Rgb(c), "0,255,0") << "the mask colour";
                continue;
            }
            ++opaque;
            // Each channel moves from dark to light by e / 255, with the fraction cut off. For e =
            // 128, red is 129 + 128 * 98 / 255 = 129 + 49 = 178, green 169 + 35 = 204 and blue 226
            // + 14 = 240. Multiplying before dividing matters: e / 255 alone would be 0 in whole
            // numbers.
            const int want[3] = {dark[0] + e * (light[0] - dark[0]) / 255, dark[1] + e * (light[1] - dark[1]) / 255,
                                 dark[2] + e * (light[2] - dark[2]) / 255};
            EXPECT_EQ(qAlpha(c), 255);
            EXPECT_EQ(Rgb(c), std::to_string(want[0]) + "," + std::to_string(want[1]) + "," + std::to_string(want[2]))
                << x << "," << y;
        }
    }
    // A round button: the corners are clear, the middle is not.
    for (int i : {0, 15, 240, 255})
        EXPECT_EQ(mask[std::size_t(i)], 255);
    EXPECT_NE(mask[8 * 16 + 8], 255);
    // More than 150 of the 256 pixels must be shaded. Otherwise a mask that is nearly all 255
    // could pass the loop above while leaving hardly any button to see.
    EXPECT_GT(opaque, 150);
    delete theme;
}

// Takes each of two bars out of the window and puts it back, checking the title band's geometry,
// its use as the drag handle, its pixels, and that it is gone after docking. The home area is
// noted first, since it is needed for the way back.
TEST_F(FrameFixture, AFloatingToolBarGetsItsTitleBandAndIsDraggedByIt)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.resize(1000, 700);
    QApplication::processEvents();
    for (const char* name : {"Tools", "Standard"}) {
        QToolBar* bar = frame.ToolBar(name);
        ASSERT_NE(bar, nullptr);
        const Qt::ToolBarArea home = frame.toolBarArea(bar);

        // Float it as a drag of its gripper out of the dock area does.
        bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        // Changing the window flags doesn't emit this signal, so the test emits it for whatever
        // listens to it. It comes before adjustSize(), so that the size is worked out for the
        // floating state.
        emit bar->topLevelChanged(true);
        bar->adjustSize();
        // Setting window flags hides a widget, so it has to be shown again.
        bar->show();
        QApplication::processEvents();
        ASSERT_TRUE(bar->isFloating());

        const int bottom = CCommandBarTheme::FloatingTitleBottom(bar->font());
        // The band ends at the font height plus 3, but not above 18: a 14-pixel font gives 18 and
        // a 16-pixel font gives 19.
        EXPECT_EQ(bottom, std::max(18, QFontMetrics(bar->font()).height() + 3));
        const QRect band = CCommandBarTheme::FloatingTitleRect(bar);
        // A QRect made from two points includes both. On a bar 100 pixels wide the band covers
        // columns 3 to 96, which leaves three free on either side, and its last row is bottom - 1.
        EXPECT_EQ(band, QRect(QPoint(3, 3), QPoint(bar->width() - 4, bottom - 1)));
        QStyleOptionToolBar option;
        option.initFrom(bar);
        // Qt's tool bar asks the style for this rectangle to decide whether a mouse press starts a
        // drag. The option has to say Movable, because Qt's common style gives a handle to movable
        // bars.
        option.features = QStyleOptionToolBar::Movable;
        EXPECT_EQ(bar->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, bar), band) << "the bar is dragged by it";

        const QImage shot = bar->grab().toImage();
        // Opposite corners in the band colour and a different colour one row below them pin both
        // the extent and the lower edge of the painted band.
        EXPECT_EQ(Rgb(shot.pixel(band.left(), band.top())), "42,102,201");
        EXPECT_EQ(Rgb(shot.pixel(band.right(), band.bottom())), "42,102,201");
        EXPECT_NE(Rgb(shot.pixel(band.left(), band.bottom() + 1)), "42,102,201");
        // Looks for a single pixel of the exact text colour in the band's columns 5 to 39.
        // Smoothed letters have few pixels in the full colour, so one is enough and no fixed
        // position is assumed.
        bool title = false;
        for (int x = band.left() + 5; x < band.left() + 40 && !title; ++x)
            for (int y = band.top(); y <= band.bottom() && !title; ++y)
                title = Rgb(shot.pixel(x, y)) == "224,224,224";
        EXPECT_TRUE(title) << "the title's text";
        // The buttons sit below the band.
        for (QAction* a : bar->actions())
            if (QWidget* w = bar->widgetForAction(a); w && !w->isHidden()) {
                // Hidden buttons are passed over, as their geometry says nothing about what is
                // shown. Both bounds matter: the top must clear the band and the last row must
                // still be inside the bar.
                EXPECT_TRUE(w->y() >= bottom && w->geometry().bottom() < bar->height()) << name << " " << a->data().toUInt();
            }

        // Docked again, the bar has its gripper and no room for a band.
        bar->setWindowFlags(Qt::Widget);
        // The way back mirrors the way out: flags, signal, then addToolBar() with the remembered
        // area, and show() because the change of flags hid the bar again.
        emit bar->topLevelChanged(false);
        frame.addToolBar(home, bar);
        bar->show();
        QApplication::processEvents();
        EXPECT_FALSE(bar->isFloating());
        EXPECT_LT(bar->layout()->contentsMargins().top(), bottom);
    }
}

// Follows one hidden button through its whole course: removed from the bar, held by the expand
// item, unfolded into the pop-up, and at last ticked back onto the bar.
TEST_F(FrameFixture, TheExpandPopupHoldsHiddenButtonsBehindItsExpandItem)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.resize(1000, 700);
    QApplication::processEvents();
    frame.SetToolBarButtonShown("Standard", ID_EDIT_COPY, false);

    // Created with a null parent, so no Qt object deletes it; the unique_ptr does so when the test
    // ends.
    std::unique_ptr<QMenu> popup(frame.CreateExpandPopup("Standard", nullptr));
    ASSERT_TRUE(popup);
    CMenuExpandItem* expand = nullptr;
    for (QAction* a : popup->actions())
        if (auto* item = qobject_cast<CMenuExpandItem*>(a))
            expand = item;
    ASSERT_NE(expand, nullptr);
    // Exactly one command was hidden above, so exactly one may be held here.
    ASSERT_EQ(expand->Hidden().size(), 1);
    EXPECT_EQ(expand->Hidden()[0]->data().toUInt(), ID_EDIT_COPY);

    // Its face: 18 pixels high, the glyph centred one pixel below the top.
    popup->show();
    QApplication::processEvents();
    QWidget* face = popup->findChild<QWidget*>(QStringLiteral("MenuExpandItem"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->height(), CCommandBarTheme::kPopupExpandHeight);
    const QImage shot = face->grab().toImage();
    // Centres the 16-pixel glyph: a face 100 pixels wide puts its left edge at 42.
    const int gx = (face->width() - 16) / 2;
    const auto* theme = qobject_cast<const CCommandBarTheme*>(face->style());
    ASSERT_NE(theme, nullptr);
    // The glyph starts at row 1 of the face, so row 2 of the picture shows the glyph's row 1.
    // Reading the expected colour from the theme's own image ties the check to position and not to
    // a fixed colour.
    EXPECT_EQ(Rgb(shot.pixel(gx + 8, 1 + 1)), Rgb(theme->ExpandGlyph().pixel(8, 1))); // above the chevrons

    // Expanding puts the hidden command in the item's place.
    expand->Expand();
    // The item is replaced, not kept beside the commands it held; otherwise the pop-up would offer
    // to expand again with nothing left to show.
    EXPECT_FALSE(popup->actions().contains(expand));
    EXPECT_TRUE(popup->actions().contains(frame.CommandAction(ID_EDIT_COPY)));

    // The choice of buttons shows the hidden one again.
    QMenu* choose = nullptr;
    for (QAction* a : popup->actions())
        if (a->menu())
            choose = a->menu();
    // The submenu is found by being one: the loop keeps the last action that has a menu, and a
    // null here means that the pop-up offers no choice of buttons.
    ASSERT_NE(choose, nullptr);
    for (QAction* a : choose->actions())
        if (a->isCheckable() && !a->isChecked())
            a->setChecked(true);
    // Ticking the entry has to do two things: bring the button back at once and clear the stored
    // list of hidden buttons, so both the bar and the profile are looked at.
    EXPECT_TRUE(frame.ToolBar("Standard")->actions().contains(frame.CommandAction(ID_EDIT_COPY)));
    EXPECT_EQ(GetProfileString("CommandBars", "Standard.Hidden"), "");
}

// Every tool bar ends in its 12-pixel expand button, at any window size, whether its buttons fit
// or not; the button opens the bar's pop-up with "Add or Remove Buttons", and shows its chevrons
// only while the bar hides some of its buttons.
TEST_F(FrameFixture, EveryToolBarEndsInItsExpandButtonAtAnySize)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    const struct {
        QSize size;
        const char* bar;
    } cases[] = {{{1600, 1000}, "Standard"}, {{1600, 1000}, "Tools"}, {{1000, 700}, "Standard"},
                 {{200, 150}, "Standard"},   {{200, 150}, "Tools"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + " at " + std::to_string(c.size.width()));
        // The same frame goes through all the cases, from large to very small, so this also covers
        // buttons that have to hide again after they were shown.
        frame.showNormal();
        frame.resize(c.size);
        QApplication::processEvents();
        QApplication::processEvents();
        QToolBar* bar = frame.ToolBar(c.bar);
        ASSERT_NE(bar, nullptr);
        CToolBarExpandButton* button = CToolBarExpandButton::Of(bar);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        const bool horizontal = bar->orientation() == Qt::Horizontal;
        // The button takes the last 12 pixels along the bar and its full extent across it. A
        // horizontal bar 600 pixels wide has it at columns 588 to 599; a vertical one has it in
        // its bottom 12 rows.
        EXPECT_EQ(button->geometry(), horizontal ? QRect(bar->width() - 12, 0, 12, bar->height())
                                                 : QRect(0, bar->height() - 12, bar->width(), 12));
        bool hides = false;
        for (QAction* a : bar->actions()) {
            const QWidget* w = bar->widgetForAction(a);
            if (!w)
                continue;
            // Works out from the widgets themselves whether something is hidden, as an independent
            // answer to compare with BarHidesControls() below.
            hides = hides || w->isHidden();
            if (!w->isHidden()) {
                // A visible button must not reach under the expand button, even partly; it has to
                // be hidden instead.
                EXPECT_FALSE(w->geometry().intersects(button->geometry())) << a->data().toUInt();
            }
        }
        EXPECT_EQ(button->BarHidesControls(), hides);
        // The chevrons near the button's start: glyph colour while the bar hides buttons.
        const QImage face = button->grab().toImage();
        // The vertical point is the horizontal one turned by a quarter: (x, y) becomes (width - 1
        // - y, x), so (2, 4) turns into (25, 2) on a button 30 pixels wide. Pixel (1, 1) serves as
        // the background to compare with, so no colour needs to be named.
        const QPoint chevron = horizontal ? QPoint(2, 4) : QPoint(button->width() - 1 - 4, 2);
        EXPECT_EQ(face.pixel(chevron) != face.pixel(1, 1), hides) << Rgb(face.pixel(chevron));

        QTest::mouseClick(button, Qt::LeftButton);
        // The pop-up has to be open when the click returns. A handler that ran the menu in an
        // event loop of its own would keep this line from being reached until the menu closed.
        QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(button->isChecked()) << "checked while its pop-up is open";
        QStringList texts;
        for (QAction* a : popup->actions())
            texts << a->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("&Add or Remove Buttons"))) << texts.join(u'|').toStdString();
        popup->close();
        QApplication::processEvents();
        EXPECT_FALSE(button->isChecked());
    }
}

// The overflow of the "Tools" bar lists its tools under their menu texts or, for the tools that
// have none, under their captions (not only their keys).
TEST_F(FrameFixture, TheToolsBarsOverflowShowsTheToolsCaptions)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.showNormal();
    // Small enough that the bar can't show all its tools, which is what fills the overflow list.
    frame.resize(200, 150);
    QApplication::processEvents();
    QApplication::processEvents();
    std::unique_ptr<QMenu> popup(frame.CreateExpandPopup("Tools", nullptr));
    ASSERT_TRUE(popup);
    QStringList listed;
    for (QAction* a : popup->actions()) {
        // The overflowed tools come first in the pop-up and the first separator ends them; what
        // follows belongs to other entries.
        if (a->isSeparator())
            break;
        listed << a->text();
    }
    QToolBar* bar = frame.ToolBar("Tools");
    QStringList hidden;
    int captioned = 0;
    for (QAction* a : bar->actions()) {
        const QWidget* w = bar->widgetForAction(a);
        // Leaves the actions that are hidden buttons, gathered in the bar's own order.
        if (a->isSeparator() || !w || !w->isHidden())
            continue;
        const QString caption = a->text().isEmpty() ? frame.CommandCaption(a->data().toUInt()) : a->text();
        hidden << caption;
        // Adds 1 for each tool named by its caption because its menu text is empty. The count
        // proves below that this fallback was really exercised.
        captioned += a->text().isEmpty() && !caption.isEmpty();
    }
    EXPECT_FALSE(hidden.isEmpty()) << "the bar does not fit a 150-pixel window";
    EXPECT_GT(captioned, 0) << "a tool without a menu text is among them";
    // Compares the lists in order, so a missing tool, an extra one or a changed sequence fails
    // alike.
    EXPECT_EQ(listed, hidden);
    EXPECT_TRUE(listed.contains(frame.CommandCaption(ID_TOOL_PUSH_PULL))) << listed.join(u'|').toStdString();
}

// "Add or Remove Buttons" names every button of both bars, also those whose commands have no
// string of their own (zoom in and out, quick text).
TEST_F(FrameFixture, TheButtonChoiceNamesEveryButton)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.resize(1000, 700);
    QApplication::processEvents();
    for (const char* bar : {"Standard", "Tools"}) {
        SCOPED_TRACE(bar);
        std::unique_ptr<QMenu> popup(frame.CreateExpandPopup(bar, nullptr));
        ASSERT_TRUE(popup);
        QMenu* choose = nullptr;
        for (QAction* a : popup->actions())
            if (a->menu())
                choose = a->menu();
        ASSERT_NE(choose, nullptr);
        QStringList names;
        for (QAction* a : choose->actions()) {
            // The buttons' names stand before the first separator, so entries after it are not
            // held to having one.
            if (a->isSeparator())
                break;
            EXPECT_FALSE(a->text().isEmpty()) << names.join(u'|').toStdString();
            names << a->text();
        }
        if (std::string(bar) == "Standard") {
            // These names can't come from the string table, where the commands have no text, so
            // finding them shows that a name is supplied from elsewhere.
            EXPECT_TRUE(names.contains(QStringLiteral("Zoom In"))) << names.join(u'|').toStdString();
            EXPECT_TRUE(names.contains(QStringLiteral("Zoom Out"))) << names.join(u'|').toStdString();
        } else {
            EXPECT_TRUE(names.contains(QStringLiteral("Quick Text"))) << names.join(u'|').toStdString();
        }
    }
}

// The keyboard reaches a disabled menu item, drawn like a hot one; pointed at with the mouse, it
// is not highlighted.
TEST_F(FrameFixture, TheKeyboardReachesADisabledMenuItemAndItIsDrawnHighlighted)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    // QMenu asks the style this question before it lets a disabled item become the active one;
    // with 0 the Down key would skip from "On" to "Last".
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled), 1);
    QMenu menu;
    menu.addAction(QStringLiteral("On"));
    QAction* off = menu.addAction(QStringLiteral("Off"));
    off->setEnabled(false);
    menu.addAction(QStringLiteral("Last"));
    menu.popup(QPoint(100, 100));
    QApplication::processEvents();
    QTest::keyClick(&menu, Qt::Key_Down);
    // The first press reaches "On" and the second has to stop at the disabled "Off".
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), off);
    const QRect r = menu.actionGeometry(off);
    // Five pixels from the right edge of the item, where the short label doesn't reach, so the
    // probe reads the background and not a letter.
    const QPoint probe(r.right() - 5, r.center().y());
    EXPECT_EQ(Rgb(menu.grab().toImage().pixel(probe)), "124,191,255");

    QTest::mouseMove(&menu, probe);
    QApplication::processEvents();
    // The same pixel after the mouse has moved onto it: the highlight left by the keyboard must be
    // gone, so the drawing depends on how the item was reached and not just on which item it is.
    EXPECT_EQ(Rgb(menu.grab().toImage().pixel(probe)), "132,137,150");
    menu.close();
}

// Every status-bar pane's text starts 2 pixels in from the pane's left edge, white and vertically
// centred, whether the pane has a frame or not (the Caps Lock indicator's too, which is left
// aligned like the others).
TEST_F(FrameFixture, StatusBarPaneTextsStartTwoPixelsIn)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.resize(1000, 700);
    CFrameStatusBar* status = frame.StatusBar();
    status->SetPaneText(0, "Ready");
    status->SetPaneText(1, "Object 3");
    status->SetPaneText(2, "CAP");
    QApplication::processEvents();
    const QImage shot = status->grab().toImage();
    const QList<QLabel*> panes = status->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(panes.size(), 3);
    // The first and last columns of white ink inside a pane of a picture.
    auto inkColumns = [](const QImage& image, const QRect& pane) {
        // Gives the first and last columns with ink, counted from the pane's left edge, or -1 and
        // -1 when there is none. Ink means above 200 in each channel, far from the 97,104,121
        // background. Text found in columns 3 to 40 gives (3, 40); the break moves on to the next
        // column after one hit.
        int first = -1, last = -1;
        for (int x = pane.left(); x <= pane.right(); ++x)
            for (int y = pane.top(); y <= pane.bottom(); ++y)
                if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200) {
                    if (first < 0)
                        first = x - pane.left();
                    last = x - pane.left();
                    break;
                }
        return std::pair(first, last);
    };
    for (int i = 0; i < 3; ++i) {
        const QLabel* pane = panes[i];
        QImage want(pane->size(), QImage::Format_RGB32);
        want.fill(QColor(97, 104, 121));
        {
            // The inner block ends the painter before the image is read.
            QPainter p(&want);
            p.setFont(pane->font());
            p.setPen(Qt::white);
            // The rectangle begins at column 2, which is the inset under test. A letter may leave
            // a little space before its first stroke, so the ink can start further right; both
            // pictures share that shift.
            p.drawText(QRect(2, 1, pane->width() - 4, pane->height() - 2),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pane->text());
        }
        const qreal dpr = shot.devicePixelRatio();
        // Scaled to device pixels, as the grabbed picture is measured in those.
        const QRect at(pane->mapTo(status, QPoint(0, 0)) * dpr, pane->size() * dpr);
        const auto drawn = inkColumns(shot, at);
        const auto wanted = inkColumns(want, want.rect());
        // Makes sure that the reference really holds ink. Without it, an empty pane and an empty
        // reference would both give -1 and count as equal.
        ASSERT_GE(wanted.first, 0) << i;
        EXPECT_EQ(drawn, wanted) << "pane " << i << " (" << pane->text().toStdString() << ")";
    }
}
