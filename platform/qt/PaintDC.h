#pragma once

#include "platform/qt/QtDC.h"

#include <QPainter>

class QPaintEvent;
class QWidget;

// The surface of one paint event of a window: a painter on the widget, the event's rectangle as
// its clip box and the widget's font selected.
class CPaintDC : public CQtDC {
public:
    CPaintDC(QWidget* widget, const QPaintEvent* event);
    // A paint into a picture (a grab or a print-client request) covering the whole widget.
    CPaintDC(QWidget* widget, QPaintDevice* device);

private:
    QPainter m_painter;
};
