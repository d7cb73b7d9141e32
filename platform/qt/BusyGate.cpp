#include "platform/qt/BusyGate.h"

#include "platform/base/BusyFlag.h"
#include "platform/qt/GuardedApplication.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct Held {
    QPointer<QObject> target;
    bool needsTarget = false;
    int timerId = 0; // a held timer: one per owner and id
    std::function<void()> run;
    // The modal window that was up when it was held (none: null): only that one may be up when
    // it is handed over.
    QPointer<QWidget> modal;
};

struct PendingTimer {
    QPointer<QObject> owner;
    int timerId = 0;
};

struct GateState {
    std::vector<QPointer<QWidget>> own;
    std::deque<Held> held;
    std::map<QObject*, std::set<std::uintptr_t>> documentTimerIds;
    std::vector<PendingTimer> documentTimers; // running, not yet fallen due
    bool releasePosted = false;
    // Set while held steps are handed over; cleared when the hand-over waits for a modal window
    // or a pop-up to close.
    bool releasing = false;
    bool waitingForWindows = false;
    QPointer<QObject> filter;
    QPointer<QAbstractEventDispatcher> watchedDispatcher;
    bool runningPending = false;
};

GateState& State()
{
    static GateState state;
    return state;
}

// Whether what is meant for `object` goes through during the work: the work's own window, a modal
// dialog opened over it, a pop-up.
bool Passes(QObject* object)
{
    if (!object || !object->isWidgetType())
        return false;
    QWidget* window = static_cast<QWidget*>(object)->window();
    for (const QPointer<QWidget>& w : State().own)
        if (w && w == window)
            return true;
    const Qt::WindowType type = window->windowType();
    return window->isModal() || type == Qt::Popup || type == Qt::ToolTip;
}

// Whether what reaches the document now is held: while long work runs, and while what was held
// waits to be handed over (nothing overtakes it), but not while it is being handed over.
bool Holding()
{
    const GateState& s = State();
    return CBusyFlag::IsSet() || (!s.held.empty() && !s.releasing);
}

void Hold(QObject* target, std::function<void()> run, int timerId = 0)
{
    State().held.push_back({target, target != nullptr, timerId, std::move(run), QApplication::activeModalWidget()});
}

// Whether `next` may be handed over now: with no pop-up open and no modal window up but the one
// that was up when it was held, so never from the loop of a message or a menu. A message opened
// as the work ends holds it until the message has closed, as its modal state holds the input it
// blocks.
bool MayHandOver(const Held& next)
{
    if (QApplication::activePopupWidget())
        return false;
    QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == next.modal;
}

void SendTimer(QObject* owner, int timerId)
{
    QTimerEvent event(timerId);
    QCoreApplication::sendEvent(owner, &event);
}

bool IsPending(QObject* owner, int timerId)
{
    const std::vector<PendingTimer>& timers = State().documentTimers;
    return std::any_of(timers.begin(), timers.end(),
                       [&](const PendingTimer& t) { return t.owner == owner && t.timerId == timerId; });
}

// The document timers still pending as long work starts fire now, so that what the user did
// before the work comes before it. A step that ends or restarts another timer is seen by the next.
void RunPendingDocumentTimers()
{
    GateState& s = State();
    if (s.runningPending)
        return;
    s.runningPending = true;
    const std::vector<PendingTimer> timers = s.documentTimers;
    for (const PendingTimer& t : timers)
        if (t.owner && IsPending(t.owner, t.timerId))
            CGuardedApplication::Reporting([&] { SendTimer(t.owner, t.timerId); });
    s.runningPending = false;
}

void WaitForWindows();

void Release()
{
    GateState& s = State();
    s.releasePosted = false;
    // A hand-over under way (a held step that pumps events) goes on by itself.
    if (s.releasing)
        return;
    s.releasing = true;
    s.waitingForWindows = false;
    // A held step that starts long work of its own leaves the rest to that work's end.
    while (!CBusyFlag::IsSet() && !s.held.empty()) {
        if (!MayHandOver(s.held.front())) {
            WaitForWindows();
            break;
        }
        Held next = std::move(s.held.front());
        s.held.pop_front();
        if (next.needsTarget && !next.target)
            continue;
        CGuardedApplication::Reporting(next.run);
    }
    s.releasing = false;
}

