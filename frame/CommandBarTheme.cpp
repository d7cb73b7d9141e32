/*
 * Paints menus, tool bars, the menu bar and parts of the status bar and docking areas in its own
 * colours, and leaves the rest to Qt's Fusion style beneath it. polish prepares a widget's palette
 * and hooks the event filter onto tool bars and menus; painting then enters through drawPrimitive,
 * drawControl and drawComplexControl, which read the state bits and pass the work to the Draw
 * helpers. The sizes reported by pixelMetric, subElementRect and sizeFromContents have to agree
 * with what those helpers paint. Colours come from fixed constants and from m_table, whose entries
 * RefreshMetrics sets in the constructor.
 */
#include "frame/CommandBarTheme.h"

#include "frame/DockingPaneTheme.h"
#include "frame/FramePainting.h"
#include "frame/ToolBarExpandButton.h"

#include <QApplication>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// The object name Qt gives a tool bar's own extension button; drawComplexControl knows the button
// by it.
const char* const kExtensionButton = "qt_toolbar_ext_button";
// A menu's property: its current item was reached with the keyboard (not pointed at).
const char* const kKeyboardSelection = "corvalaKeyboardSelection";

// The expand glyph's intensities: a round button, a dark rim, light at the top and darker towards
// the bottom, with a small highlight up left; 255 outside the outline.
constexpr std::array<unsigned char, 256> MakeExpandGlyphMask()
{
    std::array<unsigned char, 256> mask{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The centre of 16 pixels lies between 7 and 8. Doubling keeps it in whole numbers: x
            // 0 gives -15 and x 15 gives 15.
            const int dx = 2 * x - 15, dy = 2 * y - 15; // half pixels from the centre
            const int d2 = dx * dx + dy * dy;
            int e = 255;
            if (d2 <= 15 * 15) {
                // Falls from 250 in the top row to 85 in the bottom one. No pixel inside the
                // circle gets 255, which BuildExpandGlyph takes for outside.
                e = 250 - 11 * y;
                // The highlight is centred at x 5.5, y 4.5 and has a radius of two pixels, 4 in
                // half pixels.
                const int hx = 2 * x - 11, hy = 2 * y - 9;
                if (hx * hx + hy * hy <= 16)
                    e = 254;
                if (d2 > 12 * 12)
                    e = 24;
            }
            mask[std::size_t(y * 16 + x)] = static_cast<unsigned char>(e);
        }
    }
    return mask;
}
constexpr std::array<unsigned char, 256> kExpandGlyphMask = MakeExpandGlyphMask();

QColor Q(COLORREF c) { return ToQColor(c); }

bool InToolBar(const QWidget* w) { return w && qobject_cast<const QToolBar*>(w->parentWidget()); }

bool InStatusBar(const QWidget* w) { return w && qobject_cast<const QStatusBar*>(w->parentWidget()); }

// A tab bar of panes that share a place.
bool IsPaneTabBar(const QWidget* w) { return qobject_cast<const QTabBar*>(w) && qobject_cast<const QMainWindow*>(w->parentWidget()); }

bool IsHorizontalBar(const QWidget* widget, const QStyleOption* option)
{
    // A tool bar's own orientation goes before the option's state. With neither a bar nor an
    // option the answer is horizontal.
    if (const auto* bar = qobject_cast<const QToolBar*>(widget))
        return bar->orientation() == Qt::Horizontal;
    return !option || (option->state & QStyle::State_Horizontal);
}

} // namespace

CCommandBarTheme::CCommandBarTheme(CThemeColorTable& table)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_table(table)
{
    setObjectName(QStringLiteral("CommandBarTheme"));
    // m_docking is still null here, so only this theme's own entries are written.
    RefreshMetrics();
}

CCommandBarTheme::~CCommandBarTheme() = default;

void CCommandBarTheme::RefreshMetrics()
{
    // The docking-pane theme writes its own 38 and 40 after.
    m_table.SetThemeEntries(RGB(80, 85, 100), RGB(174, 176, 189));
    BuildExpandGlyph();
    // A docking theme made before keeps its own entries in effect.
    if (m_docking)
        m_docking->RefreshMetrics();
}

const std::array<unsigned char, 256>& CCommandBarTheme::ExpandGlyphMask() { return kExpandGlyphMask; }

