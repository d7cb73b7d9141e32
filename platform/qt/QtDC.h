#pragma once

#include "platform/base/DC.h"

#include <QBrush>
#include <QPen>
#include <QPoint>

#include <vector>

class QPainter;
class QImage;

// The drawing surface on a QPainter: bitmaps are turned upright and drawn with Qt's image
// drawing, nearest-pixel under COLORONCOLOR and smooth under HALFTONE.
class CQtDC : public CDC {
public:
    explicit CQtDC(QPainter& painter);

    int SetStretchBltMode(int mode) override;
    int GetStretchBltMode() const override;
    int SetDIBitsToDevice(int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                          const void* bits, const BITMAPINFOHEADER& header) override;
    int StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                      int srcWidth, int srcHeight, const void* bits,
                      const BITMAPINFOHEADER& header) override;
    // Reads from the painter's device when it is a QImage or a QPixmap.
    bool ReadPixels(int left, int top, int width, int height, std::uint8_t* rgb) override;

    int SaveDC() override;
    bool RestoreDC(int savedDC) override;
    void SelectPen(int style, int width, COLORREF colour) override;
    void SelectSolidBrush(COLORREF colour) override;
    void SelectHollowBrush() override;
    int SetBkMode(int mode) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Ellipse(int left, int top, int right, int bottom) override;

    QPainter& Painter() { return m_painter; }

private:
    QPainter& m_painter;
    int m_stretchMode = BLACKONWHITE;

    // Line and shape state; SaveDC pushes it (and the painter's own state).
    struct ShapeState {
        QPen pen{Qt::black, 1, Qt::SolidLine};
        QBrush brush{Qt::white};
        int bkMode = OPAQUE;
        QPoint position;
    };
    ShapeState m_shape;
    std::vector<ShapeState> m_saved;
};
