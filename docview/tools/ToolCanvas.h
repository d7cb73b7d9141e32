#pragma once

#include "docview/tools/ViewMapping.h"
#include "platform/base/Rect.h"

#include <string>

class CDC;
struct CFrameLayout;

// What a tool may use of the view's surface: the mapping between view and image pixels as it
// stands, repainting, the frame the last paint laid out, the notices, the status and help texts
// and the scrolling. The view implements it.
class IToolCanvas {
public:
    virtual ~IToolCanvas() = default;

    virtual CViewMapping Mapping() const = 0;

    // ---- Painting
    virtual void Invalidate() = 0;
    virtual void InvalidateRect(const CRect& rect) = 0;
    // Repaints at once.
    virtual void RedrawNow() = 0;
    // Paints at once (into a scratch picture when hidden) so that the selected object's frame is
    // laid out.
    virtual void LayOutFrame() = 0;
    // The selected object's frame, handles and quad as the last paint laid them out.
    virtual CFrameLayout& Layout() = 0;
    // The short notice centred on the rectangle, once.
    virtual void DrawShortNotice(CDC& dc, const CRect& rect) = 0;
    // The short notice kept for the following paints until its time is up.
    virtual void DrawKeptNotice(CDC& dc, const CRect& rect) = 0;
    // Drops the short notice once its time is up.
    virtual void DropExpiredNotice() = 0;
    // True while the in-view progress bar shows a re-blend.
    virtual bool IsReblending() const = 0;
    // The "Show Normals" settings of the selection path and of the drawing curve.
    virtual bool ShowNormals(bool selection) const = 0;

    // ---- Texts
    virtual void SetStatusPrompt(const std::string& text) = 0;
    virtual void ShowHelpTopic(const std::string& page) = 0;
    virtual void ShowShortNotice(const std::string& text) = 0;
    virtual void ShowTransientMessage(const std::string& text) = 0;

    // Scrolls to the offsets (view pixels; flag as the view's ScrollTo takes it).
    virtual void ScrollTo(int horizontal, int vertical, int flag) = 0;
};
