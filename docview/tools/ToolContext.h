#pragma once

#include "docview/ViewTools.h"
#include "platform/base/DocumentChange.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <string>

class CComposition;
class CDC;
class CSourceWorkspace;
class IViewDocument;
struct CFrameLayout;
class CViewTool;

// What a tool may use of the view it works in: the document's parts, the mapping between view and
// image pixels, repainting, the pointer capture and the status and help texts. The view implements
// it; a tool holds nothing else of the view.
class IToolContext {
public:
    virtual ~IToolContext() = default;

    // ---- The document (null when there is none)
    virtual IViewDocument* Document() const = 0;
    virtual CComposition* Composition() const = 0;
    virtual CSourceWorkspace* Workspace() const = 0;
    virtual ToolMode CurrentTool() const = 0;
    virtual CViewTool& CurrentToolObject() const = 0;
    virtual bool IsSource() const = 0;

    // ---- Mapping between view (client) and image pixels
    virtual CPoint ViewToImage(CPoint view) const = 0;
    virtual CPoint ImageToView(CPoint image) const = 0;
    virtual CRect ImageRectToView(const CRect& image) const = 0;
    // The client point of the image's top-left pixel.
    virtual CPoint ImageOrigin() const = 0;
    virtual double Zoom() const = 0;
    virtual int ToViewLength(int length) const = 0;
    virtual CRect ClientRect() const = 0;
    // The client area less the room of the scroll bars.
    virtual CRect DrawingArea() const = 0;
    virtual CPoint ScreenToClient(CPoint screen) const = 0;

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
    // True when the selection path limits the mask operations.
    virtual bool HasActiveSelection() const = 0;

    // ---- The pointer
    // Captures the pointer for a gesture and marks the button held.
    virtual void Capture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool IsButtonHeld() const = 0;
    virtual void SetButtonHeld(bool held) = 0;
    virtual bool IsRightHeld() const = 0;
    // The latest pointer position.
    virtual CPoint MousePoint() const = 0;
    virtual bool AltHeld() const = 0;
    virtual bool ShiftHeld() const = 0;
    // True while the pointer rests in the view with no button held and off the selection path's points.
    virtual bool IsHovering() const = 0;
    // The brush outline of the size (image pixels) follows the resting pointer.
    virtual void TrackOutline(CPoint point, int size) = 0;
    // The handle the cursor shows while the pointer rests (-1 none).
    virtual void SetHoverHandle(int handle) = 0;
    virtual void UpdateCursor() = 0;

    // ---- Texts
    virtual void SetStatusPrompt(const std::string& text) = 0;
    virtual void ShowHelpTopic(const std::string& page) = 0;
    virtual void ShowShortNotice(const std::string& text) = 0;
    virtual void ShowTransientMessage(const std::string& text) = 0;

    // ---- The view's own operations
    virtual void ScrollTo(int horizontal, int vertical, int flag) = 0;
    virtual int ScrollX() const = 0;
    virtual int ScrollY() const = 0;
    virtual void ReblendWithProgress(CRect viewRect, const std::string& caption) = 0;
    virtual void SelectAtViewPoint(CPoint point) = 0;
    virtual void ReselectAtViewPoint(CPoint point) = 0;
    virtual void MoveSelectedToViewPoint(CPoint point) = 0;
    virtual void SetFullResolution(int on) = 0;
    // Turns the selected object's 3D angles into its quad corners and re-blends.
    virtual void Apply3DRotation() = 0;
    virtual void RenderStageLights() = 0;
    virtual void RunCommand(unsigned id) = 0;
    // Drops the pending live step's own mask.
    virtual void ResetLiveEffect() = 0;
};
