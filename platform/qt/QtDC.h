#pragma once

#include "platform/base/DC.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <vector>

class QPainter;
class QImage;

// Converts a COLORREF to an opaque QColor and back.
inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Drops the mnemonic marks of a caption: a single '&' goes, "&&" becomes one '&'.
QString StripMnemonic(const QString& text);

// The Qt font for a font description (face, pixel height, weight).
QFont ToQFont(const CFontDesc& desc);

// The drawing surface on a QPainter: bitmaps are turned upright and drawn with Qt's image
// drawing, nearest-pixel under COLORONCOLOR and smooth under HALFTONE; shapes are drawn without
// anti-aliasing so every pixel lands where integer coordinates say.
class CQtDC : public CDC {
public:
    // clipBox: the area the paint may change in logical coordinates (a paint event's rectangle);
    // empty means the whole device.
    explicit CQtDC(QPainter& painter, const CRect& clipBox = CRect());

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
    void Ellipse(int left, int top, int right, int bottom) override;
    void Polygon(const CPoint* points, int count) override;

    bool IsPrinting() const override { return m_printing; }
    void FillSolidRect(const CRect& rect, COLORREF colour) override;
    void SetPixel(int x, int y, COLORREF colour) override;
    COLORREF SelectPenColor(COLORREF colour) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    COLORREF SetTextColor(COLORREF colour) override;
    COLORREF SetBkColor(COLORREF colour) override;
    int SetBkMode(int mode) override;
    CFontDesc SelectFont(const CFontDesc& font) override;
    int DrawText(const std::string& text, CRect& rect, unsigned format) override;
    using CDC::DrawText;
    CRect GetClipBox() const override;
    void ExcludeClipRect(const CRect& rect) override;
    void ResetClip() override;

    // Text in a Qt font (the dialog font of a control) instead of a font description.
    void SetQFont(const QFont& font);
    // Marks the surface as a printer's: buffered drawing then goes straight through.
    void SetPrinting(bool printing) { m_printing = printing; }

    QPainter& Painter() { return *m_painter; }

protected:
    CQtDC() = default;
    void Attach(QPainter* painter, const CRect& clipBox);

private:
    QPainter* m_painter = nullptr;
    CRect m_clipBox;
    int m_stretchMode = BLACKONWHITE;
    bool m_printing = false;
    // Line and shape state; SaveDC pushes it (and the painter's own state).
    struct ShapeState {
        COLORREF pen = 0;
        int penStyle = PS_SOLID;
        int penWidth = 1;
        bool hollowBrush = false;
        COLORREF brush = 0xFFFFFF;
        COLORREF text = 0;
        COLORREF bk = 0xFFFFFF;
        int bkMode = OPAQUE;
        int curX = 0, curY = 0;
    };
    ShapeState m_s;
    std::vector<ShapeState> m_saved;
    CFontDesc m_fontDesc;
    QFont m_font;
};
