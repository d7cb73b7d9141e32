#pragma once

#include "composition/ColorAdjustment.h"
#include "composition/SmudgeFix.h"
#include "docview/IDocumentView.h"
#include "docview/IViewDocument.h"
#include "docview/ViewAdjustments.h"
#include "docview/ViewAnaglyph.h"
#include "docview/ViewAutoMasking.h"
#include "docview/ViewBrowser.h"
#include "docview/ViewCommandHost.h"
#include "docview/ViewComposeInput.h"
#include "docview/ViewEditCommands.h"
#include "docview/ViewLiquify.h"
#include "docview/ViewMaskCommands.h"
#include "docview/ViewObjectCommands.h"
#include "docview/ViewPainter.h"
#include "docview/ViewReblend.h"
#include "docview/ViewSourceInput.h"
#include "docview/ViewStageLights.h"
#include "docview/ViewToolSwitch.h"
#include "docview/ViewTools.h"
#include "docview/tools/ToolContext.h"
#include "frame/IFrameView.h"
#include "imaging/Dib32.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"
#include "platform/qt/Wnd.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CComposition;
class CDC;
class CSkinScrollBar;
class CSourceWorkspace;
class CToolRegistry;
class CViewTool;
struct CToolChoice;

// The one view of the program: it shows the document's view image zoomed, centred and scrolled,
// keeps the zoom and scroll state, and handles the tool and zoom commands; its painter draws and
// prints it. The input of the mouse and the keys goes to the current tool, one object per
// tool family (docview/tools), found in the tool registry by the tool mode. It reads its document
// as IViewDocument, follows the document's published changes and carries out the document's
// requests (IDocumentView). Its command sets, modes and input handlers are objects beside it, each
// with its own state and commands, which the view routes: the object, adjustment, mask, edit and
// tool commands; the liquify, stage-lights, anaglyph and auto-masking modes; the input of
// composition and of source editing; the painter, the image browser and the re-blends. The view
// keeps its command handlers (most of them one-line calls into those objects), zoom and scrolling,
// the mapping to image pixels, and the Qt events it turns into the program's own terms.
class CCorvalaView : public CWnd,
                     public IFrameView,
                     public CCmdTarget,
                     public CImageBrowserHost,
                     public IDocumentView {
    Q_OBJECT
public:
    // View timers (one-shot).
    static constexpr UINT_PTR kNoticeTimer = 1;
    static constexpr UINT_PTR kCommandLineTimer = 2;
    static constexpr UINT_PTR kFitTimer = 3;
    static constexpr UINT_PTR kLightsFitTimer = 4;
    static constexpr UINT_PTR kAnaglyphTimer = 5;
    static constexpr int kCommandLineDelayMs = 200;
    // Room kept for the scroll bars at the right and the bottom of the drawing area.
    static constexpr int kBarRoom = 12;
    static constexpr int kBarThickness = 13;
    static constexpr double kMaxZoom = 16.0;
    static constexpr double kMinZoom = 0.1;

    explicit CCorvalaView(QWidget* parent = nullptr);
    ~CCorvalaView() override;

    // Attaches the view to the document (null detaches it): the view observes its changes.
    void SetDocument(IViewDocument* document);
    IViewDocument* GetDocument() const { return m_pDocument; }
    // Makes the main window's pop-up menu of a resource (its items route their commands); without
    // one the view shows no context menu.
    void SetPopupMenuMaker(std::function<QMenu*(unsigned menuId)> make) { m_pComposeInput->SetPopupMenuMaker(std::move(make)); }

    // First update: scroll ranges, and the command-line project 200 ms later.
    void OnInitialUpdate();

    // IFrameView
    int HandleKey(UINT virtualKey, UINT repeat, UINT flags) override;

    // The image browser over the view, the dropped files and the command-line project.
    CViewBrowser& Browser() const { return *m_pViewBrowser; }
    void OnAddSource() { m_pViewBrowser->OnAddSource(); }
    void OnAddBackdrop() { m_pViewBrowser->OnAddBackdrop(); }
    void UseBrowserSelection(const std::string& path) { m_pViewBrowser->UseBrowserSelection(path); }
    void CloseImageBrowser() override { m_pViewBrowser->CloseImageBrowser(); }
    void OnUpdateAddSource(CCmdUI& ui) { m_pViewBrowser->OnUpdateAddSource(ui); }
    void OnUpdateAddBackdrop(CCmdUI& ui) { m_pViewBrowser->OnUpdateAddBackdrop(ui); }

    // ---- Tools and notices
    ToolMode GetTool() const { return m_nTool; }
    // The object of the current tool.
    CViewTool& Tool() const;
    void SetTool(ToolMode tool) { m_nTool = tool; }
    // The tool commands and the tool switch they run.
    CViewToolSwitch& ToolSwitch() const { return *m_pToolSwitch; }
    // Runs the tool command of the id (as the menu, the tool bar or the key would).
    void SelectTool(ToolMode tool) { m_pToolSwitch->SelectTool(tool); }
    void SetStatusPrompt(const std::string& text);
    // The status prompt of the current tool, shown whenever the tool changes under the user.
    void ShowToolPrompt();
    // The prompt and the quick-help page of the current tool, for a tool the program chose itself.
    void ShowToolPromptAndHelp();
    void ShowTransientMessage(const std::string& text) { m_pPainter->ShowTransientMessage(text); }
    void ShowShortNotice(const std::string& text) { m_pPainter->ShowShortNotice(text); }
    void SetShortNoticeText(const std::string& text) { m_pPainter->SetShortNoticeText(text); }
    // Drops the pending live step's own mask.
    void ResetLiveEffect() override { m_pMaskCommands->ResetLiveEffect(); }
    void ShowHelpTopic(const std::string& page);

    // ---- Modes that tool commands enter and leave, each an object of its own beside the view
    // Liquify: the liquify dialog over the whole view edits the current source's warp.
    CViewLiquify& LiquifyMode() const { return *m_pLiquifyMode; }
    void OnLiquify() { m_pLiquifyMode->OnLiquify(); }
    void ApplyLiquify() { m_pLiquifyMode->ApplyLiquify(); }
    void CancelLiquify() { m_pLiquifyMode->CancelLiquify(); }
    void RemoveLiquify() { m_pLiquifyMode->RemoveLiquify(); }
    void LeaveLiquify() { m_pLiquifyMode->LeaveLiquify(); }
    void OnRemoveLiquify() { m_pLiquifyMode->OnRemoveLiquify(); }
    // Stage lights: lights created, pane shown, lit backdrop rendered; the pane closed on leaving.
    void OnStageLights() { m_pStageLightsMode->OnStageLights(); }
    void RenderStageLights() { m_pStageLightsMode->RenderStageLights(); }
    void LeaveStageLights() { m_pStageLightsMode->LeaveStageLights(); }
    void RemoveAllLights() override { m_pStageLightsMode->RemoveAllLights(); }
    // "Export 3D...": switches the anaglyph 3D mode on or off with the stereo pane.
    void OnAnaglyph3D() { m_pAnaglyphMode->OnAnaglyph3D(); }
    // Auto-masking: the interactive run and the hair brush's run on the source's overlay.
    CViewAutoMasking& AutoMasking() const { return *m_pAutoMasking; }
    void OnInteractiveAutoMask() { m_pAutoMasking->OnInteractiveAutoMask(); }
    void OnHairBrush() { m_pAutoMasking->OnHairBrush(); }
    void CloseAutoMasking() override { m_pAutoMasking->CloseAutoMasking(); }
    void ApplyAutoMask() { m_pAutoMasking->ApplyAutoMask(); }
    void ApplyAutoMaskAdd() { m_pAutoMasking->ApplyAutoMaskAdd(); }
    void CancelAutoMask() { m_pAutoMasking->CancelAutoMask(); }

    // ---- Zoom and scrolling
    void SetZoom(double factor) { m_dZoom = factor; m_nFit = 0; }
    double GetZoom() const { return m_dZoom; }
    bool IsFit() const { return m_nFit != 0; }
    int ToViewLength(int length) const { return static_cast<int>(length * m_dZoom); }
    int ToImageLength(int length) const;
    void ScalePoint(CPoint& p) const;
    void ScaleRect(CRect& r) const;
    void UpdateScrollBars();
    void ScrollTo(int horizontal, int vertical, int flag);
    void ZoomToFit();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomActual();
    void OnZoomFit();
    // Lists the selected object (the current source's in source editing) in the information dialog.
    void OnObjectInfo() { m_pEditCommands->OnObjectInfo(); }
    // Removes the selected object (the current source in source editing) after a confirmation.
    void OnRemoveObject() { m_pEditCommands->OnRemoveObject(); }
    // Adds a text object, or edits the selected one, through the Quick Text dialog.
    void OnText() { m_pEditCommands->OnText(); }
    // Files dropped on the view: the image files among them become new sources, in drop order.
    void OnDropFiles(const std::vector<std::string>& files) { m_pViewBrowser->OnDropFiles(files); }
    int GetScrollX() const { return m_nScrollX; }
    int GetScrollY() const { return m_nScrollY; }
    CSkinScrollBar* GetScrollBarCtrl(int bar) const;
    void OnHScroll(int code, int value, CWnd* sender) override;
    void OnVScroll(int code, int value, CWnd* sender) override;
    void OnTimer(UINT_PTR id) override;

    // ---- Mapping between view (client) and image pixels
    // The mapping between view and image pixels as it stands.
    CViewMapping Mapping() const;
    CPoint ImageToView(CPoint image) const;
    CPoint ViewToImage(CPoint view) const;
    CRect ImageRectToView(const CRect& image) const;

    // ---- Painting and printing: the painter draws the view, keeps the frame layout and the
    // notices, and prints.
    CViewPainter& Painter() const { return *m_pPainter; }
    void OnDraw(CDC& dc) { m_pPainter->OnDraw(dc); }

    // ---- The document's changes and requests
    void OnDocumentChange(const CDocumentChange& change);
    // Leaves the full-resolution display, fits the zoom and takes the tool.
    void SetToolFromDocument(ToolMode tool);
    // The view's part of an edit-mode switch.
    void PrepareEditMode(EditMode mode, int clone);
    // Source editing begins: a round tip at full opacity and the last mask tool again.
    void EnterSourceEditing();
    // Another source became current.
    void OnSourceChanged();
    // Drops the selection path and the workspace's selection limit.
    void RemoveSelection();
    // Drops a selection path whose limit went with another source.
    void DropSelectionWithoutLimit();
    void FocusView() override;
    void ForgetObjectIds();
    QWidget* GetDialogOwner() override { return this; }

    // ---- Re-blending, with the progress bar, and the full-resolution display
    CViewReblend& Reblend() const { return *m_pReblend; }
    void ReblendWithProgress(CRect area, const std::string& caption) { m_pReblend->ReblendWithProgress(area, caption); }
    void ReblendWithProgress(const std::string& caption) { m_pReblend->ReblendWithProgress(caption); }
    void ReblendOverImageArea(const CRect& imageArea, const std::string& caption) override
    {
        ReblendWithProgress(imageArea.IsRectEmpty() ? CRect() : ImageRectToView(imageArea), caption);
    }
    // Composition editing: shows the composite without the multi-scale blend until the next press.
    void BlendingOff() { m_pComposeInput->BlendingOff(); }
    // Source editing: hides or shows the mask tint; returns the new hidden flag.
    int ToggleMaskDisplay() override;
    bool IsMaskHidden() const { return m_nMaskHidden != 0; }
    void Apply3DRotation() { m_pReblend->Apply3DRotation(); }
    void SetBlendProgress(int percent) { m_pReblend->SetBlendProgress(percent); }

    // ---- Colour adjustments of the selected object, the backdrop and (in source editing) the
    // current source: the command set, and the dialogs' live preview in the view.
    CViewAdjustments& Adjustments() const { return *m_pAdjustments; }
    // Applies a colour dialog's settings to the pixels of the target being adjusted (the dialogs
    // preview through the command set).
    void PreviewAdjustment(const CColorAdjustment* settings) { m_pAdjustments->Preview(settings); }

    // ---- Mouse and keys. The Qt events arrive here in the program's own terms: flags are MK_*
    // bits, points are client coordinates, keys are virtual-key codes.
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMouseLeave();
    // delta: positive forward, in WHEEL_DELTA steps.
    void OnMouseWheel(UINT flags, int delta, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnContextMenu(CPoint screen);
    // Chooses the cursor for the current state; true when it set one.
    bool OnSetCursor();

    // ---- Composition editing input: pointer, keys, pan, hover, context menu and cursor choice
    CViewComposeInput& ComposeInput() const { return *m_pComposeInput; }
    // Frame part under a view point: 1..4 corners, 10/20/30/40 edges, 0 inside, -1 outside.
    int HitTestFrame(CPoint point) const { return m_pPainter->Layout().HitTest(point); }
    void SelectAtViewPoint(CPoint point) { m_pComposeInput->SelectAtViewPoint(point); }
    void ReselectAtViewPoint(CPoint point) { m_pComposeInput->ReselectAtViewPoint(point); }
    void MoveSelectedToViewPoint(CPoint point) { m_pComposeInput->MoveSelectedToViewPoint(point); }
    // Shows a context menu resource's first pop-up (x = y = -1: beside the view's top-left corner).
    int ShowContextMenu(unsigned menuId, int x, int y, CWnd* /*owner*/, int /*flag*/)
    {
        return m_pComposeInput->ShowContextMenu(menuId, x, y);
    }
    // Leaves the full-resolution display and shows the draft again.
    void BackToDraft() override;

    // ---- Commands on the selected object, copy and paste, and the backdrop's: the command set.
    CViewObjectCommands& ObjectCommands() const { return *m_pObjectCommands; }

    // ---- Undo and redo on the edit mode's own list, Text, Info and Remove: the command set.
    CViewEditCommands& EditCommands() const { return *m_pEditCommands; }

    // ---- Source editing: its input, the brush outline and the overlays over the source, with
    // what the tools hold (brushes, drawing curve, selection path); and the mask and selection
    // commands with the pending live step's own mask: objects beside the view.
    CViewSourceInput& SourceInput() const { return *m_pSourceInput; }
    CViewMaskCommands& MaskCommands() const { return *m_pMaskCommands; }
    int HasActiveSelection() const { return m_pMaskCommands->HasActiveSelection(); }
    int HasClosedCurve() const { return m_pMaskCommands->HasClosedCurve(); }
    void RefillClosedCurve() { m_pMaskCommands->RefillClosedCurve(); }
    // A curve tools' action; 1 when handled.
    int CurveCommand(CurveAction action) override { return m_pMaskCommands->CurveCommand(action); }
    // Runs a MaskOperation code on the current source's mask (or on the pending live step's own
    // mask), with mask undo; nothing outside source editing.
    void ApplyMaskOperation(maskops::MaskOperation op) override { m_pMaskCommands->ApplyMaskOperation(op); }

    // Settings and overlay switches.
    int m_nShowKnockout = 1;
    int m_nShowSelNormals = 1;
    int m_nShowNormals = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab in the view keep the keyboard here: the view is no dialog, and its own use
    // of Tab is its key handling.
    bool focusNextPrevChild(bool next) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void OnCreate() override;

private:
    void CreateTools();
    void RegisterCommands();
    bool IsComposition() const;
    bool IsSource() const;
    bool HasSelection() const;
    void InvalidateErase() { update(); }
    CRect DrawingArea() const;
    // Zoomed image size and the half overhangs h, v; clamps the offsets to them.
    void ClampScrollOffsets(const CDib32& image, int& h, int& v);
    void OnScroll(CSkinScrollBar& bar, int& offset, int code, int value);

    void DrawObjectFrame(CDC& dc, CRect frame) { m_pPainter->DrawObjectFrame(dc, frame); }
    void DrawShortNotice(CDC& dc, const CRect& rect) { m_pPainter->DrawShortNotice(dc, rect); }
    void DrawDragPreview(CDC& dc, const CRect& r, int shadowClone, int clone, int moved)
    {
        m_pPainter->DrawDragPreview(dc, r, shadowClone, clone, moved);
    }
    void DrawAdjustPreview(CDC& dc, const CRect& r) { m_pPainter->DrawAdjustPreview(dc, r); }
    void DrawProgressCaption(CDC& dc) { m_pPainter->DrawProgressCaption(dc); }

    // ---- Input
    // Chooses the cursor again while there is a document.
    void UpdateCursor();
    // The document's composition and source workspace; null without a document.
    CComposition* Composition() const;
    CSourceWorkspace* Workspace() const;

    // The tools' side of the view (implemented in CorvalaViewToolHost.cpp) and the tools.
    class CToolHost;
    // The command sets' and the modes' side of the view (CorvalaViewCommandHost.cpp) and the sets.
    class CCommandHost;
    void CreateCommandSets();

    IViewDocument* m_pDocument = nullptr;
    CDocumentNotifier::CSubscription m_documentChanges;
    std::unique_ptr<IToolContext> m_pToolHost;
    std::unique_ptr<CToolRegistry> m_pTools;
    std::unique_ptr<CViewAdjustments> m_pAdjustments;
    std::unique_ptr<IViewCommandHost> m_pCommandHost;
    std::unique_ptr<CViewObjectCommands> m_pObjectCommands;
    std::unique_ptr<CViewLiquify> m_pLiquifyMode;
    std::unique_ptr<CViewAutoMasking> m_pAutoMasking;
    std::unique_ptr<CViewStageLights> m_pStageLightsMode;
    std::unique_ptr<CViewAnaglyph> m_pAnaglyphMode;
    std::unique_ptr<CViewComposeInput> m_pComposeInput;
    std::unique_ptr<CViewEditCommands> m_pEditCommands;
    std::unique_ptr<CViewBrowser> m_pViewBrowser;
    std::unique_ptr<CViewToolSwitch> m_pToolSwitch;
    std::unique_ptr<CViewSourceInput> m_pSourceInput;
    std::unique_ptr<CViewMaskCommands> m_pMaskCommands;
    std::unique_ptr<CViewPainter> m_pPainter;

    std::unique_ptr<CViewReblend> m_pReblend;
    int m_nMaskHidden = 0;

    ToolMode m_nTool = Arrow;
    bool m_bButtonHeld = false;
    double m_dZoom = 1.0;
    int m_nFit = 0;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    int m_nZoomedW = 0;
    int m_nZoomedH = 0;
    CSkinScrollBar* m_pHBar = nullptr;
    CSkinScrollBar* m_pVBar = nullptr;

    // Input state shared by both edit modes.
    CPoint m_ptMouse;          // the latest mouse position
    int m_nRightHeld = 0;

};
