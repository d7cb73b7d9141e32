#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/Static.h"

// A static filled with a gradient from the first to the second colour (left to right when
// horizontal, else top to bottom), framed in black.
class CGradientStatic : public CStatic {
    Q_OBJECT
public:
    explicit CGradientStatic(QWidget* parent = nullptr);

    COLORREF m_first = 0x968984;
    COLORREF m_second = 0x645550;
    BOOL m_horizontal = FALSE;

protected:
    void OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
};