void CCommandBarTheme::BuildExpandGlyph()
{
    const int dark[3] = {GetRValue(kGlyphDark), GetGValue(kGlyphDark), GetBValue(kGlyphDark)};
    const int light[3] = {GetRValue(kGlyphLight), GetGValue(kGlyphLight), GetBValue(kGlyphLight)};
    QImage glyph(kGlyphSize, kGlyphSize, QImage::Format_ARGB32);
    for (int y = 0; y < kGlyphSize; ++y) {
        auto* row = reinterpret_cast<QRgb*>(glyph.scanLine(y));
        for (int x = 0; x < kGlyphSize; ++x) {
            // The mask has 16 values to a row, so this index fits it only while kGlyphSize is 16.
            const int e = kExpandGlyphMask[std::size_t(y * kGlyphSize + x)];
            if (e == 255) {
                // Alpha 0 makes the pixel transparent; its red is not seen.
                row[x] = qRgba(0, 255, 0, 0);
                continue;
            }
            int c[3];
            // Mixes from dark at 0 towards light at 255, dropping the fraction. With dark 20 and
            // light 220, the rim's 24 gives 20 + 24 * 200 / 255 = 38.
            for (int k = 0; k < 3; ++k)
                c[k] = dark[k] + e * (light[k] - dark[k]) / 255;
            row[x] = qRgb(c[0], c[1], c[2]);
        }
    }
    m_expandGlyph = glyph;
}

void CCommandBarTheme::DrawPopupExpandItem(QPainter& p, const QRect& item, bool hot) const
{
    if (hot)
        DrawControlBackground(p, item, false, true, false, false, false);
    const int gx = item.left() + (item.width() - kGlyphSize) / 2, gy = item.top() + 1;
    p.drawImage(gx, gy, m_expandGlyph);
    // Two chevrons pointing down, each two pixels thick.
    const QColor ink = m_table.Color(46);
    const int cx = gx + kGlyphSize / 2;
    for (int y0 : {gy + 4, gy + 8}) {
        // The two arms start at cx - 4 and cx + 2 and come one pixel closer in each row. In the
        // third row they cover cx - 2 to cx + 1 without a gap, which makes the point.
        for (int i = 0; i < 3; ++i) {
            p.fillRect(cx - 4 + i, y0 + i, 2, 1, ink);
            p.fillRect(cx + 2 - i, y0 + i, 2, 1, ink);
        }
    }
}

// A null widget or one that is no tool bar gives false, so the drawing and metric code can ask
// without testing first.
bool CCommandBarTheme::IsFloatingBar(const QWidget* bar)
{
    const auto* tb = qobject_cast<const QToolBar*>(bar);
    return tb && tb->isFloating();
}

// The first row below the title band. A font 13 pixels high gives 16 and so the least value, 18;
// one 20 pixels high gives 23.
int CCommandBarTheme::FloatingTitleBottom(const QFont& font) { return std::max(18, QFontMetrics(font).height() + 3); }

QRect CCommandBarTheme::FloatingTitleRect(const QWidget* bar)
{
    // QRect takes its second point as the last pixel inside, hence the two - 1. A bar 200 wide
    // gets a band from x 3 to 196, with three pixels free on either side.
    return QRect(QPoint(3, 3), QPoint(bar->width() - 3 - 1, FloatingTitleBottom(bar->font()) - 1));
}

void CCommandBarTheme::DrawFloatingTitle(QPainter& p, const QWidget* bar) const
{
    const QRect band = FloatingTitleRect(bar);
    p.fillRect(band, Q(kFloatingTitle));
    p.setPen(Q(kFloatingTitleText));
    p.setFont(bar->font());
    // The title starts five pixels into the band and is shortened with an ellipsis to the width
    // left after them.
    const QRect text = band.adjusted(5, 0, 0, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(bar->windowTitle(), Qt::ElideRight, text.width()));
}

// The slot for topLevelChanged: sender() is the bar that has just been docked or floated. Called
// outside a signal it is null, and the other overload then returns at once.
void CCommandBarTheme::KeepFloatingTitleRoom() { KeepFloatingTitleRoom(qobject_cast<QToolBar*>(sender())); }

