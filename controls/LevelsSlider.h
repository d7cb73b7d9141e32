#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/SliderCtrl.h"

#include <cstdint>

class CDC;

// The handle bar under a levels histogram: a grey ramp passed through the current levels mapping,
// with handles for the black point, the white point and (for input levels) the middle point,
// which sets the gamma. In output mode it has two handles and the ramp runs over the output
// range. Owners read and write the fields; after setting black or white they call
// UpdateMidFromGamma and invalidate. Dragging posts WM_HSCROLL with code 5 on every move and 8
// at the release (value 0).
class CLevelsSlider : public CSliderCtrl {
    Q_OBJECT
public:
    explicit CLevelsSlider(QWidget* parent = nullptr);

    int m_black = 0;
    int m_middle = 128;
    int m_white = 255;
    int m_rangeMin = 0;
    int m_rangeMax = 255;
    double m_gamma = 1.0;        // the middle point's gamma, 0.1 or more
    int m_handleWidth = 8;
    BOOL m_outputMode = FALSE;   // two handles, no middle
    int m_activeHandle = 0;      // 0 none, 1 black, 2 middle, 3 white

    enum Handle { kNone = 0, kBlack = 1, kMiddle = 2, kWhite = 3 };

    // Keeps the middle handle at the same relative place when black or white move (input mode).
    void UpdateMidFromGamma();
    virtual void NotifyParent(int code);

    // The columns the handle of a value covers, over the whole height.
    CRect HandleRect(int value) const;
    // The grey of ramp value v (0..255) under the current mapping.
    int MapRamp(int v) const;

    static constexpr COLORREF kHandle = 0xE99856;
    static constexpr COLORREF kHeldHandle = 0xC7A884;

protected:
    void OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Takes the handle under the point (white, then middle, then black win where they overlap).
    bool PressHandle(int x, int y);
    // Moves the held handle to the pointer's column; returns whether a handle is held.
    bool DragHandle(int x);
    // The mapping of ramp values 0..255 for display.
    void BuildTable(int table[256]) const;
    void DrawHandles(CDC& dc, COLORREF frameTopLeft, COLORREF frameBottomRight) const;
};
