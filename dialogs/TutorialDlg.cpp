/*
 * Runs the single tutorial window, held in a shared pointer that ShowTutorial fills and that
 * OnCancel, OnDestroy or the destructor empties. Clicked links come back from the page window to
 * OnLinkClicked, which turns a page, calls a function the application has set, or starts the
 * closing timer. A "close:" link ends in OnOK, which leaves the window to be shown again by Flash,
 * while OnCancel destroys it. The blink and the delayed close share OnTimer.
 */
#include "dialogs/TutorialDlg.h"

#include "controls/HelpPages.h"
#include "controls/HtmlHostWnd.h"
#include "platform/qt/Button.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/Profile.h"

#include <QPointer>
#include <QTimer>

namespace {
QPointer<CTutorialDlg>& Open()
{
    static QPointer<CTutorialDlg> open;
    return open;
}

std::function<void()>& ManualOpener()
{
    static std::function<void()> open;
    return open;
}

std::function<void(const std::string&)>& SampleLoader()
{
    static std::function<void(const std::string&)> load;
    return load;
}
} // namespace

CTutorialDlg::CTutorialDlg(QWidget* frame) : CSkinDialog(IDD, frame)
{
    m_modeless = TRUE;
    // The window keeps its own layout: the pages above, the buttons along the bottom.
    m_keepLayout = TRUE;
}

CTutorialDlg::~CTutorialDlg()
{
    if (Open() == this)
        Open() = nullptr;
}

CTutorialDlg* CTutorialDlg::Current() { return Open().data(); }

void CTutorialDlg::SetManualOpener(std::function<void()> open) { ManualOpener() = std::move(open); }

void CTutorialDlg::SetSampleLoader(std::function<void(const std::string&)> load) { SampleLoader() = std::move(load); }

void CTutorialDlg::ShowTutorial(QWidget* frame)
{
    if (CTutorialDlg* open = Current()) {
        open->Flash();
        return;
    }
    auto* tutorial = new CTutorialDlg(frame);
    Open() = tutorial;
    if (!tutorial->Create(IDD, frame)) {
        // The destructor empties the shared pointer again, so a later call can try afresh.
        delete tutorial;
        return;
    }
    // Shown as a window of its own, it takes the activation.
    tutorial->activateWindow();
    tutorial->repaint();
}

BOOL CTutorialDlg::OnInitDialog()
{
    m_bShowOnStart = GetProfileInt("Settings", "TutorialStart", 1);
    CSkinDialog::OnInitDialog();
    if (auto* check = qobject_cast<CButton*>(GetControl(kShowOnStart)))
        check->SetCheck(m_bShowOnStart ? BST_CHECKED : BST_UNCHECKED);

    const int w = width(), h = height();
    // The row hangs from the bottom edge: at a height of 400 the buttons start at 368, the check
    // box at 373, and the pages end at 362, six pixels above the buttons.
    PlaceBottomRow(h - 32, h - 27);
    CWnd* frameCtl = GetControl(kFrame);
    const CRect frameRect = frameCtl ? frameCtl->GetRectInParent() : CRect(9, 0, w - 9, 0);
    const CRect htmlRect(frameRect.left, kTitleHeight + 4, frameRect.right, h - 38);
    // The frame only marks the place of the pages.
    if (frameCtl)
        frameCtl->ShowWindow(SW_HIDE);
    m_html = new CHtmlHostWnd(this);
    m_html->Create(htmlRect, this, kHtmlId, "<body>Missing Help file</body>");
    m_html->SetLinkHandler([this](const std::string& link) { return OnLinkClicked(link); });
    ShowPage("tutorial1.htm");
    PlaceNearFrameCorner();
    return TRUE;
}

void CTutorialDlg::PlaceBottomRow(int buttonsY, int checkY)
{
    for (int id : {kMinimize, IDCANCEL}) {
        if (CWnd* c = GetControl(id)) {
            const CRect r = c->GetRectInParent();
            c->MoveWindow(CRect(r.left, buttonsY, r.right, buttonsY + r.Height()));
        }
    }
    if (CWnd* c = GetControl(kShowOnStart)) {
        const CRect r = c->GetRectInParent();
        c->MoveWindow(CRect(r.left, checkY, r.right, checkY + r.Height()));
    }
}

// Puts the window 225 pixels in from the frame's right edge and 40 up from its bottom, but never
// left of or above the frame. With the frame at x = 100 and a tutorial 500 wide, a frame 1200 wide
// gives 575; one 600 wide gives -25, which becomes 100.
void CTutorialDlg::PlaceNearFrameCorner()
{
    QWidget* frame = parentWidget();
    if (!frame)
        return;
    const QRect f = frame->frameGeometry();
    const QRect own = frameGeometry();
    int x = f.x() + f.width() - own.width() - 225;
    if (x < f.x())
        x = f.x();
    int y = f.y() + f.height() - own.height() - 40;
    if (y < f.y())
        y = f.y();
    move(x, y);
}

void CTutorialDlg::ShowPage(const std::string& name)
{
    if (m_html)
        m_html->LoadFile(CHelpPages::PagePath(name));
}