int CCommandBarTheme::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const
{
    // The keyboard reaches disabled menu items too (drawn highlighted, they still do nothing).
    if (hint == SH_Menu_AllowActiveAndDisabled)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// Only watches. Both paths end in the base class's filter, so noting the selection or setting the
// margins does not itself keep an event from the menu or bar.
bool CCommandBarTheme::eventFilter(QObject* watched, QEvent* event)
{
    if (qobject_cast<QMenu*>(watched)) {
        // Whether the menu's current item was last reached with the keyboard or with the mouse. A
        // menu opens with nothing pointed at: an item current before the mouse moves over it was
        // chosen by the keyboard (the first item of a menu opened with its key).
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::Show)
            watched->setProperty(kKeyboardSelection, true);
        else if (event->type() == QEvent::MouseMove)
            watched->setProperty(kKeyboardSelection, false);
        return QProxyStyle::eventFilter(watched, event);
    }
    // The bar sets its layout's margins again on some changes; each time, before it lays out.
    if (event->type() == QEvent::LayoutRequest)
        KeepFloatingTitleRoom(qobject_cast<QToolBar*>(watched));
    return QProxyStyle::eventFilter(watched, event);
}

void CCommandBarTheme::KeepFloatingTitleRoom(QToolBar* bar)
{
    if (!bar || !bar->layout())
        return;
    // The layout's margins, as the bar sets them, with room for the title band while it floats.
    const int m = pixelMetric(PM_ToolBarItemMargin, nullptr, bar) + pixelMetric(PM_ToolBarFrameWidth, nullptr, bar);
    // The metrics here are 2 and 1, so m is 3 and a docked bar gets 3 on all sides. Floating with
    // a font up to 15 pixels high, the band is 18 + 1 and the margins become 19, 19, 3, 3.
    const int band = bar->isFloating() ? FloatingTitleBottom(bar->font()) + 1 : m;
    // The bar's layout places its first button at (top margin, left margin) but sizes itself by
    // the margins' sums, so the band's room goes into both.
    const QMargins margins(band, band, m, m);
    // New margins make the layout ask for another pass, which comes back here through eventFilter.
    // Writing them only when they differ lets that end.
    if (bar->layout()->contentsMargins() != margins)
        bar->layout()->setContentsMargins(margins);
}

// Null is allowed: RefreshMetrics and the tab drawing test for it. The tabs of docked panes are
// then drawn by the base style.
void CCommandBarTheme::SetDockingPaneTheme(std::shared_ptr<CDockingPaneTheme> theme) { m_docking = std::move(theme); }

QPalette CCommandBarTheme::standardPalette() const
{
    const QColor body = Q(kBody), dock = Q(kDock), black(0, 0, 0), white(255, 255, 255);
    // Qt derives a full palette from this one button colour, so roles not set below still have a
    // matching value.
    QPalette pal(body);
    // The three groups share most roles. Only the disabled one differs, in its text colours, its
    // field background and its highlight.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        pal.setColor(g, QPalette::Window, body);
        pal.setColor(g, QPalette::WindowText, off ? Q(kDisabledText) : black);
        pal.setColor(g, QPalette::Button, body);
        pal.setColor(g, QPalette::ButtonText, off ? Q(kDisabledText) : black);
        pal.setColor(g, QPalette::Base, off ? body : QColor(236, 237, 240));
        pal.setColor(g, QPalette::AlternateBase, QColor(222, 224, 229));
        pal.setColor(g, QPalette::Text, off ? Q(kStatus) : black);
        pal.setColor(g, QPalette::BrightText, white);
        pal.setColor(g, QPalette::Light, QColor(174, 176, 189));
        pal.setColor(g, QPalette::Midlight, QColor(154, 158, 170));
        pal.setColor(g, QPalette::Mid, Q(kStatus));
        pal.setColor(g, QPalette::Dark, dock);
        pal.setColor(g, QPalette::Shadow, QColor(19, 20, 23));
        pal.setColor(g, QPalette::Highlight, off ? Q(kStatus) : Q(kChecked));
        pal.setColor(g, QPalette::HighlightedText, white);
        pal.setColor(g, QPalette::ToolTipBase, dock);
        pal.setColor(g, QPalette::ToolTipText, white);
        pal.setColor(g, QPalette::Link, QColor(0, 53, 145));
        pal.setColor(g, QPalette::LinkVisited, QColor(22, 30, 54));
        pal.setColor(g, QPalette::PlaceholderText, Q(kStatus));
    }
    return pal;
}

// What the caller's palette held is replaced completely, not merged.
void CCommandBarTheme::polish(QPalette& palette) { palette = standardPalette(); }

