// A failure in a handler that the toolkit calls is reported where the program receives the call,
// and the program goes on: the main window's close, the desktop opener's answer and a step put
// off until after the current event. Nothing unwinds through the toolkit's own code.
#include "FrameFixture.h"

#include "dialogs/TutorialDlg.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/DesktopOpener.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"
#include "platform/qt/ProfileWriteHook.h"
#include "tests/support/WaitFor.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Hands the events that carry timers, sockets and deferred calls straight to their receivers, as
// the toolkit does once the application object has passed them, and counts what escapes a
// receiver (the application object would catch it only after it had unwound the toolkit's code).
class CEscapeCounter : public QObject {
public:
    CEscapeCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~CEscapeCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int escaped = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (type != QEvent::MetaCall && type != QEvent::SockAct && type != QEvent::Timer)
            return false;
        try {
            receiver->event(e);
        } catch (...) {
            ++escaped;
        }
        return true;
    }
};

// Counts the save questions and lets the window close.
class CAskingDocument : public CFakeDocument {
public:
    int asked = 0;
    bool SaveModified() override
    {
        ++asked;
        return true;
    }
};

// A tutorial whose window fails to go while `fail` is set.
class CFailingTutorial : public CTutorialDlg {
public:
    using CTutorialDlg::CTutorialDlg;
    std::function<void()> fail;

protected:
    void OnDestroy() override
    {
        if (fail)
            fail();
        CTutorialDlg::OnDestroy();
    }
};

// A launcher in place of the desktop's that takes every file.
QString WriteLauncher(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("launch"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct HandlerReportTest : FrameFixture {
    std::vector<std::string> messages;
    void SetUp() override
    {
        FrameFixture::SetUp();
        SetMessageBoxHandler([this](const std::string& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetProfileWriteHookForTesting({});
        SetMessageBoxHandler({});
        FrameFixture::TearDown();
    }
};

} // namespace

TEST_F(HandlerReportTest, AFailingCloseOpenerAnswerOrDeferredStepIsReportedWhereReceivedAndTheProgramGoesOn)
{
    CMainFrame frame;
    CAskingDocument doc;
    frame.SetActiveDocument(&doc, nullptr);
    ASSERT_TRUE(frame.LoadFrame());
    QTemporaryDir dir;
    const QString launcher = CDesktopOpener::SetFileLauncher(WriteLauncher(dir));
    const QString file = dir.filePath(QStringLiteral("manual.pdf"));
    QFile(file).open(QIODevice::WriteOnly);

    enum class Kind { Close, OpenerAnswer, DeferredStep };
    const struct {
        const char* what;
        Kind kind;
        std::function<void()> fail;
        const char* message;
    } cases[] = {
        {"close, memory", Kind::Close, [] { throw std::bad_alloc(); }, CGuardedApplication::kMemoryMessage},
        {"opener's answer, memory", Kind::OpenerAnswer, [] { throw CMemoryException(); },
         CGuardedApplication::kMemoryMessage},
        {"deferred step, memory", Kind::DeferredStep, [] { throw std::bad_alloc(); },
         CGuardedApplication::kMemoryMessage},
        {"close, other", Kind::Close, [] { throw std::runtime_error("broken"); },
         CGuardedApplication::kFailureMessage},
        {"opener's answer, other", Kind::OpenerAnswer, [] { throw 42; }, CGuardedApplication::kFailureMessage},
        {"deferred step, other", Kind::DeferredStep, [] { throw std::runtime_error("broken"); },
         CGuardedApplication::kFailureMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each kind runs failing, then again as usual: what the failure left must not stop it.
        for (const bool failing : {true, false}) {
            SCOPED_TRACE(failing ? "failing" : "after the failure");
            messages.clear();
            const std::function<void()> fail = failing ? c.fail : std::function<void()>();
            CEscapeCounter escapes;
            switch (c.kind) {
            case Kind::Close: {
                SetProfileWriteHookForTesting([&](const std::string&, const std::string&) {
                    if (fail)
                        fail();
                });
                const int asked = doc.asked;
                QCloseEvent close;
                try {
                    static_cast<QObject&>(frame).event(&close);
                } catch (...) {
                    ++escapes.escaped;
                }
                SetProfileWriteHookForTesting({});
                // The save question comes all the same, and the window may close.
                EXPECT_EQ(doc.asked, asked + 1);
                EXPECT_TRUE(close.isAccepted());
                if (!failing) {
                    EXPECT_NE(GetProfileInt("Frame", "Status", -1), -1);
                }
                break;
            }
            case Kind::OpenerAnswer: {
                int answers = 0;
                bool opened = false;
                CDesktopOpener::OpenFile(file, [&](bool result) {
                    ++answers;
                    opened = result;
                    if (fail)
                        fail();
                });
                testkit::RunEventsUntil([&] { return answers > 0; });
                EXPECT_EQ(answers, 1);
                EXPECT_TRUE(opened);
                break;
            }
            case Kind::DeferredStep: {
                QPointer<CFailingTutorial> tutorial = new CFailingTutorial(&frame);
                ASSERT_TRUE(tutorial->Create(CTutorialDlg::IDD, &frame));
                tutorial->fail = fail;
                tutorial->OnCancel(); // "Close": the window goes after this event
                QCoreApplication::sendPostedEvents(tutorial, QEvent::MetaCall);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // A window that failed to go stays, and goes at the next Close.
                EXPECT_EQ(tutorial.isNull(), !failing);
                if (tutorial) {
                    tutorial->fail = nullptr;
                    tutorial->OnCancel();
                    QCoreApplication::sendPostedEvents(tutorial, QEvent::MetaCall);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    EXPECT_TRUE(tutorial.isNull());
                }
                break;
            }
            }
            EXPECT_EQ(escapes.escaped, 0);
            EXPECT_EQ(messages, failing ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        }
    }
    CDesktopOpener::SetFileLauncher(launcher);
}
