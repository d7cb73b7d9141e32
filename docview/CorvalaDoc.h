#pragma once

#include "composition/Composition.h"
#include "frame/IFrameDocument.h"
#include "masking/ColourSelectionTools.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/WinDefs.h"

#include <string>
#include <vector>

class CArchive;
class CMainFrame;
class CCorvalaApp;
class IDocumentView;

// The project: it owns the composition and the source workspace (which share one object list),
// the edit mode, the browse target and the quick-help page, reads and writes the project file and
// asks to save. Operations that concern the picture go through the first view, and do nothing of
// that kind without one.
class CCorvalaDoc : public CCmdTarget, public IFrameDocument {
public:
    static constexpr std::int32_t kProjectMagic = 1234321;

    enum EditMode { EditComposition = 0, EditSource = 1 };

    CCorvalaDoc();
    ~CCorvalaDoc() override;
    CCorvalaDoc(const CCorvalaDoc&) = delete;
    CCorvalaDoc& operator=(const CCorvalaDoc&) = delete;

    // ---- Wiring (the application sets these) ----

    void SetMainFrame(CMainFrame* frame) { m_pFrame = frame; }
    CMainFrame* GetMainFrame() const { return m_pFrame; }
    void SetApp(CCorvalaApp* app) { m_pApp = app; }
    void AddView(IDocumentView* view);
    void RemoveView(IDocumentView* view);
    IDocumentView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    // Redraws every view.
    void UpdateAllViews();

    // ---- Framework document ----

    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    BOOL IsModified() const { return m_bModified; }
    void SetPathName(const std::string& path, bool addToRecent = true);
    void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetPathName() const { return m_strPathName; }

    BOOL OnNewDocument();
    void OnCloseDocument();
    // Asks "Save changes to ...?" while the project holds work; false = Cancel.
    bool SaveModified() override;

    // ---- Project file ----

    // Stores or loads the project. Loading first checks the whole file on a scratch copy and
    // changes nothing unless it is a complete project; a file with another magic number returns
    // false after its message, a damaged one raises CArchiveException.
    bool Serialize(CArchive& ar);
    BOOL OnOpenDocument(const std::string& path) { return OpenProject(path); }
    BOOL OnSaveDocument(const std::string& path) { return SaveProject(path); }
    BOOL OpenProject(const std::string& path);
    BOOL SaveProject(const std::string& path);
    BOOL DoSave(const std::string& path, bool replace = true);
    void OnFileSave();
    void OnFileSaveAs() { DoSave(std::string(), true); }

    // ---- Operations ----

    CDib32& GetViewImage();
    std::string GetProjectPath() const { return m_strPathName; }
    void SetEditMode(int mode);
    void SelectObjectByIndex(int index);
    void SelectSourceByIndex(int index);
    void DeleteSelected();
    void ShowHelpPage(const std::string& name);
    void MarkCurrentSourceChanged();
    // The automatic object masks of the quick-mask and two-point tools (source pixels, y from the top).
    void QuickRectangleMask(int x1, int y1, int x2, int y2);
    void TwoPointMask(int bx, int by, int ox, int oy);
    void CloseBrowserInView();

    // Forwarders to the first view.
    void SetViewTool(int tool);
    void SetBrushParameters(int size, double softness, int opacity, int tracking);
    void SetPushPullSize(int size, int tracking);
    void SetLiveCurvature(int value);
    void ResetLiveEffect();
    int ToggleMaskDisplay();
    void BackToDraft();
    void Reblend(const std::string& caption);
    void FocusView();
    void RemoveAllLights();

    // IFrameDocument: image imports belong to the import commands.
    void SetBackdropFromFiles(const std::vector<std::string>& files) override { (void)files; }
    void AddSourceFiles(const std::vector<std::string>& files) override { (void)files; }
    void LoadSample(const std::string& keyword) override { (void)keyword; }

    // ---- Members ----

    std::string m_strTitle;
    std::string m_strPathName;
    BOOL m_bModified = FALSE;

    std::string m_strBackdropPath;
    int m_nAutoMaskQuality = 0;
    int m_bArrowPending = 0;
    int m_nArrowY = 0;
    int m_nArrowX = 0;
    CComposition m_composition;
    CSourceWorkspace m_workspace;
    // The colour selection tools and their live tolerance, on the workspace's current source.
    CColourSelectionTools m_colourTools{m_workspace};
    int m_nEditMode = EditComposition;
    std::string m_strHelpPage;
    int m_nBrowseTarget = 0;

private:
    // The project holds something worth keeping: a backdrop or any source.
    bool HasWork() const;
    // Drops everything that names object ids of the project being replaced.
    void ForgetObjectIds();
    // Asks before deleting; true on Yes.
    bool ConfirmDelete(bool hasClones, bool isClone) const;
    void ClearArrow() { m_bArrowPending = m_nArrowY = m_nArrowX = 0; }

    CMainFrame* m_pFrame = nullptr;
    CCorvalaApp* m_pApp = nullptr;
    std::vector<IDocumentView*> m_views;
};
