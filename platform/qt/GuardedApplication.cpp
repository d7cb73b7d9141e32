#include "platform/qt/GuardedApplication.h"

#include "platform/qt/MessageBox.h"

#include <new>

CGuardedApplication::CGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    const char* failure = nullptr;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        failure = kMemoryMessage;
    } catch (...) {
        failure = kFailureMessage;
    }
    // Told once the exception is gone, so that the memory it held is free again.
    AfxMessageBox(failure, MB_OK | MB_ICONWARNING);
    return false;
}
