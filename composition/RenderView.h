#pragma once

// What the renders ask of the view that shows the composition: its thin in-view progress bar,
// zoom to fit and a repaint. The view implements it; tests record the calls.
class CRenderView {
public:
    virtual ~CRenderView() = default;

    // Redraws the in-view progress bar at `percent`, without processing messages.
    virtual void SetBlendProgress(int percent) = 0;
    // Fits the zoom to the document's current image.
    virtual void ZoomToFit() = 0;
    // Asks for a repaint.
    virtual void Invalidate() = 0;
};
