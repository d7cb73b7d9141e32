#pragma once

#include "controls/SkinDialog.h"

#include <functional>
#include <string>

class CHtmlHostWnd;

// The "Quick Tutorial" window (dialog 159): a modeless window over the main frame with the
// tutorial pages from "tutorial1.htm" on. Its links load the sample backdrop and sources, open the
// manual and close the window. At most one exists; it deletes itself once its window is gone.
// "Minimize" folds it to a strip that keeps its bottom edge.
class CTutorialDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 159;
    static constexpr int kFrame = 1053;
    static constexpr int kShowOnStart = 1006;
    static constexpr int kMinimize = 1039;
    static constexpr int kHtmlId = 102;
    static constexpr UINT_PTR kBlinkTimer = 0;
    static constexpr UINT_PTR kCloseTimer = 1;
    static constexpr int kFoldedHeight = 72;

    explicit CTutorialDlg(QWidget* frame);
    ~CTutorialDlg() override;

    // Opens the tutorial over `frame` (the main frame), or brings the open one back into view and
    // blinks its title.
    static void ShowTutorial(QWidget* frame);
    // The open tutorial, or null.
    static CTutorialDlg* Current();
    // What the "manual" link does (the application opens its PDF manual).
    static void SetManualOpener(std::function<void()> open);
    // What the "backdrop", "source1" and "source2" links do (the application loads the sample
    // picture through the main frame).
    static void SetSampleLoader(std::function<void(const std::string&)> load);

    void Flash();
    void ShowPage(const std::string& name);
    int OnLinkClicked(const std::string& link);
    void OnMinimizeRestore();
    void OnShowOnStart();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    void OnTimer(UINT_PTR id) override;

    int m_bShowOnStart = 1;
    bool IsMinimized() const { return m_bMinimized != 0; }
    int GetBlinkCount() const { return m_nBlink; }
    CHtmlHostWnd* HtmlWindow() const { return m_html; }

protected:
    void OnDestroy() override;

private:
    CHtmlHostWnd* m_html = nullptr;
    int m_bMinimized = 0;
    int m_nSavedWidth = 0;
    int m_nSavedHeight = 0;
    int m_nBlink = 0;

    void PlaceNearFrameCorner();
    // Buttons at `buttonsY`, the check box at `checkY` (client coordinates).
    void PlaceBottomRow(int buttonsY, int checkY);
    int CheckBoxValue() const;
};
