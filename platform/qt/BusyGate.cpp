#include "platform/qt/BusyGate.h"

#include "platform/base/BusyFlag.h"
#include "platform/qt/GuardedApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct Held {
    QPointer<QObject> target;
    bool needsTarget = false;
    int timerId = 0; // a held timer: one per owner and id
    std::function<void()> run;
};

struct GateState {
    std::vector<QPointer<QWidget>> own;
    std::deque<Held> held;
    bool releasePosted = false;
    bool filterInstalled = false;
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

void Hold(QObject* target, std::function<void()> run, int timerId = 0)
{
    State().held.push_back({target, target != nullptr, timerId, std::move(run)});
}

void Release()
{
    GateState& s = State();
    s.releasePosted = false;
    // A held step that starts long work of its own leaves the rest to that work's end.
    while (!CBusyFlag::IsSet() && !s.held.empty()) {
        Held next = std::move(s.held.front());
        s.held.pop_front();
        if (next.needsTarget && !next.target)
            continue;
        CGuardedApplication::Reporting(next.run);
    }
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
        if (!CBusyFlag::IsSet() || Passes(receiver))
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            event->ignore();
            return true;
        }
        if (!receiver->isWidgetType())
            return false;
        QWidget* widget = static_cast<QWidget*>(receiver);
        if (type == QEvent::Close && widget->isWindow()) {
            event->ignore();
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
    if (!s.filterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(new CGateFilter(QCoreApplication::instance()));
        s.filterInstalled = true;
    }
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

bool CBusyGate::HoldTimer(QObject* owner, int timerId)
{
    if (!CBusyFlag::IsSet() || !owner || Passes(owner))
        return false;
    for (const Held& h : State().held)
        if (h.timerId == timerId && h.target == owner)
            return true;
    Hold(
        owner,
        [owner = QPointer<QObject>(owner), timerId] {
            if (!owner)
                return;
            QTimerEvent event(timerId);
            QCoreApplication::sendEvent(owner, &event);
        },
        timerId);
    return true;
}

void CBusyGate::RunOrHold(QObject* context, std::function<void()> call)
{
    if (!CBusyFlag::IsSet() || (context && Passes(context))) {
        call();
        return;
    }
    Hold(context, std::move(call));
}

int CBusyGate::HeldCount() { return static_cast<int>(State().held.size()); }
