#pragma once

#include "frame/ThemeColorTable.h"

#include <QColor>

class QFont;
class QIcon;
class QPainter;
class QRect;
class QString;

// How the docking panes look: their captions, the frame of a floating pane, the caption buttons
// and the tabs of panes that share a place. Its colour refresh writes the shared table's entries;
// made after the command-bar theme, its values for 38 and 40 are the ones in effect.
class CDockingPaneTheme {
public:
    static constexpr COLORREF kPaneFace = RGB(132, 137, 150);     // pane background, floating caption start
    static constexpr COLORREF kFrame = RGB(80, 85, 100);          // floating caption end, frame colour
    static constexpr COLORREF kCaptionFill = RGB(126, 135, 147);
    static constexpr COLORREF kCaptionTop = RGB(122, 127, 138);
    static constexpr COLORREF kCaptionBottom = RGB(74, 84, 98);
    static constexpr COLORREF kTabFace = RGB(97, 104, 121);       // an unselected tab
    static constexpr int kPinButton = 9900;
    static constexpr int kCloseButton = 9901;
    static constexpr int kFloatingFrameWidth = 8;
    static constexpr int kTitleLeft = 14;
    static constexpr int kButtonsRightInset = 4;
    static constexpr int kButtonSize = 14;

    explicit CDockingPaneTheme(CThemeColorTable& table = CThemeColorTable::Shared());

    void RefreshMetrics();
    const CThemeColorTable& Colors() const { return m_table; }

    // The caption is two pixels taller than a blank in its font, and at least 20 pixels high.
    static int CaptionHeightForText(int blankHeight) { return blankHeight >= 18 ? blankHeight + 2 : 20; }
    static int CaptionHeight(const QFont& font);

    // A caption over rect; its buttons start at buttonsLeft (x), the title ends 2 pixels before.
    void DrawCaption(QPainter& p, const QRect& rect, const QString& title, int buttonsLeft, bool floating) const;
    // The eight nested frames around a floating pane's window.
    void DrawFloatingFrame(QPainter& p, const QRect& window) const;
    void DrawCaptionButton(QPainter& p, const QRect& button, int id, bool hot, bool pressed) const;
    QColor CaptionButtonColor(bool hot, bool pressed) const;
    void DrawTab(QPainter& p, const QRect& rect, bool selected, const QIcon& icon, const QString& text) const;

    // The few system colours the panes use, fixed to suit the program's colours.
    static QColor SysColor(int index);

private:
    CThemeColorTable& m_table;
};
