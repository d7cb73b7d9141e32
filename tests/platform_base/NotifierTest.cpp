#include "platform/base/Notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using CIntNotifier = CPublisher<int>;

TEST(Notifier, DeliversInSubscriptionOrderUntilASubscriptionEnds)
{
    CIntNotifier notifier;
    std::vector<std::string> heard;
    auto a = notifier.Subscribe([&](int v) { heard.push_back("a" + std::to_string(v)); });
    auto b = notifier.Subscribe([&](int v) { heard.push_back("b" + std::to_string(v)); });
    notifier.Publish(1);
    {
        CIntNotifier::CSubscription moved = std::move(a);
        EXPECT_FALSE(a.IsActive());
        notifier.Publish(2);
    }
    notifier.Publish(3);
    b.Reset();
    notifier.Publish(4);
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "a2", "b2", "b3"}));
    EXPECT_EQ(notifier.SubscriberCount(), 0u);
}

TEST(Notifier, HandlersMayEndOrStartSubscriptionsWhileAChangeIsPublished)
{
    CIntNotifier notifier;
    std::vector<std::string> heard;
    CIntNotifier::CSubscription self, late, other;
    self = notifier.Subscribe([&](int v) {
        heard.push_back("self" + std::to_string(v));
        self.Reset(); // ends its own subscription mid-call
        other.Reset();
        late = notifier.Subscribe([&](int w) { heard.push_back("late" + std::to_string(w)); });
    });
    other = notifier.Subscribe([&](int v) { heard.push_back("other" + std::to_string(v)); });
    notifier.Publish(1);
    notifier.Publish(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"self1", "late2"}));
}

TEST(Notifier, ASubscriptionMayOutliveItsNotifier)
{
    CIntNotifier::CSubscription s;
    {
        auto notifier = std::make_unique<CIntNotifier>();
        s = notifier->Subscribe([](int) {});
        EXPECT_TRUE(s.IsActive());
    }
    EXPECT_FALSE(s.IsActive());
    s.Reset(); // nothing to reach: no crash
}

namespace {

std::atomic<int> g_refused{0};

} // namespace

// The handlers are windows: a change published on another thread than the notifier's own reaches
// none of them, and is reported; the notifier's own thread still publishes, before and after.
TEST(Notifier, PublishesOnlyOnTheThreadThatMadeIt)
{
    g_refused = 0;
    const CNotifierThreadRule::Hook previous = CNotifierThreadRule::SetForeignThreadHook([] { ++g_refused; });
    CIntNotifier notifier;
    std::vector<int> heard;
    auto a = notifier.Subscribe([&](int v) { heard.push_back(v); });
    auto b = notifier.Subscribe([&](int v) { heard.push_back(10 * v); });
    notifier.Publish(1);
    std::thread([&] {
        notifier.Publish(2);
        notifier.Publish(3);
    }).join();
    notifier.Publish(4);
    CNotifierThreadRule::SetForeignThreadHook(previous);
    EXPECT_EQ(heard, (std::vector<int>{1, 10, 4, 40}));
    EXPECT_EQ(g_refused.load(), 2);
}

// Observers are handed the notifier: they can subscribe but not publish; only the publisher can.
template <class N>
concept CanPublish = requires(N& n) { n.Publish(1); };
static_assert(!CanPublish<CNotifier<int>>);
static_assert(CanPublish<CPublisher<int>>);
