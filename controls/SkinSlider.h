#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/SliderCtrl.h"

#include <QPointer>

#include <string>
#include <vector>

class CDC;

// The slider of the program's dialogs. It keeps its own range and position, paints itself in one
// of three looks (normal groove and thumb with marks; a roller turned by relative dragging; a
// stepper with labels and arrow buttons) and posts every change to its parent as WM_HSCROLL:
// code 5 while the value changes, 8 when the change is complete, 0 to 3 for arrow and page keys,
// with the position as the value.
class CSkinSlider : public CSliderCtrl {
    Q_OBJECT
public:
    explicit CSkinSlider(QWidget* parent = nullptr);

    virtual void NotifyParent(int code);
    int GetRangeMax() const override { return m_max; }
    int GetRangeMin() const override { return m_min; }
    void SetRangeMin(int minimum) override { m_min = minimum; }
    void SetRangeMax(int maximum) override { m_max = maximum; }
    // Stores range and display mode (0 normal, 3 stepper); clamps and redraws nothing.
    void SetRange(int minimum, int maximum, int mode = 0) override;
    int GetPos() const override { return m_pos; }
    // Clamps (unless unbounded), writes the linked edit and redraws at once; no notification.
    void SetPos(int position) override;
    // A value typed in the linked edit: clamped, redrawn, code 8.
    void SetPosFromEdit(int position);
    void LinkEdit(CWnd* edit, double scale, int offset);
    void SetDragMode(BOOL relative, BOOL unbounded, float speed);
    void AddMark(int value, BOOL highlighted);
    void AddLabel(const std::string& text);
    // One wheel step when the screen point lies over the slider; returns whether it took it.
    int HandleMouseWheel(UINT flags, short delta, CPoint screenPoint);

    int GetDisplayMode() const { return m_mode; }
    int GetHotMark() const { return m_hotMark; }
    int GetTickCount() const { return m_ticks; }
    COLORREF m_accent = 0xDF9856;

    static constexpr UINT_PTR kEndTimer = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void OnTimer(UINT_PTR id) override;
    void OnCreate() override;

private:
    int m_mode = 0;
    std::vector<int> m_marks; // stored values: highlighted ones shifted by 10000 away from zero
    int m_hotMark = -1;
    bool m_pressed = false;
    std::vector<std::string> m_labels;
    CPoint m_down, m_current;
    float m_speed = 1.0f;
    BOOL m_relative = FALSE;
    BOOL m_unbounded = FALSE;
    int m_drag = 0; // 0 idle, 1 dragging; in the stepper look the hot arrow (1 left, 2 right)
    bool m_changed = false;
    int m_startPos = 0;
    int m_ticks = 0;
    int m_pos = 255, m_max = 255, m_min = 0;
    QPointer<CWnd> m_edit;
    double m_editScale = 1.0;
    int m_editOffset = 0;
    bool m_leaveTracking = false;

    static void DecodeMark(int stored, int& value, bool& highlighted);
    int MarkX(int value) const;
    int MarkHit(CPoint p) const;
    bool TrackToPoint(CPoint p);
    bool TrackRelative(CPoint down, CPoint current);
    void Redraw() { repaint(); }
    void DrawNormal(CDC& dc, int w, int pos);
    void DrawRoller(CDC& dc, int w, int h, int pos);
    void DrawStepper(CDC& dc, int w, int h, int pos);
    static void DrawStepArrow(CDC& dc, const CRect& r, bool right, COLORREF colour);
    void Press(CPoint p);
};