// Can run more than once for the same widget, for instance when the style is set again, so its
// steps must bear repeating: the connection is unique and the filter is taken off before it is put
// on.
void CCommandBarTheme::polish(QWidget* widget)
{
    // The base style goes first, so the palette changes below are made on top of what it sets.
    QProxyStyle::polish(widget);
    if (qobject_cast<QMainWindow*>(widget)) {
        // The dock areas and the gaps between bars and panes.
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, Q(kDock));
        widget->setPalette(pal);
    } else if (qobject_cast<QStatusBar*>(widget)) {
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, Q(kStatus));
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::Disabled, QPalette::WindowText, Q(kStatus));
        widget->setPalette(pal);
        // Without this the status bar would not fill itself with the Window colour set above.
        widget->setAutoFillBackground(true);
    } else if (auto* bar = qobject_cast<QToolBar*>(widget)) {
        // Qt::UniqueConnection works with a member function and not with a lambda. The empty
        // qOverload picks the slot without a parameter, which finds its bar through sender().
        connect(bar, &QToolBar::topLevelChanged, this, qOverload<>(&CCommandBarTheme::KeepFloatingTitleRoom),
                Qt::UniqueConnection);
        bar->removeEventFilter(this);
        bar->installEventFilter(this);
    } else if (qobject_cast<QMenu*>(widget)) {
        widget->removeEventFilter(this);
        widget->installEventFilter(this);
    } else if (qobject_cast<QMenuBar*>(widget)) {
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, Q(kDock));
        widget->setPalette(pal);
    }
}

void CCommandBarTheme::DrawThreeDFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) const
{
    // The top and left lines stop one pixel short, so the top-right and bottom-left corners go to
    // the other colour. In a 10 by 10 frame the top line covers x 0 to 8 and the pixel at 9, 0 is
    // painted last.
    p.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    p.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    p.fillRect(r.left() + 1, r.bottom(), r.width() - 1, 1, bottomRight);
    p.fillRect(r.right(), r.top() + 1, 1, r.height() - 1, bottomRight);
    p.fillRect(r.right(), r.top(), 1, 1, bottomRight);
    p.fillRect(r.left(), r.bottom(), 1, 1, bottomRight);
}

// Paints the state of a button or item and returns true, or paints nothing and returns false when
// it has no state to show; what lies beneath then stays visible.
bool CCommandBarTheme::DrawControlBackground(QPainter& p, const QRect& r, bool checked, bool hot, bool pressed,
                                             bool popupOpen, bool onMenuBar) const
{
    QColor fill, frame;
    // The order decides between states that hold together. An open pop-up beats the rest, and hot
    // with pressed looks the same whether or not the control is checked. Pressed without hot, as
    // when the pointer is dragged off, falls through to the plain hot look.
    if (popupOpen) {
        fill = Q(kChecked), frame = m_table.Color(43);
    } else if (checked && !hot && !pressed) {
        fill = Q(kChecked), frame = m_table.Color(50);
    } else if (checked && hot && !pressed) {
        fill = Q(kHot), frame = m_table.Color(50);
    } else if (hot && pressed) {
        fill = Q(kChecked), frame = m_table.Color(50);
    } else if (hot || pressed) {
        fill = Q(kHot), frame = m_table.Color(32);
    } else {
        return false;
    }
    p.fillRect(r, fill);
    PaintFrame1(p, r, frame);
    // Must follow the frame, whose corner pixels it paints over with the dock colour. Menu bar
    // items and controls with an open pop-up keep square corners.
    if (!onMenuBar && !popupOpen) {
        // Rounded corners.
        const QColor dock = Q(kDock);
        p.fillRect(r.left(), r.top(), 1, 1, dock);
        p.fillRect(r.right(), r.top(), 1, 1, dock);
        p.fillRect(r.left(), r.bottom(), 1, 1, dock);
        p.fillRect(r.right(), r.bottom(), 1, 1, dock);
    }
    return true;
}

void CCommandBarTheme::DrawToolBarBackground(QPainter& p, const QRect& r, Qt::ToolBarArea area) const
{
    const QColor dock = Q(kDock), body = Q(kBody), shadow = Q(kShadow);
    // The whole bar gets the dock colour first; the body is then laid over it, and what the body
    // leaves free shows as the margin.
    p.fillRect(r, dock);
    if (area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea) {
        // The top three pixels stay in the dock colour; the shadow runs down the right column.
        const QRect b(r.left() + 1, r.top() + 3, r.width() - 2, r.height() - 3);
        p.fillRect(b, body);
        p.fillRect(b.left(), b.top(), 1, 1, dock);
        p.fillRect(b.right(), b.top(), 1, 1, dock);
        p.fillRect(b.left(), b.bottom(), 1, 1, dock);
        p.fillRect(b.right(), b.bottom(), 1, 1, dock);
        p.fillRect(r.right(), r.top() + 5, 1, r.height() - 7, shadow);
    } else {
        // The leftmost three pixels stay in the dock colour; the shadow runs along the bottom row.
        const QRect b(r.left() + 3, r.top() + 1, r.width() - 3, r.height() - 2);
        p.fillRect(b, body);
        p.fillRect(b.left(), b.top(), 1, 1, dock);
        p.fillRect(b.right(), b.top(), 1, 1, dock);
        p.fillRect(b.left(), b.bottom(), 1, 1, dock);
        p.fillRect(b.right(), b.bottom(), 1, 1, dock);
        // For a bar 100 wide and 30 high the body covers x 3 to 99 and y 1 to 28, and the shadow
        // covers x 5 to 97 in row 29, set in by two pixels at both ends.
        p.fillRect(r.left() + 5, r.bottom(), r.width() - 7, 1, shadow);
    }
}

