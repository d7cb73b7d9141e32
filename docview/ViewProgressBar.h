#pragma once

#include "platform/base/Rect.h"
#include "platform/qt/Wnd.h"

// A thin progress bar along the bottom edge of the displayed image, a child window of the view,
// shown while the composition is re-blended. It repaints at once at every step, so it advances
// even when no events are processed during the work.
class CViewProgressBar : public CWnd {
    Q_OBJECT
public:
    static constexpr int kControlId = 123456;
    static constexpr int kHeight = 6;

    CViewProgressBar() = default;

    // Creates the window hidden, 6 pixels high at the bottom of the rectangle, 3 pixels in on each side.
    bool Create(const CRect& rect, QWidget* parent);
    // Places the bar at the bottom of the rectangle, 1 pixel in on each side, and repaints it.
    void SetArea(const CRect& rect);
    void GetArea(CRect& area) const { area = m_area; }
    void SetPercent(double percent);
    // Empties the bar and shows or hides it (SW_SHOW, SW_HIDE); the command is kept in m_nShown.
    void Show(int showCommand);
    bool IsCreated() const { return m_created; }
    int GetFillWidth() const { return m_nFillWidth; }

    int m_nGrey = 0;  // 1: grey fill (anaglyph mode), 0: accent fill
    int m_nShown = 0; // the last show command

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nFillWidth = 0;
    CRect m_area;
    bool m_created = false;
};
