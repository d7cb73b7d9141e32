#include "platform/qt/TimerClock.h"

#include "platform/qt/BusyGate.h"
#include "platform/qt/GuardedApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace {

// Manual timer ids lie far above Qt's, so an owner's timerEvent never mistakes one for the other.
constexpr int kFirstManualId = 0x40000000;

struct ManualTimer {
    QPointer<QObject> owner;
    bool owned = false;  // a single shot without a context fires whatever goes
    long long due = 0;
    int interval = 0;    // 0 for a single shot
    std::function<void()> call;
    std::uint64_t order = 0;
};

struct ManualTime {
    bool on = false;
    long long now = 0;
    int nextId = kFirstManualId;
    std::uint64_t nextOrder = 0;
    std::map<int, ManualTimer> timers;
};

ManualTime& Manual()
{
    static ManualTime manual;
    return manual;
}

int AddManual(QObject* owner, int delayMs, int interval, std::function<void()> call)
{
    ManualTime& m = Manual();
    const int id = m.nextId++;
    m.timers[id] = {owner, owner != nullptr, m.now + std::max(delayMs, 0), interval, std::move(call), m.nextOrder++};
    return id;
}

} // namespace

int CTimerClock::StartTimer(QObject* owner, int intervalMs)
{
    if (!owner)
        return 0;
    if (!Manual().on)
        return owner->startTimer(intervalMs, Qt::PreciseTimer);
    // A repeating timer of no interval would fire without end within one step of the clock.
    const int interval = std::max(intervalMs, 1);
    return AddManual(owner, interval, interval, {});
}

void CTimerClock::KillTimer(QObject* owner, int id)
{
    if (id >= kFirstManualId) {
        Manual().timers.erase(id);
        return;
    }
    if (owner && id > 0)
        owner->killTimer(id);
}

void CTimerClock::SingleShot(int delayMs, QObject* context, std::function<void()> call)
{
    // The call runs from the toolkit's event loop: a failure in it is reported there. While long
    // work runs it waits for the work's end.
    call = [context, call = std::move(call)] {
        CBusyGate::RunOrHold(context, [call] { CGuardedApplication::Reporting(call); });
    };
    if (Manual().on) {
        AddManual(context, delayMs, 0, std::move(call));
        return;
    }
    if (context)
        QTimer::singleShot(delayMs, context, std::move(call));
    else
        QTimer::singleShot(delayMs, std::move(call));
}

void CTimerClock::SetManual(bool manual)
{
    ManualTime& m = Manual();
    m.on = manual;
    m.now = 0;
    m.timers.clear();
}

bool CTimerClock::IsManual() { return Manual().on; }

long long CTimerClock::Now()
{
    if (Manual().on)
        return Manual().now;
    static QElapsedTimer real;
    if (!real.isValid())
        real.start();
    return real.elapsed();
}

int CTimerClock::PendingTimers()
{
    ManualTime& m = Manual();
    return static_cast<int>(std::count_if(m.timers.begin(), m.timers.end(),
                                          [](const auto& t) { return !t.second.owned || t.second.owner; }));
}

void CTimerClock::Advance(int ms)
{
    ManualTime& m = Manual();
    const long long end = m.now + std::max(ms, 0);
    for (;;) {
        // The next timer to fall due; timers whose owner went are dropped on the way.
        auto next = m.timers.end();
        for (auto it = m.timers.begin(); it != m.timers.end();) {
            if (it->second.owned && !it->second.owner) {
                it = m.timers.erase(it);
                continue;
            }
            if (it->second.due <= end &&
                (next == m.timers.end() || it->second.due < next->second.due ||
                 (it->second.due == next->second.due && it->second.order < next->second.order)))
                next = it;
            ++it;
        }
        if (next == m.timers.end())
            break;
        m.now = next->second.due;
        const int id = next->first;
        if (next->second.interval == 0) {
            const std::function<void()> call = std::move(next->second.call);
            m.timers.erase(next);
            call();
        } else {
            next->second.due += next->second.interval;
            next->second.order = m.nextOrder++;
            QTimerEvent event(id);
            QCoreApplication::sendEvent(next->second.owner.data(), &event);
        }
    }
    m.now = end;
}