void CCommandBarTheme::DrawExpandButton(QPainter& p, const QRect& r, bool horizontal, bool checked, bool hot,
                                        bool hidesControls) const
{
    // Checked goes before hot, so an open button does not change when the pointer passes over it.
    p.fillRect(r, checked ? m_table.Color(36) : hot ? m_table.Color(31) : Q(kDock));
    const QColor glyph = m_table.Color(checked ? 46 : hot ? 45 : 46);
    // The glyph of a horizontal bar, drawn in a frame whose x runs along the bar; a vertical
    // bar's is the same turned by 90 degrees.
    const int along = horizontal ? r.width() : r.height();
    const int across = horizontal ? r.height() : r.width();
    // Takes a along the bar and b across it. On a vertical bar b counts from the right edge and
    // width and height change places: with across 20, b 10 and h 1 the stroke lies at x 9. The
    // offset is added after the turn, so the light copy lies below and to the right on either bar.
    auto px = [&](int a, int b, int w, int h, const QColor& c, int offset) {
        if (horizontal)
            p.fillRect(r.left() + a + offset, r.top() + b + offset, w, h, c);
        else
            p.fillRect(r.left() + across - b - h + offset, r.top() + a + offset, h, w, c);
    };
    auto draw = [&](const QColor& c, int offset) {
        // Centres the five pixel glyph: a button 12 long gives 4, so it covers 4 to 8.
        const int cx = along / 2 - 2;
        // A short bar 10 pixels above the end, a small triangle below it.
        px(cx, across - 10, 5, 1, c, offset);
        px(cx, across - 8, 5, 1, c, offset);
        px(cx + 1, across - 7, 3, 1, c, offset);
        px(cx + 2, across - 6, 1, 1, c, offset);
        // Two double chevrons near the start: the bar hides some of its buttons.
        for (int k = 0; hidesControls && k < 2; ++k) {
            // The chevrons start at 2 and 6. Their rows step out to x + 2 and back again, so they
            // point along the bar.
            const int x = 2 + 4 * k;
            px(x, 4, 2, 1, c, offset);
            px(x + 1, 5, 2, 1, c, offset);
            px(x + 2, 6, 2, 1, c, offset);
            px(x + 1, 7, 2, 1, c, offset);
            px(x, 8, 2, 1, c, offset);
        }
    };
    // The white copy goes first and the glyph over it, which leaves a light edge at the lower
    // right. In the other order the white would cover parts of the glyph.
    draw(QColor(255, 255, 255), 1);
    draw(glyph, 0);
}

