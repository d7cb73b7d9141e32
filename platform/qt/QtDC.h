#pragma once

#include "platform/base/DC.h"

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

    QPainter& Painter() { return m_painter; }

private:
    QPainter& m_painter;
    int m_stretchMode = BLACKONWHITE;
};
