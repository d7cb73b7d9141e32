#pragma once

#include "composition/Composition.h"
#include "docview/IViewDocument.h"
#include "docview/ViewTools.h"
#include "frame/IFrameDocument.h"
#include "masking/ColourSelectionTools.h"
#include "masking/SourceWorkspace.h"
#include "panes/IGuideBarDocument.h"
#include "panes/ILightsDocument.h"
#include "panes/IPaneDocument.h"
#include "panes/IStereoDocument.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/WinDefs.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CArchive;
class CCalculateProgress;
class CProjectFile;
class CCmdUI;
class CCorvalaApp;
class IDocumentView;

// The project: it owns the composition and the source workspace (which share one object list),
// the edit mode, the browse target and the quick-help page, reads and writes the project file and
// asks to save. It alone publishes what changed, through Changes(), which the main frame, the
// panes and the view observe; what the view, its tools and the engines change they tell it through
// its named functions (SetEditStatus, SelectLight, BeginMode ...), and the tool options and which
// view modes are on are its state. The view reads the document as IViewDocument and attaches itself for the few
// requests that act on it at once (IDocumentView), which do nothing without a view. The panes work
// on it through IPaneDocument, and the lights, stereo and guide panes through ILightsDocument,
// IStereoDocument and IGuideBarDocument besides.
class CCorvalaDoc : public CCmdTarget,
                    public IFrameDocument,
                    public IPaneDocument,
                    public IViewDocument,
                    public ILightsDocument,
                    public IStereoDocument,
                    public IGuideBarDocument {
public:
    static constexpr std::int32_t kProjectMagic = 1234321;

    CCorvalaDoc();
    ~CCorvalaDoc() override;
    CCorvalaDoc(const CCorvalaDoc&) = delete;
    CCorvalaDoc& operator=(const CCorvalaDoc&) = delete;

    // ---- Wiring (the application sets these) ----

    CDocumentNotifier& Changes() override { return m_changes; }
    EditMode GetEditMode() const override { return m_nEditMode; }
    void SetApp(CCorvalaApp* app) { m_pApp = app; }
    void AddView(IDocumentView* view) override;
    void RemoveView(IDocumentView* view) override;
    IDocumentView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    // Redraws every view.
    void UpdateAllViews() override;

    // ---- Framework document ----

    void SetModifiedFlag(bool modified = true) { m_bModified = modified ? TRUE : FALSE; }
    // The one path of every model edit from the windows: the undo step on the composition or the
    // source workspace, the change, the modified flag, then Edited published.
    void Edit(EditUndo undo, const std::function<void()>& change) override;
    bool TryEdit(const std::function<bool()>& change) override;
    BOOL IsModified() const { return m_bModified; }
    void SetPathName(const std::string& path, bool addToRecent = true);
    // The title shows in the main window's title bar beside the program's name.
    void SetTitle(const std::string& title);
    void UpdateFrameTitle();
    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetPathName() const { return m_strPathName; }

    BOOL OnNewDocument();
    void OnCloseDocument();
    // Asks "Save changes to ...?" while the project holds work; false = Cancel.
    bool SaveModified() override;

    // ---- Project file ----

    // Stores or loads the project. Loading reads and renders the whole file aside and changes
    // nothing unless it is a complete project; a file with another magic number returns false
    // after its message, a damaged one raises CArchiveException. Pictures that could not be read
    // are named in a message once the project is open.
    bool Serialize(CArchive& ar);
    BOOL OnOpenDocument(const std::string& path) { return OpenProject(path); }
    BOOL OnSaveDocument(const std::string& path) { return SaveProject(path); }
    BOOL OpenProject(const std::string& path) override;
    BOOL SaveProject(const std::string& path);
    BOOL DoSave(const std::string& path, bool replace = true);
    void OnFileSave();
    void OnFileSaveAs() { DoSave(std::string(), true); }

    // ---- Operations ----

    CDib32& GetViewImage() override;
    bool IsCompositionRenderingAside() const override { return m_renderingAside; }
    std::string GetProjectPath() const override { return m_strPathName; }
    void SetEditMode(EditMode mode) override;
    void SelectObjectByIndex(int index) override;
    void SelectSourceByIndex(int index) override;
    void DeleteSelected() override;
    // Asks before deleting an object (the question depends on its clones); true on Yes.
    static bool ConfirmDelete(bool hasClones, bool isClone);
    void ShowHelpPage(const std::string& name) override;
    void MarkCurrentSourceChanged() override;
    // The automatic object masks of the quick-mask and two-point tools (source pixels, y from the top).
    void QuickRectangleMask(int x1, int y1, int x2, int y2) override;
    void TwoPointMask(int bx, int by, int ox, int oy) override;
    // Cuts the current source along the guides painted in the workspace's overlay (samples at a
    // sixth of the size for Speed, half for Precision) and puts the result in the overlay's alpha
    // for review; the mask is not touched. A cut that runs longer than half a second shows the
    // progress dialog, whose Cancel drops it. Nothing while another long operation runs.
    void CalculateAutoMask() override;

    // IGuideBarDocument
    GuideKind GetGuideKind() const override { return m_workspace.GetOverlayKind(); }
    void SetGuideKind(GuideKind kind) override;
    void SetAutoMaskQuality(AutoMaskQuality quality) override { m_nAutoMaskQuality = quality; }
    void ClearGuides() override;
    void CloseBrowserInView();

    // IViewDocument: the parts the view reads.
    CComposition* GetComposition() override { return &m_composition; }
    CSourceWorkspace* GetWorkspace() override { return &m_workspace; }
    CColourSelectionTools* GetColourTools() override { return &m_colourTools; }
    BrowseTarget GetBrowseTarget() const override { return m_nBrowseTarget; }
    void SetBrowseTarget(BrowseTarget target) override { m_nBrowseTarget = target; }
    bool CanUndoMask() const override { return m_workspace.CanUndoMask() != 0; }
    bool CanRedoMask() const override { return m_workspace.CanRedoMask() != 0; }
    bool HasCopiedMask() const override { return m_workspace.HasCopiedMask() != 0; }
    bool IsEditingKnockOut() const override { return m_workspace.IsEditingKnockOut() != 0; }
    bool IsCurrentObjectLiquified() const override { return m_workspace.IsCurrentObjectLiquified() != 0; }
    int GetCurrentSourceObjectId() const override { return m_workspace.GetCurrentObjectId(); }
    bool GetPointerArrow(int& screenX, int& screenY) const override;
    // Only the flag: the same point asked for again draws nothing new.
    void ClearPointerArrow() override { m_bArrowPending = 0; }

    // Requests of the first view (SetViewTool is published: the view takes the tool).
    void SetViewTool(ToolMode tool);
    void ResetLiveEffect();
    int ToggleMaskDisplay() override;
    void BackToDraft() override;
    void Reblend(const std::string& caption) override;
    void FocusView() override;
    void RemoveAllLights() override;
    // A mask operation on the current source's mask, in source editing only.
    void ApplyMaskOperation(maskops::MaskOperation op) override;
    // A curve tools' action (source editing only); 1 when the view handled it.
    int CurveCommand(CurveAction action) override;
    // One arrow from the screen point to the selected object at the views' next paint; the same
    // point again changes nothing.
    void ShowPointerArrow(int x, int y) override;
    void OnOpenManual();
    // Opens HomePageAddress() unless it is empty.
    void OnHomePage();
    // The "Settings" value "HomePage" (kDefaultHomePage when absent) when it is an http or https
    // address, else "".
    static std::string HomePageAddress();
    static const char* const kDefaultHomePage;

    // ---- The tool options: each setter writes its part and publishes ToolOptions
    const CToolOptions& GetToolOptions() const override { return m_toolOptions; }
    // The mask brush; `tracking` while a slider is dragged (the view previews the brush).
    void SetBrushParameters(int size, double softness, int opacity, int tracking) override;
    void SetPushPullSize(int size, int tracking) override;
    // The curve tools' dial; in source editing it reshapes the pending outline or the selection.
    void SetLiveCurvature(int value) override;
    // The source pane's sliders for a tool, its one slider at `value`.
    void SetToolPanel(SourcePanelMode mode, int value = 0) override;

    // ---- The view modes with a pane of their own; beginning or ending one publishes Mode
    bool IsModeOn(ViewMode mode) const override { return m_modes[static_cast<std::size_t>(mode)]; }
    void BeginMode(ViewMode mode) override;
    // Ends the mode (also one not on: its pane closes all the same).
    void EndMode(ViewMode mode) override;

    // ---- What the view, its tools and the engines change and the document publishes
    void SetEditStatus(const std::string& text) override;
    void ShowNotice(const std::string& text, NoticeLength length);
    // The document's source list (or a list an engine hands over) changed as a whole.
    void SourcesChanged() override { SourcesChanged(m_workspace.GetObjectList()); }
    void SourcesChanged(const CObjectList& objects);
    // A source's pixels or mask changed (the current one's alone, or any).
    void SourceThumbnailsChanged(bool onlyCurrent) override;
    void SelectThumbnail(int index) override;
    // The selected object, or its knock-out mask, changed.
    void SelectionChanged() override;
    void ObjectParametersChanged() override;
    void CompositionPreviewChanged();
    void CurveModesChanged() override;
    void LightsChanged() override;
    // The stage light at the index (-1: none) was picked in the view.
    void SelectLight(int index) override;
    void LightMoved() override;
    void StereoChanged() override;
    // The view shows the mask it had hidden again.
    void MaskShownAgain() override;

    // ---- The source pane's side of IPaneDocument (its other operations are above)
    bool IsEditingKnockOutMask() const override { return m_workspace.IsEditingKnockOut() != 0; }
    int GetCurveSubtractMode() const override { return m_workspace.GetSubtractMode(); }
    int GetCurveOutsideMode() const override { return m_workspace.GetOutsideMode(); }
    int GetLiveTolerance() const override { return m_colourTools.GetTolerance(); }
    CObjectList* GetPaneObjects() override { return &m_workspace.GetObjectList(); }
    void SetLiveTolerance(int tolerance) override { m_colourTools.SetLiveTolerance(tolerance); }
    void ApplyLiveTolerance(int tolerance) override;
    void RestoreTempOriginal() override { m_workspace.RestoreTempOriginal(); }

    // ---- Exports ----

    // The draft composite, or the composite rendered again at full resolution from the original
    // files, into an image file whose extension chooses the format.
    void OnExportDraft();
    void OnExportFullResolution();
    void OnUpdateExport(CCmdUI& ui);
    // Full-resolution renders of the stereo composite for the 3D export: the anaglyph in the
    // format of the path's extension, or the two views side by side as JPEG (a name without
    // ".jpg", ".jpeg" or ".jps" gets ".jpg" added). True when the file was written.
    bool ExportAnaglyphFull(const std::string& path) override;
    bool ExportSideBySideFull(const std::string& path) override;
    // The same from the draft on screen: the anaglyph shown, or the two views rendered apart
    // (the draft then holds them apart until the next re-blend). A file that cannot be written
    // says so; true when it was written.
    bool ExportAnaglyphDraft(const std::string& path) override;
    bool ExportSideBySideDraft(const std::string& path) override;
    // The save dialog of the 3D exports ("Document"/"outPath" as its folder, written back on OK);
    // a name typed without extension gets ".jpg", or ".jps" for the side-by-side pair.
    std::optional<std::string> AskStereoExportPath(bool sideBySide, const std::string& proposedName) override;
    // The current source at the size of its original file, its mask as alpha, as a 32-bit PNG.
    void OnSavePng32();
    void OnUpdateSavePng32(CCmdUI& ui);
    void SaveSourcePng32() override { OnSavePng32(); }

    // ---- Image import ----

    // Adds the picture as a new source (a .png through its alpha, which becomes the mask) and
    // switches to source editing with the Paint Mask tool; 1 when a source was added, 0 when the
    // file could not be opened or read. A picture too large for the memory free, or whose read
    // runs out of memory, throws the memory exception with nothing added. The picture is read on
    // a thread of its own while the windows go on painting under the wait cursor.
    int AddSource(const std::string& path) override;
    // Tests: called with its path on the thread that reads a picture of AddSource, SetBackdrop or
    // a batch of AddSourceFiles, before it reads (empty: none).
    static void SetPictureReadHookForTesting(std::function<void(const std::string& path)> hook);
    // Makes the picture the backdrop and switches to composition editing with the Arrow tool;
    // FALSE (the old backdrop kept) when it could not be read. Memory fails as in AddSource.
    BOOL SetBackdrop(const std::string& path) override;
    // IFrameDocument: dropped files. Sources in order; the backdrop from the first file alone.
    // Many sources at once are weighed against the memory free before they are read, read side by
    // side and added all at once, with the source pane's thumbnails rebuilt once, after the last;
    // the files that could not be read are passed over in silence. A batch that cannot fit, or a
    // picture of it that runs out of memory, throws the memory exception with nothing added.
    void SetBackdropFromFiles(const std::vector<std::string>& files) override;
    void AddSourceFiles(const std::vector<std::string>& files) override;
    // The tutorial's links: "backdrop", "source1", "source2" from the program's Samples folder.
    void LoadSample(const std::string& keyword) override;
    // Reads a picture with its mask from an .hpi file; the kit's last error (0 on success). The
    // destination is valid only when the picture was read.
    int ReadHpiFile(const std::string& path, CDib32& destination);
    void OnLoadPng32();
    void OnLoadMaskOnly();
    void OnReloadFromOriginal();
    void OnAutoRotateJpeg();
    void OnUpdateAutoRotateJpeg(CCmdUI& ui);

    // ---- Members ----

    std::string m_strTitle;
    std::string m_strPathName;
    BOOL m_bModified = FALSE;

    std::string m_strBackdropPath;
    AutoMaskQuality m_nAutoMaskQuality = AutoMaskQuality::Speed;
    int m_bArrowPending = 0;
    int m_nArrowY = 0;
    int m_nArrowX = 0;
    CComposition m_composition;
    CSourceWorkspace m_workspace;
    // The colour selection tools and their live tolerance, on the workspace's current source.
    CColourSelectionTools m_colourTools{m_workspace};
    EditMode m_nEditMode = EditComposition;
    std::string m_strHelpPage;
    BrowseTarget m_nBrowseTarget = BrowseTarget::None;

private:
    // The project holds something worth keeping: a backdrop or any source.
    bool HasWork() const;
    // Drops everything that names object ids of the project being replaced.
    void ForgetObjectIds();
    // Replaces the project on screen by one read aside (which receives the replaced models).
    void AdoptProject(CProjectFile& project);
    void ClearArrow() { m_bArrowPending = m_nArrowY = m_nArrowX = 0; }
    void RegisterImportCommands();
    void RegisterMaskCommands();
    // Runs a mask calculation, `calculate`, which runs its work through the progress it is handed:
    // under the wait cursor with the windows live, and after about a second in the progress
    // dialog with `what` on its object line and the current source's file and size. A run that
    // does not fit gets the memory report. Whether `calculate` ran to its end and returned true.
    bool RunMaskCalculation(const char* what, const std::function<bool(CCalculateProgress&)>& calculate);
    // The application's "Auto-Rotate Jpeg" setting (a setting of the document's own without one).
    int& AutoRotateJpeg();
    // The end of every source import: thumbnails, source editing, Paint Mask tool.
    void EnterSourceEditingAfterImport();
    // While a batch of sources comes in, a change of the source list is told once, at its end.
    void EndDeferredSources();

    enum class FullExport { Flat, Anaglyph, SideBySide };
    // The save dialog of the composite exports; the chosen path, or nothing on Cancel.
    std::optional<std::string> AskExportPath(const char* title, bool draft);
    // Renders at full resolution under the progress dialog and writes the result; afterwards the
    // draft is rendered again in composition editing with the Arrow tool, whatever happened.
    bool RenderAndExportFull(const std::string& path, FullExport kind);
    // While a full-resolution export renders and writes its file, the view shows a copy of the
    // draft it showed before (empty when it showed something else): at the draft's zoom the
    // full-size picture in the main buffer would show as a huge crop of its corner.
    CDib32 m_heldDraft;
    bool m_renderingAside = false;

    void Notify(const CDocumentChange& change) { m_changes.Publish(change); }
    // The panel's slider value follows the option the panel shows.
    void SyncPanelValue();

    CDocumentPublisher m_changes;
    CToolOptions m_toolOptions;
    std::array<bool, 3> m_modes{};
    CCorvalaApp* m_pApp = nullptr;
    std::vector<IDocumentView*> m_views;
    int m_bAutoRotateJpeg = 1;
    int m_sourcesDeferred = 0;
    bool m_sourcesPending = false;
};
