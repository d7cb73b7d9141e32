/*
 * Draws three 256-entry lookup curves over a checkerboard that Create prepares once for the
 * control's size. SetTables keeps the pointers and copies nothing, so the arrays must outlive
 * their use here. Each paint reads them again, and new contents show only after a repaint.
 */
#include "dialogs/OutputLevelsCtrl.h"

#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"
#include "platform/qt/PenSelector.h"

#include <algorithm>
#include <cstdint>

COutputLevelsCtrl::COutputLevelsCtrl(QWidget* parent) : CWnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool COutputLevelsCtrl::Create(const CRect& rect, CWnd* parent)
{
    if (!CWnd::Create("", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 123456))
        return false;
    const int W = std::max(rect.Width(), 1), H = std::max(rect.Height(), 1);
    m_checker.Create(W, H);
    // At least 1, so the divisions below never divide by zero; a width of 200 gives 25-pixel
    // squares.
    const int cell = std::max(W / 8, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = m_checker.GetBits() + (static_cast<std::size_t>(y) * W + x) * 4;
            const std::uint8_t g = ((x / cell + y / cell) % 2 == 0) ? 114 : 106;
            p[0] = p[1] = p[2] = g;
            p[3] = 255;
        }
    show();
    return true;
}

void COutputLevelsCtrl::SetTables(const int* blue, const int* green, const int* red)
{
    m_blue = blue;
    m_green = green;
    m_red = red;
    Invalidate();
}

void COutputLevelsCtrl::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    dc.FillSolidRect(client, m_background);
    if (m_checker.IsValid())
        m_checker.Draw(dc, 0, 0);
    const int W = client.Width(), H = client.Height();
    const std::pair<const int*, COLORREF> curves[] = {{m_blue, kBluePen}, {m_green, kGreenPen}, {m_red, kRedPen}};
    for (const auto& [table, pen] : curves) {
        if (!table || W <= 0)
            continue;
        CPenSelector selected(dc, pen);
        dc.MoveTo(0, H);
        for (int x = 0; x < W; ++x) {
            // The width is scaled to the table and the entry to the height. With W = 100, x = 99
            // reads entry 252; with H = 100 a value of 128 lands on y 49, 0 on y 100 and 255 on y
            // 0.
            const int entry = std::clamp(table[std::min(255, static_cast<int>(static_cast<double>(x) * 255 / W))], 0, 255);
            dc.LineTo(x, static_cast<int>(H - static_cast<double>(entry) * H / 255));
        }
    }
    dc.FrameRect(client, 0x000000);
}