void CCommandBarTheme::DrawMenuItem(QPainter& p, const QStyleOptionMenuItem& item, const QWidget* menu) const
{
    const QRect r = item.rect;
    const int menuRight = menu ? menu->width() - 1 : r.right() + 1;
    // sizeFromContents reserves the same kPopupIconWidth + 14 on the left and 20 on the right. The
    // numbers must change together, or text and shortcut run into each other.
    const int textLeft = kPopupIconWidth + 14;
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        // Two lines just above the next item.
        p.fillRect(textLeft, r.bottom() - 1, menuRight - 1 - textLeft, 1, m_table.Color(39));
        p.fillRect(textLeft, r.bottom(), menuRight - 1 - textLeft, 1, Q(kStatus));
        return;
    }
    const bool enabled = item.state & State_Enabled;
    // styleHint lets the selection rest on disabled items, so being selected is not enough to
    // count as hot.
    const bool hot = enabled && (item.state & State_Selected);
    // A disabled item is highlighted only when the keyboard selected it.
    const bool keyboardSelected = !enabled && (item.state & State_Selected) && menu &&
                                  menu->property(kKeyboardSelection).toBool();
    const bool checked = item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
    if (hot || keyboardSelected)
        DrawControlBackground(p, r, false, true, false, false, false);
    const QRect column(r.left() + 1, r.top() + 1, kPopupIconWidth + 2, r.height() - 2);
    // Painted after the highlight of the whole row, so the mark of a checked item stays visible on
    // a hot one.
    if (checked)
        DrawControlBackground(p, column, true, hot, false, false, false);
    if (!item.icon.isNull()) {
        // An item with an icon shows no tick: the framed column and the icon's On state tell that
        // it is checked.
        const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pm = item.icon.pixmap(QSize(16, 16), mode, checked ? QIcon::On : QIcon::Off);
        p.drawPixmap(column.left() + (column.width() - 16) / 2, column.top() + (column.height() - 16) / 2, pm);
    } else if (checked) {
        // A tick.
        const QColor ink = enabled ? QColor(0, 0, 0) : Q(kDisabledText);
        const QPoint c = column.center();
        // Each pass adds one column to the short stroke falling towards the centre and one to the
        // stroke rising from it, all three pixels high. The fill after the loop gives the rising
        // stroke a fourth column.
        for (int i = 0; i < 3; ++i) {
            p.fillRect(c.x() - 3 + i, c.y() - 1 + i, 1, 3, ink);
            p.fillRect(c.x() + i, c.y() + 1 - i, 1, 3, ink);
        }
        p.fillRect(c.x() + 3, c.y() - 2, 1, 3, ink);
    }
    const QColor ink = enabled ? QColor(0, 0, 0) : Q(kDisabledText);
    p.setPen(ink);
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
    // Asked through proxy(), so a style wrapped around this one can still decide whether the
    // mnemonics are underlined.
    if (!proxy()->styleHint(SH_UnderlineShortcut, &item, menu))
        flags |= Qt::TextHideMnemonic;
    QString text = item.text, shortcut;
    // Qt puts the shortcut behind a tab in the item's text: "Open\tCtrl+O" is split into "Open"
    // and "Ctrl+O".
    const qsizetype tab = text.indexOf(u'\t');
    if (tab >= 0) {
        shortcut = text.mid(tab + 1);
        text.truncate(tab);
    }
    // Text and shortcut share this rectangle, one aligned left and the other right. The 20 pixels
    // kept free at its end hold the submenu arrow.
    const QRect textRect(textLeft, r.top(), r.right() - 20 - textLeft, r.height());
    p.setFont(item.font);
    p.drawText(textRect, flags | Qt::AlignLeft, text);
    if (!shortcut.isEmpty())
        p.drawText(textRect, flags | Qt::AlignRight, shortcut);
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        const int x = r.right() - 10, y = r.center().y();
        // Columns 7, 5, 3 and 1 pixels high make a triangle that points right.
        for (int i = 0; i < 4; ++i)
            p.fillRect(x + i, y - 3 + i, 1, 7 - 2 * i, ink);
    }
}

void CCommandBarTheme::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                                     const QWidget* widget) const
{
    // A case that returns has finished the element, even where it paints nothing; one that breaks
    // leaves it to the base style.
    switch (element) {
    case PE_PanelMenuBar:
        p->fillRect(option->rect, Q(kDock));
        return;
    case PE_PanelMenu:
        if (qobject_cast<const QMenu*>(widget)) {
            const QRect r = option->rect;
            p->fillRect(r, Q(kBody));
            // The icon column.
            p->fillRect(QRect(QPoint(1, 2), QPoint(kPopupIconWidth + 5 - 1, r.height() - 4 - 1)), Q(kDock));
            return;
        }
        break;
    case PE_FrameMenu:
        if (qobject_cast<const QMenu*>(widget))
            DrawThreeDFrame(*p, option->rect, m_table.Color(43), m_table.Color(41));
        else
            DrawThreeDFrame(*p, option->rect, m_table.Color(43), m_table.Color(51));
        return;
    case PE_IndicatorToolBarHandle: {
        // subElementRect gives a floating bar's title band as its handle, so the title is painted
        // when Qt asks for the handle.
        if (IsFloatingBar(widget)) {
            DrawFloatingTitle(*p, widget);
            return;
        }
        // Dots two pixels square, one every four pixels along the bar's start.
        const QRect bar = widget ? widget->rect() : option->rect;
        const QColor c = m_table.Color(38);
        if (IsHorizontalBar(widget, option)) {
            for (int y = 5; y < bar.height() - 8; y += 4)
                p->fillRect(5, y, 2, 2, c);
        } else {
            for (int x = 5; x < bar.width() - 8; x += 4)
                p->fillRect(x, 6, 2, 2, c);
        }
        return;
    }
    // Nothing is drawn, so a separator shows as a gap in the bar's body.
    case PE_IndicatorToolBarSeparator:
        return;
    // The first pane is told by its position: a widget that starts within 10 pixels of the bar's
    // left edge gets no frame.
    case PE_FrameStatusBarItem:
        // Panes after the first get a frame, one pixel taller at the top.
        if (widget && widget->x() > 10)
            PaintFrame1(*p, option->rect.adjusted(0, -1, 0, 0), m_table.Color(43));
        return;
    case PE_IndicatorDockWidgetResizeHandle:
        p->fillRect(option->rect, Q(kDock));
        return;
    // No frame is painted, though pixelMetric still reserves its width.
    case PE_FrameDockWidget:
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, p, widget);
}

