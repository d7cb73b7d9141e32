// The view as its command sets and modes see it: the narrow host each of them is given.
#include "docview/CorvalaView.h"

#include "controls/SkinScrollBar.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/ToolRegistry.h"

// Forwards each request from a command set to the view or to the sibling set that owns the matter,
// so the sets depend on IViewCommandHost and not on the view or on each other. Being nested, it
// may use the view's private members. It keeps no state of its own: pointers such as m_pReblend
// are looked up at the time of the call, so the set behind a method must exist by then.
class CCorvalaView::CCommandHost : public IViewCommandHost {
public:
    explicit CCommandHost(CCorvalaView& view) : v(view) {}

    // Null while no document is attached and again after it detaches, so callers should ask each
    // time and not keep the pointer.
    IViewDocument* Document() const override { return v.m_pDocument; }
    CComposition* Composition() const override { return v.Composition(); }
    CSourceWorkspace* Workspace() const override { return v.Workspace(); }
    bool IsComposition() const override { return v.IsComposition(); }
    bool IsSource() const override { return v.IsSource(); }

    ToolMode CurrentTool() const override { return v.m_nTool; }
    // Writes the field alone, without a prompt, a help page or a repaint; SelectTool goes through
    // the view's own selection instead.
    void SetTool(ToolMode tool) override { v.m_nTool = tool; }
    // EnterSourceEditing reads this value back to decide which tool source editing resumes with.
    void SetLastMaskTool(ToolMode tool) override { v.m_pToolSwitch->SetLastMaskTool(tool); }
    void SelectTool(ToolMode tool) override { v.SelectTool(tool); }
    void ShowToolPromptAndHelp() override { v.ShowToolPromptAndHelp(); }
    void ResetLiveEffect() override { v.ResetLiveEffect(); }
    void DropCurveOutline() override { v.m_pTools->Curves().DropOutline(); }

