#pragma once

#include <QApplication>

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
};
