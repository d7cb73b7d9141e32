#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// One publisher, any number of subscribers: publishing calls every handler subscribed at that
// moment, in the order they subscribed. A subscription ends when its CSubscription is destroyed or
// reset, also from inside a handler; destroying the notifier first is safe. No Qt. Observers are
// handed the CNotifier, which only subscribes; its owner holds the CPublisher (below), the one
// that publishes.
//
// The handlers are windows and panes: a change is published only on the thread that made the
// notifier (the window's). A publication from any other thread reaches no handler; the hook set
// with SetForeignThreadHook hears of it (the tests make it a failure).
class CNotifierThreadRule {
public:
    using Hook = void (*)();
    // Returns the hook set before (null: none).
    static Hook SetForeignThreadHook(Hook hook) { return s_hook.exchange(hook); }

protected:
    static void Refused()
    {
        if (const Hook hook = s_hook.load())
            hook();
    }

private:
    static inline std::atomic<Hook> s_hook{nullptr};
};

template <class Change>
class CNotifier : private CNotifierThreadRule {
public:
    using Handler = std::function<void(const Change&)>;

private:
    struct Entry {
        std::size_t id;
        Handler handler;
    };
    struct State {
        std::vector<Entry> entries;
        std::size_t lastId = 0;
        int depth = 0;
        const std::thread::id owner = std::this_thread::get_id();
    };

public:

    class CSubscription {
    public:
        CSubscription() = default;
        CSubscription(CSubscription&& other) noexcept { *this = std::move(other); }
        CSubscription& operator=(CSubscription&& other) noexcept
        {
            if (this != &other) {
                Reset();
                m_state = std::move(other.m_state);
                m_id = std::exchange(other.m_id, 0);
            }
            return *this;
        }
        CSubscription(const CSubscription&) = delete;
        CSubscription& operator=(const CSubscription&) = delete;
        ~CSubscription() { Reset(); }

        void Reset()
        {
            if (auto state = m_state.lock())
                for (auto& entry : state->entries)
                    if (entry.id == m_id)
                        entry.handler = nullptr;
            m_state.reset();
            m_id = 0;
        }
        bool IsActive() const { return !m_state.expired() && m_id != 0; }

    private:
        friend class CNotifier;
        std::weak_ptr<State> m_state;
        std::size_t m_id = 0;
    };

    CNotifier(const CNotifier&) = delete;
    CNotifier& operator=(const CNotifier&) = delete;

    [[nodiscard]] CSubscription Subscribe(Handler handler)
    {
        CSubscription s;
        s.m_state = m_state;
        s.m_id = ++m_state->lastId;
        m_state->entries.push_back({s.m_id, std::move(handler)});
        return s;
    }

    std::size_t SubscriberCount() const
    {
        std::size_t n = 0;
        for (const Entry& e : m_state->entries)
            n += e.handler ? 1 : 0;
        return n;
    }

protected:
    CNotifier() : m_state(std::make_shared<State>()) {}
    ~CNotifier() = default;

    // Handlers subscribed during a publication first hear the next one.
    void Publish(const Change& change) const
    {
        if (std::this_thread::get_id() != m_state->owner) {
            Refused();
            return;
        }
        const std::shared_ptr<State> keep = m_state;
        ++keep->depth;
        const std::size_t count = keep->entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!keep->entries[i].handler)
                continue;
            Handler h = keep->entries[i].handler; // a handler may end its own subscription
            h(change);
        }
        if (--keep->depth == 0)
            std::erase_if(keep->entries, [](const Entry& e) { return !e.handler; });
    }

private:
    std::shared_ptr<State> m_state;
};

// The owner's side of a notifier: it publishes, and hands out the CNotifier it is for subscribing.
template <class Change>
class CPublisher final : public CNotifier<Change> {
public:
    CPublisher() = default;
    using CNotifier<Change>::Publish;
};