    CRect ImageRectToView(const CRect& image) const override { return v.ImageRectToView(image); }
    void ReblendWithProgress(CRect r, const std::string& caption) override { v.ReblendWithProgress(r, caption); }
    void ReblendWithProgress(const std::string& caption) override { v.ReblendWithProgress(caption); }
    // Does nothing unless the full-resolution display is on.
    void BackToDraft() override { v.BackToDraft(); }
    void ZoomToFit() override { v.ZoomToFit(); }
    void Invalidate() override { v.InvalidateErase(); }
    void FocusView() override { v.setFocus(); }
    void CloseImageBrowser() override { v.CloseImageBrowser(); }
    // This and the next two start a timer and return, so the caller carries on before the fit or
    // redraw has happened.
    void FitLater(int delayMs) override { v.SetTimer(kFitTimer, delayMs); }
    void FitAndRenderLightsLater(int delayMs) override { v.SetTimer(kLightsFitTimer, delayMs); }
    void ShowStereoDraftLater(int delayMs) override { v.SetTimer(kAnaglyphTimer, delayMs); }
    QWidget* Window() override { return &v; }
    CRect ClientRect() const override { return v.GetClientRect(); }
    void ShowScrollBars(bool show) override
    {
        v.m_pHBar->ShowWindow(show ? SW_SHOW : SW_HIDE);
        v.m_pVBar->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    void RestoreScrollBars() override
    {
        // ShowScrollBars changes visibility only, so bars that were disabled have to be enabled
        // here as well before their state is updated.
        v.m_pHBar->EnableWindow(true);
        v.m_pVBar->EnableWindow(true);
        ShowScrollBars(true);
        v.UpdateScrollBars();
    }

    void SetStatusPrompt(const std::string& text) override { v.SetStatusPrompt(text); }
    void ShowHelpTopic(const std::string& page) override { v.ShowHelpTopic(page); }
    void ShowShortNotice(const std::string& text) override { v.ShowShortNotice(text); }
    void ShowTransientMessage(const std::string& text) override { v.ShowTransientMessage(text); }

    void CloseAutoMasking() override { v.CloseAutoMasking(); }
    void ApplyAutoMask() override { v.ApplyAutoMask(); }
    void LeaveLiquify() override { v.LeaveLiquify(); }
    void RenderStageLights() override { v.RenderStageLights(); }

    // ---- CViewComposeInput
    bool IsOnFullResolutionBanner(CPoint point) const override
    {
        // Outside full resolution the Esc box is not consulted at all.
        return v.m_pReblend->IsFullResolution() && v.m_pPainter->IsOnEscBox(point);
    }

    // ---- For CViewBrowser, CViewReblend and CViewToolSwitch
    void EndStereoMode() override { v.m_pAnaglyphMode->EndStereoMode(); }
    void DropTransientMessage() override { v.m_pPainter->ClearLongNotice(); }
    void BlendingOff() override { v.m_pComposeInput->BlendingOff(); }
    void LeaveStageLights() override { v.LeaveStageLights(); }
    bool IsLiquifyOpen() const override { return v.m_pLiquifyMode->IsOpen(); }

    // ---- CViewSourceInput
    bool IsMaskHidden() const override { return v.IsMaskHidden(); }
    // Clears the flag only; unlike ToggleMaskDisplay it neither rebuilds the display image nor
    // shows a notice.
    void ClearMaskHidden() override { v.m_nMaskHidden = 0; }

    // ---- The painter
    bool IsFullResolution() const override { return v.m_pReblend->IsFullResolution(); }
    bool IsFit() const override { return v.m_nFit != 0; }
    bool ShowsKnockOutOverlay() const override { return v.m_nShowKnockout != 0; }
    CViewAdjustments::Target AdjustTarget() const override { return v.m_pAdjustments->GetTarget(); }
    CRect ProgressArea() const override
    {
        CRect area;
        v.m_pReblend->ProgressBar().GetArea(area);
        return area;
    }
    std::string TakeProgressCaption() override { return v.m_pReblend->TakeProgressCaption(); }
    void MatchScrollBars(const CDib32* image) override
    {
        if (!image) {
            // With the remembered size at zero, the next image that has a visible size counts as
            // changed.
            v.m_nZoomedW = v.m_nZoomedH = 0;
            return;
        }
        // Sizes are compared as shown in the view, so a zoom change counts as well as a new image.
        // If 400 by 300 is remembered, an image that now comes to 400 by 320 updates the bars, and
        // another at 400 by 300 leaves them alone.
        if (v.ToViewLength(image->GetWidth()) != v.m_nZoomedW || v.ToViewLength(image->GetHeight()) != v.m_nZoomedH)
            v.UpdateScrollBars();
    }
    void DrawSourceOverlays(CDC& dc) override { v.m_pSourceInput->DrawOverlays(dc); }
    void ExpireNoticesLater(int delayMs) override { v.SetTimer(kNoticeTimer, delayMs); }

private:
    // Not owned: the view owns this host through m_pCommandHost and so outlives it.
    CCorvalaView& v;
};

// The host comes first because every set below is given a reference to it, and m_pToolHost and
// m_pTools must already exist because they are dereferenced here. A set's constructor must not
// call a host method that reaches a set created further down: CViewObjectCommands, for example, is
// built before m_pReblend is filled, so IsFullResolution would go through an empty pointer.
void CCorvalaView::CreateCommandSets()
{
    m_pCommandHost = std::make_unique<CCommandHost>(*this);
    m_pObjectCommands = std::make_unique<CViewObjectCommands>(*m_pCommandHost);
    m_pAdjustments = std::make_unique<CViewAdjustments>(*m_pCommandHost, this);
    m_pLiquifyMode = std::make_unique<CViewLiquify>(*m_pCommandHost);
    m_pAutoMasking = std::make_unique<CViewAutoMasking>(*m_pCommandHost);
    m_pStageLightsMode = std::make_unique<CViewStageLights>(*m_pCommandHost);
    m_pAnaglyphMode = std::make_unique<CViewAnaglyph>(*m_pCommandHost);
    m_pComposeInput = std::make_unique<CViewComposeInput>(*m_pToolHost, *m_pCommandHost, *m_pTools);
    m_pEditCommands = std::make_unique<CViewEditCommands>(*m_pCommandHost);
    m_pViewBrowser = std::make_unique<CViewBrowser>(*m_pCommandHost);
    m_pReblend = std::make_unique<CViewReblend>(*m_pCommandHost, *m_pToolHost);
    m_pToolSwitch = std::make_unique<CViewToolSwitch>(*m_pCommandHost, *m_pTools);
    m_pSourceInput = std::make_unique<CViewSourceInput>(*m_pToolHost, *m_pCommandHost, *m_pTools);
    m_pMaskCommands = std::make_unique<CViewMaskCommands>(*m_pCommandHost, *m_pTools);
}
