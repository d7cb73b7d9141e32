#pragma once

#include "imaging/Dib32.h"
#include "platform/base/ColorRef.h"
#include "platform/qt/Wnd.h"

// The Levels dialog's curve box: the blue, green and red transfer curves (256-entry tables kept
// by the dialog) over a checkerboard, from the bottom-left (0) to the top-right (255).
class COutputLevelsCtrl : public CWnd {
    Q_OBJECT
public:
    explicit COutputLevelsCtrl(QWidget* parent = nullptr);

    // A visible child over the rectangle (parent client coordinates), control id 123456.
    bool Create(const CRect& rect, CWnd* parent);
    void SetTables(const int* blue, const int* green, const int* red);

    COLORREF m_background = 0xFFFFFF;
    static constexpr COLORREF kBluePen = 0xFF0000, kGreenPen = 0x00FF00, kRedPen = 0x0000FF;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const int* m_blue = nullptr;
    const int* m_green = nullptr;
    const int* m_red = nullptr;
    CDib32 m_checker;
};
