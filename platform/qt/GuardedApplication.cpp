#include "platform/qt/GuardedApplication.h"

#include "platform/qt/MessageBox.h"

#include <cstdio>

CGuardedApplication::CGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Reporting([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void CGuardedApplication::Report(const char* message) noexcept
{
    // Showing the message takes memory and window-system resources too. When even that fails the
    // failure must not leave the handler: past here it would unwind through the event loop and end
    // the program. The message then goes to the error stream.
    try {
        AfxMessageBox(message, MB_OK | MB_ICONWARNING);
    } catch (...) {
        std::fprintf(stderr, "%s\n", message);
    }
}
