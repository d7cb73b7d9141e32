#pragma once

#include <QApplication>

#include <new>
#include <stdexcept>

// The application object. An exception that leaves the handler of an event — a command from a
// menu, a tool bar or a key, a click in a pane, a timer — does not end the program: it is
// reported in the program's message box and the program goes on with the next event. What the
// handler changed before it failed stays as it is.
class CGuardedApplication : public QApplication {
public:
    // The messages shown for a memory exception and for any other.
    static constexpr const char* kMemoryMessage = "Out of memory.";
    static constexpr const char* kFailureMessage = "Internal application error.";

    CGuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs fn; an exception that leaves it is reported as above. Whether fn ended without one.
    // Commands run through here too, so that a failing command is caught before it reaches the
    // toolkit's own code, which is built without exceptions and would leave its guards behind.
    template <typename Fn>
    static bool Reporting(Fn&& fn)
    {
        const char* failure = nullptr;
        try {
            fn();
            return true;
        } catch (const std::bad_alloc&) {
            failure = kMemoryMessage;
        } catch (const std::length_error&) {
            // A buffer asked for beyond what can be allocated at all.
            failure = kMemoryMessage;
        } catch (...) {
            failure = kFailureMessage;
        }
        Report(failure);
        return false;
    }

private:
    // Told once the exception is gone, so that the memory it held is free again. Never throws.
    static void Report(const char* message) noexcept;
};