void CCommandBarTheme::drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                                   const QWidget* widget) const
{
    switch (element) {
    case CE_MenuBarEmptyArea:
        p->fillRect(option->rect, Q(kDock));
        return;
    case CE_MenuBarItem:
        // The cast gives null for an option of another type; the item then goes to the base style.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            p->fillRect(item->rect, Q(kDock));
            const bool enabled = item->state & State_Enabled;
            // Selected with Sunken means the item's menu is open, Selected alone that the pointer
            // or keyboard is on it. open and hot are never both true, and a disabled item is
            // neither.
            const bool open = enabled && (item->state & State_Selected) && (item->state & State_Sunken);
            const bool hot = enabled && (item->state & State_Selected) && !open;
            DrawControlBackground(*p, item->rect, false, hot, false, open, true);
            p->setPen(!enabled ? Q(kDisabledText) : hot ? QColor(19, 20, 23) : QColor(255, 255, 255));
            int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
            if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget))
                flags |= Qt::TextHideMnemonic;
            p->drawText(item->rect, flags, item->text);
            return;
        }
        break;
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            DrawMenuItem(*p, *item, widget);
            return;
        }
        break;
    // The background painted for PE_PanelMenu, with its icon column, stays as it is.
    case CE_MenuEmptyArea:
        return;
    case CE_ToolBar:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionToolBar*>(option)) {
            const auto* tb = qobject_cast<const QToolBar*>(widget);
            if (tb && (tb->isWindow() || bar->toolBarArea == Qt::NoToolBarArea)) {
                p->fillRect(bar->rect, Q(kBody)); // a floating or popped-out bar: framed as a pop-up
                return;
            }
            Qt::ToolBarArea area = bar->toolBarArea;
            // A QToolBar without an area has returned above, so this is reached only with a widget
            // of another type or none. The orientation then stands in for the area.
            if (area == Qt::NoToolBarArea)
                area = IsHorizontalBar(widget, option) ? Qt::TopToolBarArea : Qt::LeftToolBarArea;
            DrawToolBarBackground(*p, bar->rect, area);
            return;
        }
        break;
    case CE_SizeGrip: {
        // Three diagonal strokes at the bottom-right corner, each three pixels thick.
        const QRect r = option->rect;
        const QColor c = m_table.Color(43);
        for (int k = 0; k < 3; ++k) {
            // The strokes start 3, 8 and 13 pixels from the corner and are three diagonals thick,
            // so they take 3 to 5, 8 to 10 and 13 to 15 with two pixels free between them.
            const int d = 3 + 5 * k;
            for (int t = 0; t < 3; ++t)
                for (int i = 0; i <= d + t; ++i)
                    p->fillRect(r.right() - i, r.bottom() - (d + t) + i, 1, 1, c);
        }
        return;
    }
    case CE_ShapedFrame:
        if (InStatusBar(widget))
            return; // the status bar frames its panes itself
        break;
    case CE_TabBarTab:
        // Other tab bars, and pane tabs while no docking theme is set, go to the base style.
        if (m_docking && IsPaneTabBar(widget)) {
            if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
                p->setFont(widget->font());
                m_docking->DrawTab(*p, tab->rect, tab->state & State_Selected, tab->icon, tab->text);
                return;
            }
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, p, widget);
}

