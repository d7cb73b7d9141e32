/*
 * Draws the count tables as bars into m_bars and keeps a shaded copy in m_shown, which is all that
 * painting uses. New input levels therefore only redo the copy and its shading, while new tables
 * or another channel need Render. Create gives both images their size and comes first. SetChannel
 * merely stores the number: the caller follows it with Render and Invalidate.
 */
#include "dialogs/HistogramCtrl.h"

#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kChildId = 123456;

// One bar's tint: its own channel lifted toward 255 by n, the others darkened by n.
void Tint(std::uint8_t* p, int own, int n)
{
    // With n = 10 a grey of 105 becomes 110 in its own channel and 100 in the others; with n = 255
    // it becomes 254 and 0.
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(c == own ? (p[c] * (255 - n) + n * 255) / 256 : p[c] * (255 - n) / 256);
}

} // namespace

CHistogramCtrl::CHistogramCtrl(QWidget* parent) : CWnd(parent)
{
    // Qt does not erase the background for an opaque widget, so paintEvent has to cover the whole
    // client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool CHistogramCtrl::Create(const CRect& rect, CWnd* parent)
{
    if (!CWnd::Create("", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, kChildId))
        return false;
    m_bars.Create(std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    m_shown.Create(std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    return true;
}

void CHistogramCtrl::SetHistograms(const int* red, const int* green, const int* blue, const int* brightest, int bins)
{
    const int* tables[4] = {red, green, blue, brightest};
    m_nBins = std::clamp(bins, 1, 256);
    for (int t = 0; t < 4; ++t) {
        m_tables[t] = tables[t];
        // The maximum covers only the bins drawn: with 255 bins a spike of pure white cannot
        // flatten the other bars. The clamp above keeps the range from being empty, which
        // max_element's result needs before it is dereferenced.
        m_largest[t] = tables[t] ? *std::max_element(tables[t], tables[t] + m_nBins) : 0;
    }
    Render();
    Invalidate();
}

void CHistogramCtrl::SetInputLevels(int black, int white)
{
    if (black == m_nBlack && white == m_nWhite)
        return;
    m_nBlack = black;
    m_nWhite = white;
    Shade();
    Invalidate();
}

void CHistogramCtrl::Render()
{
    const int W = m_bars.GetWidth(), H = m_bars.GetHeight();
    if (W <= 0 || H <= 0)
        return;
    std::uint8_t* bits = m_bars.GetBits();
    // Checkerboard, cells W / 8 wide, grey 113 at the bottom-left.
    const int cell = std::max(W / 8, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = bits + (static_cast<std::size_t>(y) * W + x) * 4;
            const std::uint8_t g = ((x / cell + y / cell) % 2 == 0) ? 113 : 105;
            p[0] = p[1] = p[2] = g;
            p[3] = 255;
        }

    if (m_tables[0] && m_tables[1] && m_tables[2]) {
        // One scale serves all three channels, so their heights compare; the 1 avoids dividing by
        // zero when all counts are 0. At H = 100 and a largest count of 400, a count of 200
        // reaches row 50.
        const int largest = std::max({m_largest[0], m_largest[1], m_largest[2], 1});
        const double scale = static_cast<double>(H) / largest;
        // Red, green and blue bars in the order that leaves the shown channel on top.
        static constexpr int kOrder[5][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 1, 2}};
        const int channel = std::clamp(m_nChannel, 0, 4);
        for (int x = 0; x < W; ++x) {
            // A control narrower than the bins skips some: at W = 128, columns 1 and 2 show bins 1
            // and 3.
            const int k = std::min(static_cast<int>(255.0 / W * x), m_nBins - 1);
            int heights[3];
            for (int t = 0; t < 3; ++t)
                heights[t] = std::clamp(static_cast<int>(scale * m_tables[t][k]), 0, H - 1);
            const int mean = (heights[0] + heights[1] + heights[2]) / 3;
            for (int y = 0; y < H; ++y) {
                // Pixels are blue, green, red: the red table tints byte 2.
                std::uint8_t* p = bits + (static_cast<std::size_t>(y) * W + x) * 4;
                for (int t : kOrder[channel]) {
                    if (y > heights[t])
                        continue;
                    // The bar's top row gets a weaker tint than its body, which sets off the edge.
                    const bool top = y == heights[t];
                    int n;
                    if (channel == 0)
                        n = top ? 60 : 100;
                    else if (channel == 4)
                        n = top ? 10 : 20;
                    else if (channel - 1 == t)
                        n = top ? 100 : 255;
                    else
                        n = top ? 5 : 10;
                    Tint(p, 2 - t, n);
                }
                // The last channel overlays the mean of the three heights: a dark line at the mean
                // and a lightened area under it, where 105 becomes 174.
                if (channel == 4 && y <= mean) {
                    if (y == mean) {
                        p[0] = p[1] = p[2] = 82;
                    } else {
                        for (int c = 0; c < 3; ++c)
                            p[c] = static_cast<std::uint8_t>((p[c] * 135 + 30600) / 256);
                    }
                }
            }
        }
    }
    Shade();
}

void CHistogramCtrl::Shade()
{
    const int W = m_bars.GetWidth(), H = m_bars.GetHeight();
    if (W <= 0 || H <= 0)
        return;
    // Starting from the clean bars keeps repeated level changes from shading the same pixels
    // twice.
    m_shown.Copy(m_bars);
    if (m_nBlack == 0 && m_nWhite == 255)
        return;
    // Points far outside 0..255 shade every column: their columns stop just beyond the image.
    auto column = [W](int level) {
        // Clamping happens before the cast because a typed level can be any int, and converting an
        // out-of-range double is undefined. At W = 256, level 51 gives column 51.
        return static_cast<int>(std::clamp(static_cast<double>(W) * level / 255, -1.0, W + 1.0));
    };
    const int xb = column(m_nBlack);
    const int xw = column(m_nWhite);
    std::uint8_t* bits = m_shown.GetBits();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = bits + (static_cast<std::size_t>(y) * W + x) * 4;
            // White is tested first, so with crossed points a column beyond both is lightened. A
            // value of 105 becomes 157 here and 67 on the black side; columns xb and xw themselves
            // stay unshaded when the points are not crossed.
            if (x > xw)
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>((p[c] * 165 + 22950) / 256);
            else if (x < xb)
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(p[c] * 165 / 256);
        }
}

void CHistogramCtrl::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    // The images keep their size from Create, so the fill shows wherever the client area is
    // larger. The frame comes last to lie over the image's edge.
    dc.FillSolidRect(client, m_background);
    if (m_shown.IsValid())
        m_shown.Draw(dc, 0, 0);
    dc.FrameRect(client, 0x000000);
}