// Delivered from the event loop once the work's caller has returned to it.
void PostRelease()
{
    GateState& s = State();
    if (s.releasePosted || s.held.empty() || !QCoreApplication::instance())
        return;
    s.releasePosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { Release(); }, Qt::QueuedConnection);
}

// Each pass of any event loop, while the hand-over waits: once the windows it waits for have
// closed and their loops have returned, it goes on.
void RetryRelease()
{
    GateState& s = State();
    if (!s.waitingForWindows || s.releasing || CBusyFlag::IsSet())
        return;
    if (s.held.empty()) {
        s.waitingForWindows = false;
        return;
    }
    if (MayHandOver(s.held.front())) {
        s.waitingForWindows = false;
        PostRelease();
    }
}

void WaitForWindows()
{
    GateState& s = State();
    s.waitingForWindows = true;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!dispatcher || s.watchedDispatcher == dispatcher)
        return;
    s.watchedDispatcher = dispatcher;
    // A loop about to sleep, and one that has just woken (a loop that only polls says only this).
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] { RetryRelease(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] { RetryRelease(); });
}

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// Sees every event of the program's thread while the busy flag is set.
class CGateFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!Holding() || Passes(receiver))
            return false;
        if (event->type() == QEvent::Shortcut && qobject_cast<QAction*>(receiver)) {
            // A key with no window to take it that matched a shortcut: its command after the work.
            std::shared_ptr<QEvent> copy(event->clone());
            Hold(receiver, [action = QPointer<QObject>(receiver), copy] {
                if (action)
                    QCoreApplication::sendEvent(action, copy.get());
            });
            return true;
        }
        if (!receiver->isWidgetType())
            return false;
        QWidget* widget = static_cast<QWidget*>(receiver);
        const QEvent::Type type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            // A window the work disabled refuses the files.
            if (!widget->isEnabled()) {
                event->ignore();
                return true;
            }
            // Whether the files are taken is the window's own answer.
            if (type != QEvent::Drop)
                return false;
            // The list is read now (the drag's data goes when the drag ends) and dropped after the
            // work, where it arrived.
            auto* drop = static_cast<QDropEvent*>(event);
            auto files = std::make_shared<QMimeData>();
            files->setUrls(drop->mimeData()->urls());
            Hold(widget, [widget = QPointer<QWidget>(widget), files, at = drop->position(),
                          actions = drop->possibleActions(), buttons = drop->buttons(),
                          modifiers = drop->modifiers()] {
                if (!widget)
                    return;
                // The toolkit hands a drop to the window that took the drag's entry.
                QDragEnterEvent enter(at.toPoint(), actions, files.get(), buttons, modifiers);
                QCoreApplication::sendEvent(widget, &enter);
                if (!enter.isAccepted())
                    return;
                QDropEvent later(at, actions, files.get(), buttons, modifiers);
                QCoreApplication::sendEvent(widget, &later);
            });
            drop->acceptProposedAction();
            return true;
        }
        if (type == QEvent::ShortcutOverride && widget->isEnabled()) {
            // Taken by the window, so that no shortcut runs now: the key press that follows is
            // held, and handing it over later offers it to the shortcuts again.
            event->accept();
            return true;
        }
        if (type == QEvent::Close && widget->isWindow()) {
            // A disabled window could not be closed: its close goes as its input does.
            event->ignore();
            if (widget->isEnabled())
                Hold(widget, [widget = QPointer<QWidget>(widget)] {
                    if (widget)
                        widget->close();
                });
            return true;
        }
        // A disabled window drops its input as it always does.
        if (IsInput(type) && widget->isEnabled()) {
            std::shared_ptr<QEvent> copy(event->clone());
            Hold(widget, [widget = QPointer<QWidget>(widget), copy] {
                if (widget)
                    QCoreApplication::sendEvent(widget, copy.get());
            });
            event->accept();
            return true;
        }
        return false;
    }
};

} // namespace

