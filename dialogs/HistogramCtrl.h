#pragma once

#include "imaging/Dib32.h"
#include "platform/base/ColorRef.h"
#include "platform/qt/Wnd.h"

// The Levels dialog's histogram: the red, green and blue counts drawn as tinted bars over a
// checkerboard, the channel shown picked by the dialog's tab, and the columns outside the input
// black and white points shaded. It takes no mouse input.
class CHistogramCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CHistogramCtrl(QWidget* parent = nullptr);

    // A visible child over the rectangle (parent client coordinates), control id 123456.
    bool Create(const CRect& rect, CWnd* parent);
    // The four count tables (red, green, blue, brightest channel; 256 entries each, kept by the
    // caller) and the number of bins drawn (the dialog passes 255: pure white is not drawn).
    void SetHistograms(const int* red, const int* green, const int* blue, const int* brightest, int bins);
    void SetInputLevels(int black, int white);
    void SetChannel(int channel) { m_nChannel = channel; }
    int GetChannel() const { return m_nChannel; }
    // Draws the bars of the current channel into the first image, then shades.
    void Render();

    // The bars and the shaded copy; rows bottom-up.
    const CDib32& Bars() const { return m_bars; }
    const CDib32& Shown() const { return m_shown; }
    int GetLargestCount(int table) const { return m_largest[table]; }

    COLORREF m_background = 0xFFFFFF;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const int* m_tables[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_nBins = 255;
    int m_largest[4] = {0, 0, 0, 0};
    int m_nChannel = 0;
    int m_nBlack = 0;
    int m_nWhite = 255;
    CDib32 m_bars;
    CDib32 m_shown;

    void Shade();
};
