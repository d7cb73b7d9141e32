/*
 * Carries numbered messages, child notifications and timers between the program's windows on top
 * of Qt widgets. A notification that reaches the parent goes to its virtual handler, then out
 * through its ChildNotified signal. Sending does this within the call; posting queues it on Qt's
 * event loop and passes it through CBusyGate, which may hold it. Timers are filed in m_timers
 * under the program's ids, and timerEvent turns the clock's id back into one of these for OnTimer.
 */
#include "platform/qt/Wnd.h"

#include "platform/qt/BusyGate.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/TimerClock.h"

#include <QTimerEvent>

QPointer<CWnd> CWnd::s_capture;

CWnd::CWnd(QWidget* parent) : QWidget(parent) {}

CWnd::~CWnd()
{
    // The QPointer clears itself only later, in the base destructors; until then GetCapture would
    // return a window whose CWnd part is gone.
    if (s_capture == this)
        s_capture = nullptr;
}

CWnd* CWnd::GetParentWnd() const { return qobject_cast<CWnd*>(parentWidget()); }

// Ids, styles and text are stored before OnCreate so that it can read them. SetWindowText follows,
// since an override may need what OnCreate built, and showing comes last. A null parent leaves the
// present one in place.
bool CWnd::Create(const std::string& className, const std::string& text, DWORD style, const CRect& rect,
                  QWidget* parent, int id, DWORD exStyle)
{
    if (parent && parentWidget() != parent)
        setParent(parent);
    m_className = className;
    m_style = style;
    m_exStyle = exStyle;
    m_id = id;
    m_text = text;
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    OnCreate();
    SetWindowText(text);
    setEnabled(!(style & WS_DISABLED));
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

std::vector<CWnd*> CWnd::GetChildWindows() const
{
    std::vector<CWnd*> out;
    for (QObject* o : children())
        if (CWnd* w = qobject_cast<CWnd*>(o))
            out.push_back(w);
    return out;
}

// A control's notification reaches the program's handler from inside the toolkit's own code (a
// button's click, a slider's signal, a queued call), which is built without exceptions: what the
// handler throws is reported here, as for a command, and the control goes on.
void CWnd::DeliverScroll(UINT message, int code, int value, CWnd* sender)
{
    CGuardedApplication::Reporting([&] {
        if (message == WM_VSCROLL)
            OnVScroll(code, value, sender);
        else
            OnHScroll(code, value, sender);
        // Inside the guard too: a handler that throws skips the signal, and what a slot throws is
        // reported likewise.
        emit ChildNotified(message, code, value, sender);
    });
}

void CWnd::PostNotify(UINT message, int code, int value)
{
    CWnd* parent = GetParentWnd();
    if (!parent)
        return;
    QPointer<CWnd> sender(this);
    QPointer<CWnd> target(parent);
    // Queued on the parent: dropped when the parent is gone, sender null when it went away.
    QMetaObject::invokeMethod(
        parent,
        [target, sender, message, code, value] {
            if (target)
                CBusyGate::RunOrHold(target, [target, sender, message, code, value] {
                    // Checked again because a held call runs later, when the parent may have gone.
                    if (target)
                        target->DeliverScroll(message, code, value, sender.data());
                });
        },
        Qt::QueuedConnection);
}

void CWnd::SendNotify(UINT message, int code, int value)
{
    if (CWnd* parent = GetParentWnd())
        parent->DeliverScroll(message, code, value, this);
}

void CWnd::SendCommandNotify(int notifyCode)
{
    if (CWnd* parent = GetParentWnd())
        CGuardedApplication::Reporting([&] {
            parent->OnCommand(m_id, notifyCode, this);
            // The signal's value is the control id here: control 7 sending code 1 calls
            // OnCommand(7, 1) and emits (WM_COMMAND, 1, 7), whatever OnCommand returned.
            emit parent->ChildNotified(WM_COMMAND, notifyCode, m_id, this);
        });
}

LRESULT CWnd::SendNotifyCode(int code)
{
    LRESULT result = 0;
    CGuardedApplication::Reporting([&] {
        if (OnReflectedNotify(code, &result))
            return;
        if (CWnd* parent = GetParentWnd()) {
            parent->OnNotify(m_id, code, this, &result);
            emit parent->ChildNotified(WM_NOTIFY, code, m_id, this);
        }
    });
    return result;
}

void CWnd::OnHScroll(int, int, CWnd*) {}
void CWnd::OnVScroll(int, int, CWnd*) {}
bool CWnd::OnCommand(int, int, CWnd*) { return false; }
bool CWnd::OnNotify(int, int, CWnd*, LRESULT*) { return false; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowProc(message, wParam, lParam);
}

// WindowProc's answer is dropped. A pointer passed in lParam must stay valid until delivery, which
// may wait for long work to end.
void CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    QPointer<CWnd> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, message, wParam, lParam] {
            if (self)
                CBusyGate::RunOrHold(self, [self, message, wParam, lParam] {
                    if (self)
                        self->WindowProc(message, wParam, lParam);
                });
        },
        Qt::QueuedConnection);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_TIMER)
        OnTimer(wParam);
    return 0;
}

