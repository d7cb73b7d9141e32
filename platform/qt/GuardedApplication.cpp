#include "platform/qt/GuardedApplication.h"

#include "platform/qt/MessageBox.h"

CGuardedApplication::CGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Reporting([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void CGuardedApplication::Report(const char* message) { AfxMessageBox(message, MB_OK | MB_ICONWARNING); }
