/*
 * Turns two clicks into one call of the document's automatic masking. m_nPinState steers the path:
 * at -1 the green pin follows the pointer until a press fixes it and sets 1, then the blue pin
 * follows until the next press sets 2, and the release after that runs the mask and starts over.
 * The pins are kept in image pixels, so DrawOverlay maps them to the view at each paint and they
 * stay on their spot when the zoom or scroll changes.
 */
#include "docview/tools/TwoPointTool.h"

#include "docview/IViewDocument.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/DC.h"

namespace {

constexpr COLORREF kPinPen = RGB(128, 0, 0);
constexpr COLORREF kGreenPin = RGB(0, 192, 64);
constexpr COLORREF kBluePin = RGB(0, 64, 192);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr const char* kGreenPinPrompt = "Place the Green Pin OUTSIDE the object";

int Trunc(double v) { return static_cast<int>(v); }

} // namespace

void CTwoPointTool::Halt()
{
    m_doc.ResetLiveEffect();
    Reset();
}

// The coordinates are cleared along with the state, because DrawOverlay draws the green pin by its
// coordinates alone.
void CTwoPointTool::Reset()
{
    m_pins = {};
    m_nPinState = -1;
}

void CTwoPointTool::OnPress(UINT, CPoint point)
{
    const CPoint img = m_canvas.Mapping().ViewToImage(point);
    m_pointer.Capture();
    if (m_nPinState < 1) {
        m_pins[0] = img.x;
        m_pins[1] = img.y;
        m_canvas.SetStatusPrompt("Now Place Blue Pin INSIDE the object");
        m_nPinState = 1;
    } else {
        m_pins[2] = img.x;
        m_pins[3] = img.y;
        // State 2 also freezes both pins: OnMove changes nothing in it, so the mask is made from
        // the pressed point even if the pointer slides before the release.
        m_nPinState = 2;
    }
}

void CTwoPointTool::OnMove(UINT, CPoint point)
{
    const CPoint img = m_canvas.Mapping().ViewToImage(point);
    if (m_nPinState < 1) {
        m_pins[0] = img.x;
        m_pins[1] = img.y;
    } else if (m_nPinState == 1) {
        m_pins[2] = img.x;
        m_pins[3] = img.y;
    }
    m_canvas.Invalidate();
}

void CTwoPointTool::OnRelease(UINT, CPoint)
{
    // The release of the first click comes with state 1 and only repaints.
    if (m_nPinState == 2) {
        // The mask undo step is the document's: a run refused for memory leaves none.
        m_canvas.SetStatusPrompt("Calculating");
        m_doc.Document()->TwoPointMask(m_pins[0], m_pins[1], m_pins[2], m_pins[3]);
        // Comes after the call, which still reads the pins.
        Reset();
        m_canvas.SetStatusPrompt(kGreenPinPrompt);
    }
    m_canvas.Invalidate();
}

bool CTwoPointTool::OnKey(UINT key)
{
    if (key != VK_ESCAPE)
        return false;
    Halt();
    // The pins are gone: the prompt asks for the green one again, not for the blue one.
    m_canvas.SetStatusPrompt(kGreenPinPrompt);
    m_canvas.Invalidate();
    return true;
}

// The green pin with its "Background" circle, then the blue pin with its "Object" circle and the
// line between them.
void CTwoPointTool::DrawOverlay(CDC& dc)
{
    const CViewMapping mapping = m_canvas.Mapping();
    const CPoint o = mapping.ImageOrigin();
    const double z = mapping.Zoom();
    const int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 1, kPinPen);
    dc.SetTextColor(kWhite);
    dc.SetBkMode(TRANSPARENT);
    // A pin at image x 100 with zoom 1.5 and origin 20 lands at 170.
    const CPoint g(Trunc(m_pins[0] * z + o.x), Trunc(m_pins[1] * z + o.y));
    const CPoint b(Trunc(m_pins[2] * z + o.x), Trunc(m_pins[3] * z + o.y));
    // The radii grow with the zoom, so a circle covers the same part of the image: at zoom 0.5 the
    // 80 becomes 40. The label boxes and the centre dots keep their size.
    const int r40 = Trunc(z * 40), r80 = Trunc(z * 80), r30 = Trunc(z * 30), r20 = Trunc(z * 20);
    const unsigned format = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (m_pins[0] != 0 && m_pins[1] != 0) {
        dc.SelectSolidBrush(kGreenPin);
        dc.Ellipse(g.x - r30, g.y - r30, g.x + r30, g.y + r30);
        dc.SelectHollowBrush();
        dc.Ellipse(g.x - r80, g.y - r80, g.x + r80, g.y + r80);
        dc.DrawText("Background", CRect(g.x - 50, g.y + r80, g.x + 50, g.y + r80 + 20), format);
    }
    // The state is tested too, since the blue pin has no place before the green one is set.
    if (m_nPinState >= 1 && m_pins[2] != 0 && m_pins[3] != 0) {
        dc.SelectSolidBrush(kBluePin);
        dc.Ellipse(b.x - r20, b.y - r20, b.x + r20, b.y + r20);
        dc.SelectHollowBrush();
        dc.Ellipse(b.x - r40, b.y - r40, b.x + r40, b.y + r40);
        dc.MoveTo(g.x, g.y);
        dc.LineTo(b.x, b.y);
        // The white dots come after the line and cover its ends.
        dc.SelectSolidBrush(kWhite);
        dc.Ellipse(b.x - 3, b.y - 3, b.x + 3, b.y + 3);
        dc.Ellipse(g.x - 3, g.y - 3, g.x + 3, g.y + 3);
        dc.DrawText("Object", CRect(b.x - 50, b.y + r40, b.x + 50, b.y + r40 + 20), format);
    }
    dc.RestoreDC(saved);
}