void CBusyGate::Enter(QWidget* own)
{
    GateState& s = State();
    if (QCoreApplication* app = QCoreApplication::instance(); app && !CBusyFlag::IsSet()) {
        if (!s.filter)
            s.filter = new CGateFilter(app);
        // Installed again as the work starts, so that it sees each event before the filters
        // installed since (a later window's key handling), which must not act meanwhile.
        app->installEventFilter(s.filter);
    }
    if (!CBusyFlag::IsSet())
        RunPendingDocumentTimers();
    if (own)
        s.own.emplace_back(own);
    CBusyFlag::Enter();
}

void CBusyGate::Leave(QWidget* own)
{
    GateState& s = State();
    if (own) {
        const auto it = std::find(s.own.begin(), s.own.end(), QPointer<QWidget>(own));
        if (it != s.own.end())
            s.own.erase(it);
    }
    s.own.erase(std::remove_if(s.own.begin(), s.own.end(), [](const QPointer<QWidget>& w) { return !w; }),
                s.own.end());
    CBusyFlag::Leave();
    if (!CBusyFlag::IsSet())
        PostRelease();
}

CBusyGate::Scope::Scope(QWidget* own) : m_own(own) { CBusyGate::Enter(own); }
CBusyGate::Scope::~Scope() { CBusyGate::Leave(m_own); }

void CBusyGate::SetDocumentTimers(QObject* owner, std::set<std::uintptr_t> ids)
{
    if (!owner)
        return;
    const bool known = State().documentTimerIds.count(owner) != 0;
    State().documentTimerIds[owner] = std::move(ids);
    if (!known)
        QObject::connect(owner, &QObject::destroyed, [owner] { State().documentTimerIds.erase(owner); });
}

bool CBusyGate::IsDocumentTimer(QObject* owner, std::uintptr_t id)
{
    const auto& all = State().documentTimerIds;
    const auto it = all.find(owner);
    return it != all.end() && it->second.count(id) != 0;
}

void CBusyGate::DocumentTimerStarted(QObject* owner, int timerId)
{
    if (owner && !IsPending(owner, timerId))
        State().documentTimers.push_back({owner, timerId});
}

void CBusyGate::DocumentTimerEnded(QObject* owner, int timerId)
{
    std::vector<PendingTimer>& timers = State().documentTimers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const PendingTimer& t) {
                                    return !t.owner || (t.owner == owner && t.timerId == timerId);
                                }),
                 timers.end());
}

bool CBusyGate::HoldTimer(QObject* owner, int timerId)
{
    if (!Holding() || !owner || Passes(owner))
        return false;
    for (const Held& h : State().held)
        if (h.timerId == timerId && h.target == owner)
            return true;
    Hold(
        owner,
        [owner = QPointer<QObject>(owner), timerId] {
            if (owner)
                SendTimer(owner, timerId);
        },
        timerId);
    return true;
}

void CBusyGate::RunOrHold(QObject* context, std::function<void()> call)
{
    if (!Holding() || (context && Passes(context))) {
        call();
        return;
    }
    Hold(context, std::move(call));
}

void CBusyGate::RunAfterEvent(QObject* context, std::function<void()> work)
{
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    // Busy from now: what arrives before the work runs is held behind it. The work is handed over
    // as what is held is (not past a modal window), before the rest of a hand-over under way.
    Enter();
    GateState& s = State();
    Held step{context, context != nullptr, 0, std::move(work), QApplication::activeModalWidget()};
    if (s.releasing)
        s.held.push_front(std::move(step));
    else
        s.held.push_back(std::move(step));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            // The work runs outside the busy state, and what arrived meanwhile after it.
            CBusyFlag::Leave();
            Release();
        },
        Qt::QueuedConnection);
}

int CBusyGate::HeldCount() { return static_cast<int>(State().held.size()); }
