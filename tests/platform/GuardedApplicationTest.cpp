// An exception that leaves an event handler is reported in the program's message box and the
// program goes on: the next event is handled as usual.
#include "platform/base/MemoryException.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs what it is told at each user event, which may throw.
class CThrowingWidget : public QWidget {
public:
    std::function<void()> handler;
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QWidget::event(e);
        ++handled;
        if (handler)
            handler();
        return true;
    }
};

struct GuardedApplicationTest : ::testing::Test {
    std::vector<std::string> messages;
    void SetUp() override
    {
        ASSERT_NE(dynamic_cast<CGuardedApplication*>(QApplication::instance()), nullptr);
        SetMessageBoxHandler([this](const std::string& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxHandler({}); }
};

} // namespace

TEST_F(GuardedApplicationTest, ExceptionLeavingAnEventIsReportedAndTheProgramGoesOn)
{
    const struct {
        const char* what;
        std::function<void()> fail;
        const char* message;
    } cases[] = {
        {"memory exception", [] { throw CMemoryException(); }, CGuardedApplication::kMemoryMessage},
        {"bad_alloc", [] { throw std::bad_alloc(); }, CGuardedApplication::kMemoryMessage},
        {"buffer beyond any allocation", [] { (void)std::vector<char>(std::vector<char>().max_size() + 1u); },
         CGuardedApplication::kMemoryMessage},
        {"runtime_error", [] { throw std::runtime_error("broken"); }, CGuardedApplication::kFailureMessage},
        {"not a std::exception", [] { throw 42; }, CGuardedApplication::kFailureMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        CThrowingWidget widget;
        widget.handler = c.fail;
        // Sent at once, as a key or a click is, and posted through the event loop, as a timer is.
        QEvent sent(QEvent::User);
        EXPECT_FALSE(QApplication::sendEvent(&widget, &sent));
        QApplication::postEvent(&widget, new QEvent(QEvent::User));
        QApplication::processEvents();
        EXPECT_EQ(widget.handled, 2);
        EXPECT_EQ(messages, (std::vector<std::string>{c.message, c.message}));

        // The next event is handled as usual, with nothing to report.
        messages.clear();
        widget.handler = nullptr;
        QEvent next(QEvent::User);
        EXPECT_TRUE(QApplication::sendEvent(&widget, &next));
        EXPECT_EQ(widget.handled, 3);
        EXPECT_TRUE(messages.empty());
    }
}

// Showing the message takes memory too: when the message box itself fails, the failure stays in
// the handler's guard instead of unwinding through the event loop, which would end the program.
TEST_F(GuardedApplicationTest, AMessageThatCannotBeShownDoesNotEndTheProgram)
{
    int shown = 0;
    SetMessageBoxHandler([&shown](const std::string&, UINT) -> int {
        ++shown;
        throw std::bad_alloc();
    });
    CThrowingWidget widget;
    widget.handler = [] { throw std::bad_alloc(); };
    QEvent sent(QEvent::User);
    EXPECT_NO_THROW(QApplication::sendEvent(&widget, &sent));
    EXPECT_NO_THROW(EXPECT_FALSE(CGuardedApplication::Reporting([] { throw std::runtime_error("broken"); })));
    EXPECT_EQ(shown, 2);
    widget.handler = nullptr;
    QEvent next(QEvent::User);
    EXPECT_TRUE(QApplication::sendEvent(&widget, &next));
    EXPECT_EQ(widget.handled, 2);
}
