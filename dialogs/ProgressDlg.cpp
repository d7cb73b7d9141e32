#include "dialogs/ProgressDlg.h"

#include "controls/CaptionBar.h"
#include "controls/ProgressBarCtrl.h"
#include "platform/qt/BusyGate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>

#include <cstdio>

namespace {

constexpr int kCaption = 1019;
constexpr int kBar = 1003;
constexpr int kPercent = 1004;
constexpr int kFileText = 1005;
constexpr int kObjectText = 1021;
constexpr int kSizeText = 1022;

std::function<void(CProgressDlg&, bool)>& CallHook()
{
    static std::function<void(CProgressDlg&, bool)> hook;
    return hook;
}

QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

} // namespace

CProgressDlg::CProgressDlg(const std::string& title, QWidget* parent) : CSkinDialog(IDD, parent), m_title(title) {}

CProgressDlg::~CProgressDlg()
{
    if (IsCreated() || m_ownerDisabled || m_busy)
        Close();
}

BOOL CProgressDlg::Open(QWidget* parent)
{
    QWidget* owner = parent ? parent->window() : MainWindow();
    m_owner = owner;
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        m_ownerDisabled = 1;
    }
    if (!Create(IDD, parent ? parent : owner)) {
        if (m_ownerDisabled && m_owner)
            m_owner->setEnabled(true);
        m_ownerDisabled = 0;
        return FALSE;
    }
    // The dialog is a window of its own: disabling the owner must not disable it.
    setEnabled(true);
    CBusyGate::Enter(this);
    m_busy = true;
    return TRUE;
}

BOOL CProgressDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (m_bar) {
        m_bar->SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(m_low), m_high);
        m_bar->SendMessage(PBM_SETSTEP, static_cast<WPARAM>(m_step));
        m_bar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(m_low));
    }
    SetWindowText(m_title);
    return TRUE;
}

BOOL CProgressDlg::PreTranslateMessage(UINT message, UINT virtualKey)
{
    if (message == WM_KEYDOWN && virtualKey == VK_RETURN) {
        OnOK();
        return TRUE;
    }
    return CSkinDialog::PreTranslateMessage(message, virtualKey);
}

void CProgressDlg::DoDataExchange()
{
    m_caption = BindControl<CCaptionBar>(kCaption);
    m_bar = BindControl<CProgressBarCtrl>(kBar);
}

void CProgressDlg::Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CProgressDlg::SetText(int id, const std::string& text)
{
    if (CWnd* w = GetDlgItem(id))
        w->SetWindowText(text);
}

void CProgressDlg::SetRange(int low, int high)
{
    m_low = low;
    m_high = high;
    if (m_bar)
        m_bar->SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void CProgressDlg::SetObjectText(const std::string& text) { SetText(kObjectText, text); }
void CProgressDlg::SetFileText(const std::string& text) { SetText(kFileText, text); }
void CProgressDlg::SetSizeText(const std::string& text) { SetText(kSizeText, text); }

int CProgressDlg::Percent(int pos, int low, int high)
{
    // Exactly 100 shows as 100; any other value shows modulo 100, so a position past the range
    // starts again from 0.
    long long p = pos;
    if (high != low) {
        const long long d = pos > low ? static_cast<long long>(pos) - low : 0;
        p = d * 100 / (static_cast<long long>(high) - low);
    }
    return static_cast<int>(p == 100 ? p : p % 100);
}

std::string CProgressDlg::PercentText() const
{
    CWnd* w = GetDlgItem(kPercent);
    return w ? w->GetWindowText() : std::string();
}

std::string CProgressDlg::TextOf(int id) const
{
    CWnd* w = GetDlgItem(id);
    return w ? w->GetWindowText() : std::string();
}

std::string CProgressDlg::ObjectText() const { return TextOf(kObjectText); }
std::string CProgressDlg::FileText() const { return TextOf(kFileText); }
std::string CProgressDlg::SizeText() const { return TextOf(kSizeText); }

int CProgressDlg::Pos() const { return m_bar ? static_cast<int>(m_bar->SendMessage(PBM_GETPOS)) : 0; }

void CProgressDlg::SetCallHookForTesting(std::function<void(CProgressDlg&, bool)> hook)
{
    CallHook() = std::move(hook);
}

int CProgressDlg::SetPos(int pos)
{
    Pump();
    const int previous = m_bar ? static_cast<int>(m_bar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))) : 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d%c", Percent(pos, m_low, m_high), '%');
    if (PercentText() != text)
        SetText(kPercent, text);
    if (const auto& hook = CallHook())
        hook(*this, true);
    return previous;
}

BOOL CProgressDlg::CheckCancel()
{
    Pump();
    if (const auto& hook = CallHook())
        hook(*this, false);
    const BOOL pressed = m_cancelPressed;
    m_cancelPressed = 0;
    return pressed;
}

void CProgressDlg::DestroyWindow()
{
    const bool shown = isVisible();
    // The work goes on after the dialog: it stays busy across its close.
    const CBusyGate::Scope painting;
    Close();
    if (!shown)
        return;
    // The work that follows (writing a large file) pumps no events: the window system takes the
    // dialog down now and the windows it covered repaint, rather than showing it until the end.
    // Nothing but painting is handled here (the work goes on; the owner is enabled again already,
    // and what arrives on it is held for after the work).
    QGuiApplication::sync();
    QCoreApplication::processEvents();
}

void CProgressDlg::Close()
{
    if (m_ownerDisabled && m_owner)
        m_owner->setEnabled(true);
    m_ownerDisabled = 0;
    if (m_busy) {
        CBusyGate::Leave(this);
        m_busy = false;
    }
    CSkinDialog::DestroyWindow();
}