// The old timer under this id is stopped first, so it stays stopped if the new one cannot start.
// Since 0 means failure, id 0 answers 1, though it is filed and delivered as 0.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs)
{
    KillTimer(id);
    const int qtId = CTimerClock::StartTimer(this, static_cast<int>(elapseMs));
    if (qtId == 0)
        return 0;
    m_timers[id] = qtId;
    if (CBusyGate::IsDocumentTimer(this, id))
        CBusyGate::DocumentTimerStarted(this, qtId);
    return id == 0 ? 1 : id;
}

bool CWnd::KillTimer(UINT_PTR id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    CTimerClock::KillTimer(this, it->second);
    // Told of each timer killed, whether or not IsDocumentTimer accepts it.
    CBusyGate::DocumentTimerEnded(this, it->second);
    m_timers.erase(it);
    return true;
}

void CWnd::OnTimer(UINT_PTR) {}

void CWnd::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == event->timerId()) {
            const UINT_PTR programId = id;
            // A timer that reaches the document is held while long work runs.
            if (CBusyGate::IsDocumentTimer(this, programId) && CBusyGate::HoldTimer(this, qtId))
                return;
            // Delivered from the toolkit's event loop: a failing timer step is reported here.
            CGuardedApplication::Reporting([&] { OnTimer(programId); });
            // The walk must end here: OnTimer may have started or killed timers, changing the map
            // under the loop.
            return;
        }
    }
    QWidget::timerEvent(event);
}

void CWnd::SetCapture() { s_capture = this; }
void CWnd::ReleaseCapture() { s_capture = nullptr; }
CWnd* CWnd::GetCapture() { return s_capture.data(); }

CRect CWnd::GetWindowRect() const
{
    const QPoint tl = mapToGlobal(QPoint(0, 0));
    // Right and bottom are exclusive: a 100 by 50 window at (10, 20) gives (10, 20, 110, 70).
    return CRect(tl.x(), tl.y(), tl.x() + width(), tl.y() + height());
}

void CWnd::MoveWindow(const CRect& r, bool repaint)
{
    setGeometry(r.left, r.top, r.Width(), r.Height());
    if (repaint)
        update();
}

void CWnd::SetWindowText(const std::string& text)
{
    m_text = text;
    setWindowTitle(QString::fromStdString(text));
    update();
}

std::string CWnd::GetWindowText() const { return m_text; }

CPoint CWnd::ScreenToClient(CPoint screen) const
{
    const QPoint p = mapFromGlobal(QPoint(screen.x, screen.y));
    return CPoint(p.x(), p.y());
}

CPoint CWnd::ClientToScreen(CPoint client) const
{
    const QPoint p = mapToGlobal(QPoint(client.x, client.y));
    return CPoint(p.x(), p.y());
}

// With duplicate ids the first in GetChildWindows order wins. Id 0 matches a child whose id was
// never set.
CWnd* CWnd::GetDlgItem(int id) const
{
    for (CWnd* w : GetChildWindows())
        if (w->GetDlgCtrlID() == id)
            return w;
    return nullptr;
}
