#pragma once

#include "platform/qt/EventLoopWait.h"
#include "tests/support/WaitDeadline.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// What each event-loop wait of the work shows while it runs: whether the wait cursor is up and
// whether `window` repaints (asked to, from inside the wait), and what `note` finds then, on the
// window's thread.
class CWaitWatch : public QObject {
public:
    struct Seen {
        bool waitCursor = false;
        bool repainted = false;
        int note = 0;
    };
    std::vector<Seen> seen;

    explicit CWaitWatch(QWidget* window, std::function<int()> note = {}) : m_window(window), m_note(std::move(note))
    {
        window->installEventFilter(this);
        CEventLoopWait::SetJobWrapperForTesting([this](const std::function<void()>& job) {
            Watch();
            job();
        });
    }
    ~CWaitWatch() override { CEventLoopWait::SetJobWrapperForTesting({}); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const std::lock_guard lock(m_mutex);
            m_painted = true;
            m_changed.notify_all();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<int()> m_note;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_painted = false;
    bool m_asked = false;

    // On the work's thread, before the job: the window is asked to repaint, and the job goes on
    // once it has (or after a minute, when it does not).
    void Watch()
    {
        Seen now;
        {
            const std::lock_guard lock(m_mutex);
            m_painted = m_asked = false;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, &now] {
                const QCursor* cursor = QGuiApplication::overrideCursor();
                now.waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
                if (m_note)
                    now.note = m_note();
                if (m_window)
                    m_window->update();
                const std::lock_guard lock(m_mutex);
                m_asked = true;
                m_changed.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(m_mutex);
        testkit::WaitOn(m_changed, lock, [this] { return m_asked; }, "the window's thread to look at the wait");
        now.repainted = testkit::WaitOn(m_changed, lock, [this] { return m_painted; }, "the window to repaint in the wait");
        seen.push_back(now);
    }
};
