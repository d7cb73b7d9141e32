/*
 * Paints the captions, floating frames, caption buttons and tabs of docking panes from fixed
 * colours plus a few entries of a colour table held by reference. Construction writes two colours
 * into that table, so its other readers see them too. The drawing methods keep no state between
 * calls: the caller passes rectangles, hot and pressed flags and titles, and the methods that
 * change the painter's pen or hints restore them before they return.
 */
#include "frame/DockingPaneTheme.h"
#include "frame/FramePainting.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>

CDockingPaneTheme::CDockingPaneTheme(CThemeColorTable& table) : m_table(table) { RefreshMetrics(); }

void CDockingPaneTheme::RefreshMetrics()
{
    m_table.SetThemeEntries(RGB(39, 65, 118), RGB(204, 206, 210));
}

int CDockingPaneTheme::CaptionHeight(const QFont& font)
{
    // A blank's text extent is as high as the font's lines.
    return CaptionHeightForText(QFontMetrics(font).height());
}

// The answers are constants, so the panes look the same whatever palette the desktop has. An index
// not listed here gives black.
QColor CDockingPaneTheme::SysColor(int index)
{
    switch (index) {
    case 2: return ToQColor(kPaneFace);             // active caption: a selected tab
    case 14: return QColor(0, 0, 0);                // highlight text: a selected tab's title
    case 15: return ToQColor(kPaneFace);            // button face
    case 18: return QColor(255, 255, 255);          // button text: an unselected tab's title
    case 20: return QColor(255, 255, 255);          // button highlight
    default: return QColor(0, 0, 0);
    }
}

void CDockingPaneTheme::DrawCaption(QPainter& p, const QRect& rect, const QString& title, int buttonsLeft,
                                    bool floating) const
{
    p.save();
    if (floating) {
        QLinearGradient g(rect.topLeft(), rect.bottomLeft());
        g.setColorAt(0, ToQColor(kPaneFace));
        g.setColorAt(1, ToQColor(kFrame));
        p.fillRect(rect, g);
    } else {
        p.fillRect(rect, ToQColor(kCaptionFill));
        // The rounded band of the caption: one pixel of the fill shows at its ends.
        QLinearGradient g(rect.topLeft(), rect.bottomLeft());
        g.setColorAt(0, ToQColor(kCaptionTop));
        g.setColorAt(1, ToQColor(kCaptionBottom));
        p.fillRect(rect.adjusted(1, 0, -1, 0), g);
        // Painted after the gradient, to cover its first row: the band then starts one pixel below
        // the caption's top edge.
        p.fillRect(rect.left() + 1, rect.top(), rect.width() - 2, 1, ToQColor(kCaptionFill));
    }
    // With rect.left() 0 and buttonsLeft 180 the title gets 180 - 2 - 14 = 164 pixels. A caption
    // too narrow for that gives zero width, never a negative one.
    const QRect text(rect.left() + kTitleLeft, rect.top(), std::max(0, buttonsLeft - 2 - (rect.left() + kTitleLeft)),
                     rect.height());
    p.setPen(QColor(255, 255, 255));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
    p.restore();
}

void CDockingPaneTheme::DrawFloatingFrame(QPainter& p, const QRect& window) const
{
    const QColor c43 = m_table.Color(43), frame = ToQColor(kFrame), face = ToQColor(kPaneFace);
    const QColor rings[kFloatingFrameWidth] = {c43, frame, frame, frame, c43, frame, face, face};
    QRect r = window;
    // From the outside in, each ring one pixel further: a window 200 pixels wide keeps 184 inside
    // the eight rings. The array's size is the frame's width, so the two must change together.
    for (const QColor& c : rings) {
        PaintFrame1(p, r, c);
        r.adjust(1, 1, -1, -1);
    }
}

QColor CDockingPaneTheme::CaptionButtonColor(bool hot, bool pressed) const
{
    return m_table.Color(hot || pressed ? 44 : 40);
}

// Draws the glyph alone, over a caption already painted. An id other than the close or pin button
// draws nothing.
void CDockingPaneTheme::DrawCaptionButton(QPainter& p, const QRect& button, int id, bool hot, bool pressed) const
{
    const QColor c = CaptionButtonColor(hot, pressed);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPoint m = button.center();
    if (id == kCloseButton) {
        // An X of two diagonals, each two pixels thick.
        for (int i = -4; i < 4; ++i) {
            // At i = -4 the strokes start at x - 4 and x + 3, at i = 3 at x + 3 and x - 4: the
            // extra -1 makes the two-pixel strokes mirror each other.
            p.fillRect(m.x() + i, m.y() + i, 2, 1, c);
            p.fillRect(m.x() - i - 1, m.y() + i, 2, 1, c);
        }
    } else if (id == kPinButton) {
        p.fillRect(m.x() - 2, m.y() - 4, 5, 6, c);
        p.fillRect(m.x() - 4, m.y() + 2, 9, 1, c);
        p.fillRect(m.x(), m.y() + 3, 1, 3, c);
    }
    p.restore();
}

void CDockingPaneTheme::DrawTab(QPainter& p, const QRect& rect, bool selected, const QIcon& icon,
                                const QString& text) const
{
    p.save();
    if (selected) {
        p.fillRect(rect, SysColor(2));
    } else {
        p.fillRect(rect, ToQColor(kTabFace));
        const QColor c52 = m_table.Color(52);
        // The four edges stop one pixel short of the corners, which keep the tab's face colour and
        // so look rounded.
        p.fillRect(rect.left() + 1, rect.top(), rect.width() - 2, 1, c52);
        p.fillRect(rect.left() + 1, rect.bottom(), rect.width() - 2, 1, c52);
        p.fillRect(rect.left(), rect.top() + 1, 1, rect.height() - 2, c52);
        p.fillRect(rect.right(), rect.top() + 1, 1, rect.height() - 2, c52);
    }
    int x = rect.left() + 4;
    if (!icon.isNull()) {
        const int s = 16;
        icon.paint(&p, QRect(x, rect.top() + (rect.height() - s) / 2, s, s));
        x += s + 2;
    }
    // In a tab from x = 0 to 99 with an icon, the text starts at 22 and is 99 - 3 - 22 = 74 pixels
    // wide.
    const QRect t(x, rect.top(), std::max(0, rect.right() - 3 - x), rect.height());
    p.setPen(SysColor(selected ? 14 : 18));
    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text, Qt::ElideRight, t.width()));
    p.restore();
}
