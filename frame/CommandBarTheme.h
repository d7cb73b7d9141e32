#pragma once

#include "frame/ThemeColorTable.h"

#include <QImage>
#include <QProxyStyle>

#include <array>

#include <memory>

class CDockingPaneTheme;

// The program's look for its command bars: the menu bar, the tool bars, pop-up menus and the
// status bar in dark slate colours, over a standard style that draws everything else. It also
// sets the application palette to the same colours, and hands the tabs of panes that share a
// place to the docking-pane theme.
class CCommandBarTheme : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr COLORREF kDock = RGB(80, 85, 100);        // menu bar, dock areas, expand button
    static constexpr COLORREF kBody = RGB(132, 137, 150);      // tool bar body, menus, backgrounds
    static constexpr COLORREF kShadow = RGB(59, 59, 59);       // tool bar shadow line
    static constexpr COLORREF kStatus = RGB(97, 104, 121);     // status bar, menu separators
    static constexpr COLORREF kChecked = RGB(85, 152, 233);
    static constexpr COLORREF kHot = RGB(124, 191, 255);
    static constexpr COLORREF kDisabledText = RGB(174, 176, 189);
    static constexpr COLORREF kFloatingTitle = RGB(42, 102, 201);     // a floating tool bar's title band
    static constexpr COLORREF kFloatingTitleText = RGB(224, 224, 224);
    static constexpr COLORREF kGlyphDark = RGB(129, 169, 226);        // the expand glyph's two ends
    static constexpr COLORREF kGlyphLight = RGB(227, 239, 254);
    static constexpr int kPopupIconWidth = 20;
    static constexpr int kExpandExtent = 12;
    static constexpr int kPopupExpandHeight = 18;
    static constexpr int kGlyphSize = 16;

    explicit CCommandBarTheme(CThemeColorTable& table = CThemeColorTable::Shared());
    ~CCommandBarTheme() override;

    void RefreshMetrics();

    // The round shaded button of a menu's expand item, rebuilt by each refresh: 16 x 16 pixels
    // shaded between the two glyph colours by a fixed intensity mask; mask value 255 leaves a
    // pixel transparent (pure green in the image, alpha 0).
    const QImage& ExpandGlyph() const { return m_expandGlyph; }
    static const std::array<unsigned char, 256>& ExpandGlyphMask();
    // The menu item that shows a menu's hidden commands: the glyph centred one pixel below its top
    // with two chevrons pointing down over it.
    void DrawPopupExpandItem(QPainter& p, const QRect& item, bool hot) const;

    // A floating tool bar's title band runs from (3, 3) to (width - 3, h), h the height of a line
    // of the title font plus 3 and at least 18; the bar is dragged by it.
    static int FloatingTitleBottom(const QFont& font);
    static QRect FloatingTitleRect(const QWidget* bar);
    static bool IsFloatingBar(const QWidget* bar);
    void SetDockingPaneTheme(std::shared_ptr<CDockingPaneTheme> theme);
    const std::shared_ptr<CDockingPaneTheme>& DockingPaneTheme() const { return m_docking; }

    QPalette standardPalette() const override;
    void polish(QPalette& palette) override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void KeepFloatingTitleRoom();

private:
    CThemeColorTable& m_table;
    QImage m_expandGlyph;
    std::shared_ptr<CDockingPaneTheme> m_docking;

    // The fill and frame of a button or menu item by its state; false when nothing is drawn.
    bool DrawControlBackground(QPainter& p, const QRect& r, bool checked, bool hot, bool pressed, bool popupOpen,
                               bool onMenuBar) const;
    void DrawToolBarBackground(QPainter& p, const QRect& bar, Qt::ToolBarArea area) const;
    // The expand button at a tool bar's end; the chevrons only while the bar hides controls.
    void DrawExpandButton(QPainter& p, const QRect& r, bool horizontal, bool checked, bool hot,
                          bool hidesControls) const;
    void DrawMenuItem(QPainter& p, const class QStyleOptionMenuItem& item, const QWidget* menu) const;
    void DrawThreeDFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) const;
    void DrawFloatingTitle(QPainter& p, const QWidget* bar) const;
    void BuildExpandGlyph();
    // Room above a floating bar's buttons for its title band; none when docked.
    void KeepFloatingTitleRoom(class QToolBar* bar);
};
