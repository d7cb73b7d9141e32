#pragma once

// Input as the display server hands it to the toolkit, for the offscreen platform: keys and clicks
// go into the toolkit's window-system queue and wait there until an event loop takes user input
// (a loop that excludes it leaves them queued), while a drag and its drop are handled at once, as
// the toolkit handles the drag-and-drop messages of X11. The toolkit exports these entry points but
// installs no header for them: they are declared here as its library defines them.

#include <QEvent>
#include <QMimeData>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWindow>

#include <deque>
#include <functional>
#include <utility>

class QWindowSystemInterface {
public:
    struct AsynchronousDelivery {};
    struct DropResponse {
        bool accepted;
        Qt::DropAction action;
    };
    struct DragResponse : DropResponse {
        QRect answerRect;
    };
    template <typename Delivery>
    static bool handleExposeEvent(QWindow* window, const QRegion& region);
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                               const QString& text, bool autorepeat, ushort count);
    template <typename Delivery>
    static bool handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                 Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                 Qt::KeyboardModifiers modifiers, Qt::MouseEventSource source);
    static DragResponse handleDrag(QWindow* window, const QMimeData* data, const QPoint& at,
                                   Qt::DropActions actions, Qt::MouseButtons buttons,
                                   Qt::KeyboardModifiers modifiers);
    static DropResponse handleDrop(QWindow* window, const QMimeData* data, const QPoint& at,
                                   Qt::DropActions actions, Qt::MouseButtons buttons,
                                   Qt::KeyboardModifiers modifiers);
};

namespace testkit {

// A key press and its release, queued.
inline void QueueKey(QWindow* window, int key, const QString& text = {})
{
    using Q = QWindowSystemInterface;
    Q::handleKeyEvent<Q::AsynchronousDelivery>(window, QEvent::KeyPress, key, Qt::NoModifier, text, false, 1);
    Q::handleKeyEvent<Q::AsynchronousDelivery>(window, QEvent::KeyRelease, key, Qt::NoModifier, text, false, 1);
}

// A left click at `at` (window coordinates), queued.
inline void QueueClick(QWindow* window, QPoint at)
{
    using Q = QWindowSystemInterface;
    const QPointF local(at), global(window->mapToGlobal(at));
    Q::handleMouseEvent<Q::AsynchronousDelivery>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                 QEvent::MouseButtonPress, Qt::NoModifier,
                                                 Qt::MouseEventNotSynthesized);
    Q::handleMouseEvent<Q::AsynchronousDelivery>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                 QEvent::MouseButtonRelease, Qt::NoModifier,
                                                 Qt::MouseEventNotSynthesized);
}

// A drag that enters at `at` (window coordinates) and drops there, handled now; returns as the
// drop's handling returns (where X11's toolkit tells the drag's source that the drag is finished),
// with whether the files were taken.
inline bool DragAndDrop(QWindow* window, const QMimeData& files, QPoint at)
{
    using Q = QWindowSystemInterface;
    if (!Q::handleDrag(window, &files, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier).accepted)
        return false;
    return Q::handleDrop(window, &files, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier).accepted;
}

// Steps queued in the window system's queue behind what was queued before them, each run when the
// toolkit takes it from there: a drop made in a step arrives after the keys and clicks queued
// before it and before those queued after it, as X11's drag-and-drop messages come in the one
// stream with the input. (Each step rides on an expose of a window of its own that is never shown.)
class CQueuedSteps : public QWindow {
public:
    CQueuedSteps() { create(); }
    void Queue(std::function<void()> step)
    {
        using Q = QWindowSystemInterface;
        m_steps.push_back(std::move(step));
        Q::handleExposeEvent<Q::AsynchronousDelivery>(this, QRegion(0, 0, 1, 1));
    }
    bool Pending() const { return !m_steps.empty(); }

protected:
    void exposeEvent(QExposeEvent*) override
    {
        if (m_steps.empty())
            return;
        std::function<void()> step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
    }

private:
    std::deque<std::function<void()>> m_steps;
};

} // namespace testkit
