#pragma once

#include "controls/CaptionBar.h"
#include "controls/ProgressBarCtrl.h"
#include "controls/SkinDialog.h"

#include <QPointer>

#include <functional>
#include <string>


// The modeless progress dialog of the full-resolution renders. While it is open its owner window
// is disabled and the program is busy (CBusyGate); each position update and each Cancel poll pumps
// the pending events, so the dialog takes Cancel, the windows repaint and the timers that do not
// reach the document run during the long work, while what else arrives is held or refused.
class CProgressDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 102;

    CProgressDlg(const std::string& title, QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Disables the parent's top-level window (the main window without a parent) and creates the
    // dialog. Returns false, with the owner enabled again, when the dialog cannot be made.
    BOOL Open(QWidget* parent);
    void SetRange(int low, int high);
    void SetObjectText(const std::string& text);
    void SetFileText(const std::string& text);
    void SetSizeText(const std::string& text);
    // Pumps events, moves the bar and updates the percentage; returns the previous position.
    int SetPos(int pos);
    // Pumps events; returns whether Cancel was pressed since the last poll, and clears it.
    BOOL CheckCancel();
    // Enables the owner again (when Open disabled it) and closes the window; a shown dialog is
    // taken off the screen and the windows below it repainted before this returns.
    void DestroyWindow();

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { m_cancelPressed = 1; }
    // Enter reaches the empty OnOK, whichever button is the default; Esc reaches OnCancel.
    BOOL PreTranslateMessage(UINT message, UINT virtualKey) override;

    // The percentage shown for a position: 0 below the range, 100 at its end, and past the end
    // counting again from 0.
    static int Percent(int pos, int low, int high);
    std::string PercentText() const;
    // The "Object:" line: the stage the work is at; the "Original File:" and "Size:" lines.
    std::string ObjectText() const;
    std::string FileText() const;
    std::string SizeText() const;
    int Pos() const;

    // Tests: `hook` hears every position update (moved) and every Cancel poll (not moved) of any
    // progress dialog once its events are pumped, before Cancel is read; it may press Cancel.
    static void SetCallHookForTesting(std::function<void(CProgressDlg& dialog, bool moved)> hook);
    const std::string& Title() const { return m_title; }
    CCaptionBar* CaptionBar() const { return m_caption; }
    CProgressBarCtrl* ProgressBar() const { return m_bar; }

protected:
    void DoDataExchange() override;

private:
    int m_cancelPressed = 0;
    QPointer<CCaptionBar> m_caption;
    QPointer<CProgressBarCtrl> m_bar;
    std::string m_title;
    int m_low = 0;
    int m_high = 100;
    int m_step = 10;
    int m_ownerDisabled = 0;
    bool m_busy = false;
    QPointer<QWidget> m_owner;

    void Pump();
    // DestroyWindow without the repaint (the destructor's).
    void Close();
    void SetText(int id, const std::string& text);
    std::string TextOf(int id) const;
};
