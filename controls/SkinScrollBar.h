#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/ScrollBar.h"

#include <memory>

class CDC;

// Geometry of a skinned scroll bar, recomputed from the scroll information before painting.
struct ScrollBarLayout {
    int minimum = 0, maximum = 0, page = 0, position = 0;
    int longStart = 0, longEnd = 0;
    int shortStart = 0, shortEnd = 0;
    int thumbLength = 0;
    int firstArrowEnd = 0;
    int secondArrowStart = 0;
    int trackingOrigin = 0;
    int thumbEnd = 0, thumbStart = 0;
    int freeTrack = 0;
    int trackStart = 0;
    CRect client;
    int hotPart = 0;
    bool vertical = false;
};

// State of one press on the bar, from the button going down to its release.
struct ScrollTrackState {
    bool inside = false;
    CRect partRect;
    int action = -1; // SB_LINEUP..SB_PAGEDOWN, 4 for a thumb drag; 0 once ended
    bool timer = false;
    int grabOffset = 0;
    int lastPixel = 0;
    int lastValue = 0;
    int newValue = 0;
    bool thumb = false;
};

// A scroll bar painted in the program's look. The owner uses it as a plain scroll bar (range,
// page, position); the bar draws itself from them and sends the standard scroll codes to its
// parent at once: line and page codes at a press and at each auto-repeat, SB_THUMBTRACK while the
// thumb is dragged, SB_THUMBPOSITION at the end of a drag and SB_ENDSCROLL at every release.
class CSkinScrollBar : public CScrollBar {
    Q_OBJECT
public:
    explicit CSkinScrollBar(QWidget* parent = nullptr);
    ~CSkinScrollBar() override;

    enum Part { kNone = 0, kFirstArrow = 60, kSecondArrow = 61, kPageBefore = 62, kPageAfter = 63, kThumb = 64 };
    static constexpr UINT_PTR kRepeatTimer = 23345;
    // Width of a vertical bar's arrow (height of a horizontal one's), and the thumb's.
    static constexpr int kArrowMetric = 17;
    static constexpr int kThumbMetric = 17;

    int SetScrollInfo(const SCROLLINFO& info, bool redraw = true) override;
    // During a thumb drag SIF_TRACKPOS gives the dragged value.
    bool GetScrollInfo(SCROLLINFO& info) const override;

    static void ComputeLayout(const CRect& client, ScrollBarLayout& layout, const SCROLLINFO& info);
    static int HitTest(const ScrollBarLayout& layout, CPoint p);
    static int ValueOfPixel(const ScrollBarLayout& layout, int pixel);
    const ScrollBarLayout& Layout() const { return m_layout; }
    bool IsTracking() const { return m_tracking != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void OnTimer(UINT_PTR id) override;

private:
    int m_cachedPos = 0;
    ScrollBarLayout m_layout;
    std::unique_ptr<ScrollTrackState> m_tracking;
    CPoint m_lastPointer;

    void UpdateLayout();
    void SendScroll(int code, int position) { SendNotify(ScrollMessage(), code, position); }
    void Paint(CDC& dc);
    void DrawScrollArrow(CDC& dc, const CRect& r, bool first, bool scrollable);
    void StartTracking(CPoint p, bool shift);
    void ArrowPageMessage(bool buttonDown, bool buttonUp, CPoint p, bool fromTimer);
    void ThumbMessage(bool buttonUp, bool leftDown, CPoint p);
    void EndTracking();
    int Along(CPoint p) const { return m_layout.vertical ? p.y : p.x; }
};