// Returns 1 for an external link, on which it does nothing itself, and 0 for the rest. A link that
// matches no known word is taken as a page name, so a new command word needs its test before the
// last branch. Sample and manual links do nothing until their functions are set.
int CTutorialDlg::OnLinkClicked(const std::string& link)
{
    if (link.empty())
        return 0;
    if (CHtmlHostWnd::IsExternalLink(link))
        return 1;
    if (link == "backdrop" || link == "source1" || link == "source2") {
        if (SampleLoader())
            SampleLoader()(link);
    } else if (link == "manual") {
        if (ManualOpener())
            ManualOpener()();
    } else if (QString::fromStdString(link).startsWith(QLatin1String("close:"), Qt::CaseInsensitive)) {
        // OnOK runs from the timer 200 ms later, after this link handler has returned.
        SetTimer(kCloseTimer, 200);
    } else {
        ShowPage(link);
    }
    return 0;
}

bool CTutorialDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    if (notifyCode == BN_CLICKED && id == kShowOnStart) {
        OnShowOnStart();
        return true;
    }
    if (notifyCode == BN_CLICKED && id == kMinimize) {
        OnMinimizeRestore();
        return true;
    }
    return CSkinDialog::OnCommand(id, notifyCode, sender);
}

int CTutorialDlg::CheckBoxValue() const
{
    auto* check = qobject_cast<CButton*>(GetControl(kShowOnStart));
    return check && check->GetCheck() == BST_CHECKED ? 1 : 0;
}

void CTutorialDlg::OnShowOnStart()
{
    m_bShowOnStart = CheckBoxValue();
    WriteProfileInt("Settings", "TutorialStart", m_bShowOnStart);
}

void CTutorialDlg::OnOK()
{
    // Hides the window; "Show Tutorial" brings it back.
    m_bShowOnStart = CheckBoxValue();
    CSkinDialog::OnOK();
}

void CTutorialDlg::OnCancel()
{
    // "Close" and Esc arrive inside a control's handler: the controls go once it has returned.
    hide();
    // Emptied before the deferred destruction, so ShowTutorial called in between opens a new
    // window instead of flashing this one.
    if (Open() == this)
        Open() = nullptr;
    QTimer::singleShot(0, this, [this] { CGuardedApplication::Reporting([this] { DestroyWindow(); }); });
}

void CTutorialDlg::OnDestroy()
{
    KillTimer(kBlinkTimer);
    KillTimer(kCloseTimer);
    CSkinDialog::OnDestroy();
    // After OnCancel the pointer may already hold a newer tutorial, which must stay; hence the
    // comparison.
    if (Open() == this)
        Open() = nullptr;
    deleteLater();
}

void CTutorialDlg::Flash()
{
    if (m_bMinimized)
        OnMinimizeRestore();
    // A window hidden by a "close:" link or Enter comes back as well.
    show();
    raise();
    activateWindow();
    // A call during a running blink starts the count over.
    m_nBlink = 0;
    SetTimer(kBlinkTimer, 200);
}

void CTutorialDlg::OnTimer(UINT_PTR id)
{
    if (id == kCloseTimer) {
        // Stopped first, so that the close happens once and does not repeat every 200 ms.
        KillTimer(kCloseTimer);
        CSkinDialog::OnTimer(id);
        OnOK();
        return;
    }
    if (id == kBlinkTimer) {
        ++m_nBlink;
        // Odd counts light the title and even ones dim it: lit at 1, 3 and 5, and left dim at 6,
        // when the timer stops after about 1.2 seconds.
        SetTitleHighlight(m_nBlink % 2 == 1);
        if (m_nBlink > 5)
            KillTimer(kBlinkTimer);
        return;
    }
    CSkinDialog::OnTimer(id);
}

// Folds or unfolds around the bottom edge as it stands now, so a window moved while folded opens
// where it was moved to. With y = 300 and height 400 the bottom is 700: folding gives y = 628, and
// restoring gives 300 again.
void CTutorialDlg::OnMinimizeRestore()
{
    const QRect g = geometry();
    const int bottom = g.y() + g.height();
    if (!m_bMinimized) {
        m_nSavedWidth = g.width();
        m_nSavedHeight = g.height();
        m_bMinimized = 1;
        if (CWnd* b = GetControl(kMinimize))
            b->SetWindowText("Restore");
        // The same distances from the bottom as in the full window: 72 - 32 = 40 and 72 - 27 = 45.
        PlaceBottomRow(40, 45);
        if (m_html)
            m_html->ShowWindow(SW_HIDE);
        if (CWnd* f = GetControl(kFrame))
            f->ShowWindow(SW_HIDE);
        setGeometry(g.x(), bottom - kFoldedHeight, g.width(), kFoldedHeight);
    } else {
        m_bMinimized = 0;
        setGeometry(g.x(), bottom - m_nSavedHeight, m_nSavedWidth, m_nSavedHeight);
        if (CWnd* b = GetControl(kMinimize))
            b->SetWindowText("Minimize");
        if (m_html)
            m_html->ShowWindow(SW_SHOW);
        PlaceBottomRow(m_nSavedHeight - 32, m_nSavedHeight - 27);
    }
    repaint();
}
