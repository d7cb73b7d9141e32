// The view as its tools see it: the document access, the surface and the pointer each tool is given.
#include "docview/CorvalaView.h"

#include "docview/tools/ToolContext.h"
#include "docview/tools/ToolRegistry.h"

#include "liquify/LiquifyDlg.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/QtDC.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <utility>

// Hands the tools a narrow set of interfaces instead of the view itself. As a nested class it may
// reach the view's private members, and it keeps no state beyond the reference, so each answer
// reflects the view at the moment of the call.
class CCorvalaView::CToolHost : public IToolContext {
public:
    explicit CToolHost(CCorvalaView& view) : v(view) {}

    // ---- IToolDocument
    IViewDocument* Document() const override { return v.m_pDocument; }
    CComposition* Composition() const override { return v.Composition(); }
    CSourceWorkspace* Workspace() const override { return v.Workspace(); }
    ToolMode CurrentTool() const override { return v.m_nTool; }
    CViewTool& CurrentToolObject() const override { return v.Tool(); }
    bool IsSource() const override { return v.IsSource(); }
    bool HasActiveSelection() const override { return v.HasActiveSelection() != 0; }
    void ReblendWithProgress(CRect r, const std::string& caption) override { v.ReblendWithProgress(r, caption); }
    void SelectAtViewPoint(CPoint p) override { v.SelectAtViewPoint(p); }
    void ReselectAtViewPoint(CPoint p) override { v.ReselectAtViewPoint(p); }
    void MoveSelectedToViewPoint(CPoint p) override { v.MoveSelectedToViewPoint(p); }
    void SetFullResolution(int on) override { v.m_pReblend->SetFullResolution(on); }
    void Apply3DRotation() override { v.Apply3DRotation(); }
    void RenderStageLights() override { v.RenderStageLights(); }
    // The result of the command routing is dropped, so a tool does not learn whether a handler
    // took the command.
    void RunCommand(unsigned id) override { v.OnCmdMsg(id); }
    void ResetLiveEffect() override { v.ResetLiveEffect(); }

    // ---- IToolCanvas
    CViewMapping Mapping() const override { return v.Mapping(); }
    // Asks for the whole view through InvalidateErase; a tool that knows its area uses
    // InvalidateRect instead.
    void Invalidate() override { v.InvalidateErase(); }
    void InvalidateRect(const CRect& r) override { v.InvalidateRect(r); }
    void RedrawNow() override { v.RedrawWindow(); }
    void LayOutFrame() override
    {
        // The frame is laid out as a side effect of drawing, so the view has to draw before a tool
        // can read fresh positions. repaint() draws at once, where update() would only queue it
        // and leave the old layout on return.
        if (v.isVisible()) {
            v.repaint();
            return;
        }
        // A hidden view gets no paint event: draw into a scratch picture so that the frame, its
        // handles and the quad are laid out all the same.
        QImage scratch(std::max(v.width(), 1), std::max(v.height(), 1), QImage::Format_RGB32);
        // Each side is at least 1 because a painter cannot begin on an empty image: a 0 x 0 view
        // draws into 1 x 1. The picture is declared before the painter, so the painter ends first
        // when both go out of scope.
        QPainter painter(&scratch);
        CQtDC dc(painter);
        v.OnDraw(dc);
    }
    // This is the painter's own layout, not a copy: what a tool changes here is what the painter
    // works with.
    CFrameLayout& Layout() override { return v.m_pPainter->Layout(); }
    void DrawShortNotice(CDC& dc, const CRect& r) override { v.DrawShortNotice(dc, r); }
    void DrawKeptNotice(CDC& dc, const CRect& r) override { v.m_pPainter->DrawKeptNotice(dc, r); }
    void DropExpiredNotice() override { v.m_pPainter->DropExpiredNotice(); }
    bool IsReblending() const override { return v.m_pReblend->IsReblending(); }
    bool ShowNormals(bool selection) const override { return (selection ? v.m_nShowSelNormals : v.m_nShowNormals) != 0; }
    void SetStatusPrompt(const std::string& text) override { v.SetStatusPrompt(text); }
    void ShowHelpTopic(const std::string& page) override { v.ShowHelpTopic(page); }
    void ShowShortNotice(const std::string& text) override { v.ShowShortNotice(text); }
    void ShowTransientMessage(const std::string& text) override { v.ShowTransientMessage(text); }
    void ScrollTo(int h, int vert, int flag) override { v.ScrollTo(h, vert, flag); }

    // ---- IToolPointer
    void Capture() override
    {
        // Capture and the held flag are set together, so IsButtonHeld() is true as soon as a tool
        // has captured the pointer.
        v.SetCapture();
        v.m_bButtonHeld = true;
    }
    // The class name is needed: unqualified, the call would find this method again and recurse.
    // The held flag is not touched here; a tool clears it with SetButtonHeld(false).
    void ReleaseCapture() override { CWnd::ReleaseCapture(); }
    bool IsButtonHeld() const override { return v.m_bButtonHeld; }
    void SetButtonHeld(bool held) override { v.m_bButtonHeld = held; }
    bool IsRightHeld() const override { return v.m_nRightHeld != 0; }
    CPoint MousePoint() const override { return v.m_ptMouse; }
    CPoint ScreenToClient(CPoint p) const override { return v.ScreenToClient(p); }
    // GetKeyState sets the top bit of its signed result while the key is down, so a negative value
    // means held; the low toggle bit does not matter.
    bool AltHeld() const override { return GetKeyState(VK_MENU) < 0; }
    bool ShiftHeld() const override { return GetKeyState(VK_SHIFT) < 0; }
    bool IsHovering() const override { return v.SourceInput().IsHovering(); }
    void TrackOutline(CPoint point, int size) override { v.SourceInput().TrackOutline(point, size); }
    void SetHoverHandle(int handle) override { v.m_pComposeInput->SetHoverHandle(handle); }
    void UpdateCursor() override { v.UpdateCursor(); }

private:
    CCorvalaView& v;
};

// Both steps run in the body, while the view's members still exist. The Liquify dialog goes first,
// with the document still attached.
CCorvalaView::~CCorvalaView()
{
    m_pLiquifyMode->DeleteDialog();
    SetDocument(nullptr);
}

// Must run before Tool() or anything else that goes through m_pTools.
void CCorvalaView::CreateTools()
{
    // The host comes first because the registry is built on a reference to it.
    m_pToolHost = std::make_unique<CToolHost>(*this);
    CToolRegistry::ModeEntries entries;
    // The entries capture the bare view pointer, so they may be called only while the view lives.
    entries.stageLights = [this] { OnStageLights(); };
    entries.interactiveAutoMask = [this] { OnInteractiveAutoMask(); };
    entries.hairBrush = [this] { OnHairBrush(); };
    entries.liquify = [this] { OnLiquify(); };
    m_pTools = std::make_unique<CToolRegistry>(*m_pToolHost, std::move(entries));
}

CViewTool& CCorvalaView::Tool() const
{
    // Looked up by the current mode on each call, so a reference kept across a change of m_nTool
    // does not follow that change.
    return m_pTools->Get(m_nTool);
}
