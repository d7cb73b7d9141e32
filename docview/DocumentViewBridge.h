/*
 * Declares the one object that stands between document and view, so that each can call the other
 * through an interface without knowing its concrete class. It implements both interfaces at once:
 * the view is given it as its document, and the document lists it as a view. Creating it makes the
 * connection and destroying it ends it, so its lifetime is the time in which the two can talk.
 */
#pragma once

#include "docview/IDocumentView.h"
#include "docview/IViewDocument.h"

// Forward declarations are enough because only references are held here, which keeps both large
// headers out of whatever includes this one.
class CCorvalaDoc;
class CCorvalaView;

// Joins the document and the view: the view reaches the document through IViewDocument, the
// document reaches its first view through IDocumentView.
class CDocumentViewBridge : public IViewDocument, public IDocumentView {
public:
    // Attaches at once: when the constructor returns, both sides already hold the bridge's
    // address, so it must stay where it was built.
    CDocumentViewBridge(CCorvalaDoc& document, CCorvalaView& view);
    ~CDocumentViewBridge() override;

    // IViewDocument
    int GetEditMode() const override;
    void SetEditMode(int mode) override;
    CDib32* GetViewImage() override;
    CComposition* GetComposition() override;
    void OpenProject(const std::string& path) override;
    void ShowHelpPage(const std::string& page) override;
    bool CanUndoMask() const override;
    bool CanRedoMask() const override;
    bool HasCopiedMask() const override;
    bool IsEditingKnockOut() const override;
    bool IsCurrentObjectLiquified() const override;
    int GetCurrentSourceObjectId() const override;
    CSourceWorkspace* GetWorkspace() override;
    void SetModifiedFlag(bool modified) override;
    void MarkCurrentSourceChanged() override;
    CColourSelectionTools* GetColourTools() override;
    void QuickRectangleMask(int x1, int y1, int x2, int y2) override;
    void TwoPointMask(int bx, int by, int ox, int oy) override;
    int GetBrowseTarget() const override;
    void SetBrowseTarget(int target) override;
    int AddSource(const std::string& path) override;
    bool SetBackdrop(const std::string& path) override;
    // Fills the screen coordinates only when it returns true.
    bool GetPointerArrow(int& screenX, int& screenY) const override;
    void ClearPointerArrow() override;

    // IDocumentView
    void OnDocumentUpdate() override;
    void SetToolFromDocument(int tool) override;
    void PrepareEditMode(int mode, int clone) override;
    void OnSourceChanged() override;
    void FocusView() override;
    void ForgetObjectIds() override;
    void ShowTransientMessage(const std::string& text, int milliseconds) override;
    void SetBrushParameters(int size, double softness, int opacity, int tracking) override;
    void SetPushPullSize(int size, int tracking) override;
    void SetLiveCurvature(int value) override;
    void ResetLiveEffect() override;
    void ApplyMaskOperation(int op) override;
    int CurveCommand(int type) override;
    int ToggleMaskDisplay() override;
    QWidget* GetDialogOwner() override;
    void CloseImageBrowser() override;
    void BackToDraft() override;
    // Takes no rectangle, unlike the view's own method: from this side a reblend covers the whole
    // image.
    void ReblendWithProgress(const std::string& caption) override;
    void RemoveAllLights() override;

private:
    // Neither object is owned, and both must outlive the bridge, since its destructor still calls
    // into them.
    CCorvalaDoc& m_document;
    CCorvalaView& m_view;
};
