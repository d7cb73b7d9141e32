#pragma once

#include "docview/ViewProgressBar.h"
#include "platform/base/Rect.h"

#include <string>

class CComposition;
class IToolContext;
class IViewCommandHost;

// The composite's re-blends as the view shows them: the draft re-rendered under the in-view
// progress bar with its caption, the render at full resolution, and the 3D rotation turned into
// the object's corners and re-blended.
class CViewReblend {
public:
    CViewReblend(IViewCommandHost& view, IToolContext& tools);

    // Re-renders the draft with the progress bar over the view rectangle (an empty one: the
    // selected object's; one smaller than the bar stands for the whole image) and the caption.
    void ReblendWithProgress(CRect viewRect, const std::string& caption);
    // The same over the whole image.
    void ReblendWithProgress(const std::string& caption);
    // The draft render's progress: fills the progress bar once it exists.
    void SetBlendProgress(int percent);
    CViewProgressBar& ProgressBar() { return m_progress; }
    // The progress bar is shown: a re-blend is under way.
    bool IsReblending() const { return m_progress.m_nShown != 0; }
    // The caption the next paint shows over the progress bar (empty: "Blending...").
    const std::string& GetProgressCaption() const { return m_strProgressCaption; }
    // The caption for one paint: it is emptied.
    std::string TakeProgressCaption();

    // Shows the composition rendered at the backdrop's full resolution from the original files,
    // under the progress dialog, with the Hand tool; a failed render leaves the draft on screen.
    void OnRenderFullResolution();
    bool IsFullResolution() const { return m_nFullRes != 0; }
    void SetFullResolution(int on) { m_nFullRes = on; }

    // Turns the selected object's three 3D angles into its quad corners and re-blends.
    void Apply3DRotation();

private:
    // The re-blend with the progress bar over the view area.
    void ReblendInArea(CComposition& composition, const CRect& area, const std::string& caption);
    // The bar's area for a re-blend of the whole image: across the image, above its bottom edge.
    CRect WholeImageArea(const CComposition& comp) const;

    IViewCommandHost& m_view;
    IToolContext& m_tools;
    CViewProgressBar m_progress;
    std::string m_strProgressCaption;
    int m_nFullRes = 0;
};
