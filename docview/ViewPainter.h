#pragma once

#include "docview/tools/FrameLayout.h"
#include "imaging/Dib32.h"
#include "imaging/ImageFile.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <QCursor>

#include <array>
#include <cstddef>
#include <string>

class CDC;
class IToolContext;
class IViewCommandHost;
class IViewDocument;
class QPrinter;

// Draws the view: the composition (with the knock-out overlay, the tool's overlay, the selected
// object's frame and its drag and adjustment previews) or the current source with its overlays,
// then the notices, the banners and the re-blend's caption; prints the same onto a printer, with
// the print commands. It keeps what painting leaves behind for the input: the frame layout the
// tools hit-test, the full-resolution banner's Esc box, the notices' texts, and the view's
// cursors. It reaches the view through the tools' context and the command host.
class CViewPainter : public CCmdTarget {
public:
    CViewPainter(IToolContext& tools, IViewCommandHost& host);

    void OnDraw(CDC& dc);
    // Prints what the view shows onto the printer, one device pixel per view pixel.
    void PrintTo(QPrinter& printer);
    void DrawObjectFrame(CDC& dc, CRect frame);
    // The short notice centred on the rectangle, once.
    void DrawShortNotice(CDC& dc, const CRect& rect);
    // The short notice kept for the following paints until its time is up.
    void DrawKeptNotice(CDC& dc, const CRect& rect);
    // The selected object tinted over the screen while it is pressed (moved 0) or dragged.
    void DrawDragPreview(CDC& dc, const CRect& r, int shadowClone, int clone, int moved);
    // The selected object alone on white while a colour dialog works on it.
    void DrawAdjustPreview(CDC& dc, const CRect& r);
    void DrawProgressCaption(CDC& dc);

    // The selected object's frame, handles and quad as the last paint laid them out.
    CFrameLayout& Layout() { return m_layout; }
    const CFrameLayout& Layout() const { return m_layout; }
    // The Esc box of the full-resolution banner as last painted (empty once dropped).
    bool IsOnEscBox(CPoint point) const { return m_rcBanner.PtInRect(point); }
    void DropEscBox() { m_rcBanner.SetRectEmpty(); }

    // ---- Notices: the short one over the frame, the long one at the top, each until its time is up.
    void ShowShortNotice(const std::string& text);
    void ShowTransientMessage(const std::string& text);
    void SetShortNoticeText(const std::string& text) { m_strShortNotice = text; }
    const std::string& GetShortNotice() const { return m_strShortNotice; }
    const std::string& GetLongNotice() const { return m_strLongNotice; }
    void ClearLongNotice() { m_strLongNotice.clear(); }
    // The notices' time is up: the next paint drops them.
    void ExpireNotices();
    // Drops the short notice once its time is up.
    void DropExpiredNotice();

    // The view's cursors, in the order of their resource ids (see OnSetCursor).
    static constexpr std::size_t kCursorCount = 15;
    const QCursor& GetCursor(std::size_t index) const { return m_cursors[index]; }

private:
    void RegisterCommands();
    void DrawComposition(CDC& dc, const CRect& area);
    // The view image at the view's mapping, the scroll bars matched to it; false without one.
    bool DrawViewImage(CDC& dc, IViewDocument& document);
    // The arrow from a pane to the selected object's frame, once per request.
    void DrawPointerArrow(CDC& dc, const CRect& frame, const CRect& area);
    void DrawDraftNotice(CDC& dc, const CRect& client);
    void DrawFullResolutionBanner(CDC& dc, const CRect& client);
    void DrawLongNotice(CDC& dc, const CRect& client);

    IToolContext& m_tools;
    IViewCommandHost& m_host;

    std::array<QCursor, kCursorCount> m_cursors;
    CFrameLayout m_layout;
    CRect m_rcBanner;
    std::string m_strShortNotice;
    std::string m_strLongNotice;
    int m_nNoticeExpired = 0;
    CDib32 m_knockOutOverlay;
    // A 24-bit copy of the screen under the drag and adjustment previews.
    CImageFile m_scratch;
};