void CCommandBarTheme::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                                          const QWidget* widget) const
{
    // Only buttons placed directly in a tool bar are painted here; a tool button anywhere else
    // keeps the base style's look.
    if (control == CC_ToolButton && InToolBar(widget)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            const bool enabled = button->state & State_Enabled;
            const bool checked = button->state & State_On;
            const bool hot = enabled && (button->state & State_MouseOver);
            const bool pressed = button->state & State_Sunken;
            // Both kinds of expand button are sorted out before the normal button is painted,
            // since they have a glyph of their own and neither icon nor text. The program's button
            // is asked whether its bar hides controls.
            if (const auto* expand = qobject_cast<const CToolBarExpandButton*>(widget)) {
                DrawExpandButton(*p, button->rect, IsHorizontalBar(widget->parentWidget(), option), checked, hot,
                                 expand->BarHidesControls());
                return;
            }
            // Qt shows this button only when some of the bar's items do not fit, so the chevrons
            // are always drawn.
            if (widget->objectName() == QLatin1String(kExtensionButton)) {
                // Qt's own, on a bar without the program's expand button.
                DrawExpandButton(*p, button->rect, IsHorizontalBar(widget->parentWidget(), option), checked, hot, true);
                return;
            }
            DrawControlBackground(*p, button->rect, checked, hot, pressed, false, false);
            if (!button->icon.isNull()) {
                const QPixmap pm = button->icon.pixmap(button->iconSize, enabled ? QIcon::Normal : QIcon::Disabled,
                                                       checked ? QIcon::On : QIcon::Off);
                // The size without the screen's scale: a 32 pixel pixmap at ratio 2 counts as 16,
                // the unit the button's rectangle uses. Centring by raw pixels would shift the
                // icon on such a screen.
                const QSize s = pm.deviceIndependentSize().toSize();
                p->drawPixmap(button->rect.left() + (button->rect.width() - s.width()) / 2,
                              button->rect.top() + (button->rect.height() - s.height()) / 2, pm);
            } else {
                p->setPen(enabled ? QColor(0, 0, 0) : Q(kDisabledText));
                p->drawText(button->rect, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
            }
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, p, widget);
}

// The drawing helpers and KeepFloatingTitleRoom count on these numbers. Item margin 2 and frame
// width 1 add up to the 3 pixels a docked bar keeps around its buttons.
int CCommandBarTheme::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ToolBarHandleExtent:
        if (IsFloatingBar(widget))
            return 0; // the title band takes the gripper's place, above the buttons
        return IsHorizontalBar(widget, option) ? 6 : 9;
    case PM_ToolBarFrameWidth:
        return 1;
    case PM_ToolBarItemMargin:
        return 2;
    case PM_ToolBarItemSpacing:
        return 1;
    case PM_ToolBarExtensionExtent:
        // A bar with the program's expand button keeps Qt's own out of sight.
        return CToolBarExpandButton::Of(widget) ? 0 : kExpandExtent;
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
        return 0;
    case PM_MenuVMargin:
        return 1;
    case PM_MenuBarPanelWidth:
        return 0;
    case PM_DockWidgetFrameWidth:
        return CDockingPaneTheme::kFloatingFrameWidth;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect CCommandBarTheme::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    // A floating bar's handle extent is 0, so a handle measured by it would have no width. The
    // title band takes its place, and DrawFloatingTitle paints the same rectangle.
    if (element == SE_ToolBarHandle && IsFloatingBar(widget))
        return FloatingTitleRect(widget);
    return QProxyStyle::subElementRect(element, option, widget);
}

QSize CCommandBarTheme::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                         const QWidget* widget) const
{
    if (type == CT_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // Five pixels high: DrawMenuItem paints its two lines in the last two rows and leaves
            // the others as space.
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return QSize(size.width(), 5);
            QString text = item->text;
            const qsizetype tab = text.indexOf(u'\t');
            // Text 60 wide with a shortcut 40 wide needs 34 + 60 + 24 + 40 = 158 pixels besides
            // kPopupIconWidth. The 24 keeps the two apart.
            int width = kPopupIconWidth + 14 + 20 + item->fontMetrics.horizontalAdvance(text.left(tab < 0 ? text.size() : tab));
            if (tab >= 0)
                width += 24 + item->fontMetrics.horizontalAdvance(text.mid(tab + 1));
            // Never narrower than the contents Qt measured. A font 13 pixels high gives 21 and so
            // the least height, 22; one 16 high gives 24.
            return QSize(std::max(width, size.width()), std::max(22, item->fontMetrics.height() + 8));
        }
    }
    // The base style's size is kept and only a height below 20 is raised.
    if (type == CT_MenuBarItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget).expandedTo(QSize(0, 20));
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}
