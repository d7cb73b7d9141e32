#pragma once

#include "browser/FolderTree.h"
#include "browser/ImageBrowser.h"
#include "controls/SkinDialog.h"

#include <string>
#include <vector>

class CImageBrowserHost;

// The image browser laid over the document view: the folder tree on the left, the thumbnail
// browser on the right and a row of buttons above them. A double-click on a file or a file taken
// with "Load Manually" goes to the host (the view), which loads it and closes the browser.
//
// The host's side:
//   auto* dlg = new CImageBrowserDlg(nullptr);
//   dlg->SetHost(this);
//   dlg->CreateInPlace(view, view);          // covers the view's client area
//   ... forward wheel events (ForwardMouseWheel), key presses (HandleNavigationKey) and resizes
//   (MoveWindow over the client area) while it is open;
//   closing: dlg->CloseLater() and forget the pointer (the dialog hides at once and is deleted
//   from the event loop, never inside its own handler).
class CImageBrowserDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 220;
    enum : int {
        IDC_BROWSER_PLACE = 1172, IDC_FOLDER_UP = 1173, IDC_CLOSE = 1174, IDC_TREE_PLACE = 1126,
        IDC_LOAD_MANUALLY = 1175, IDC_PREVIEW = 1041
    };
    // The farthest the stored scroll offset ("browser", "offset") is taken from 0.
    static constexpr int kMaxStoredScrollOffset = 1 << 24;
    // The close button follows the right edge but never goes left of this x.
    static constexpr int kCloseMinLeft = 440;

    explicit CImageBrowserDlg(QWidget* parent = nullptr);
    ~CImageBrowserDlg() override;

    void SetHost(CImageBrowserHost* host) { m_pView = host; }
    // Creates the dialog as a child of parent over the placeholder's rectangle (the parent's
    // whole client area when the placeholder is the parent) and shows it.
    bool CreateInPlace(QWidget* parent, QWidget* placeholder);
    BOOL ForwardMouseWheel(UINT flags, int delta, CPoint screenPoint);
    // Home, End, Page Up, Page Down and F5; false for any other key, which it leaves alone.
    bool HandleNavigationKey(UINT virtualKey);
    void GetSelectedFiles(std::vector<std::string>& files) const { m_browser.GetSelectedFiles(files); }
    // Hides the dialog now and deletes it from the event loop; notifications meanwhile are ignored.
    void CloseLater();
    bool IsClosing() const { return m_closing; }

    CImageBrowser& Browser() { return m_browser; }
    CFolderTree& Tree() { return m_tree; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(UINT message, UINT virtualKey) override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    void OnHScroll(int code, int value, CWnd* sender) override;
    void OnOK() override {}
    void OnCancel() override {}

    // The file dialog's filter ("All Supported Image Files (...);;PNG Files (...);;...").
    static QString LoadFilter();

protected:
    void OnDestroy() override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CImageBrowser m_browser;
    CFolderTree m_tree;
    CImageBrowserHost* m_pView = nullptr;
    std::string m_startFolder;
    bool m_closing = false;

    void LoadManually();
    void SavePlace();
    int TreePlaceWidth() const;
};
