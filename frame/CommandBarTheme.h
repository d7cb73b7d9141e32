#pragma once

#include "frame/ThemeColorTable.h"

#include <QProxyStyle>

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
    static constexpr int kPopupIconWidth = 20;
    static constexpr int kExpandExtent = 12;

    explicit CCommandBarTheme(CThemeColorTable& table = CThemeColorTable::Shared());
    ~CCommandBarTheme() override;

    void RefreshMetrics();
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
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

private:
    CThemeColorTable& m_table;
    std::shared_ptr<CDockingPaneTheme> m_docking;

    // The fill and frame of a button or menu item by its state; false when nothing is drawn.
    bool DrawControlBackground(QPainter& p, const QRect& r, bool checked, bool hot, bool pressed, bool popupOpen,
                               bool onMenuBar) const;
    void DrawToolBarBackground(QPainter& p, const QRect& bar, Qt::ToolBarArea area) const;
    void DrawExpandButton(QPainter& p, const QRect& r, bool horizontal, bool checked, bool hot) const;
    void DrawMenuItem(QPainter& p, const class QStyleOptionMenuItem& item, const QWidget* menu) const;
    void DrawThreeDFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) const;
};
