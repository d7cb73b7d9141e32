#pragma once

#include <functional>

class QString;
class QUrl;

// Hands a web address or a file to the desktop's opener (QDesktopServices: the user's browser,
// mail program or viewer). The address travels as one argument: nothing is built into a command
// line. Tests install a recorder in place of the desktop.
class CDesktopOpener {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // Whether the opener took the address.
    static bool Open(const QUrl& url);
    // Opens a local file with the application the desktop has for it and reports once, on this
    // thread, whether one opened it. The desktop's file launcher (xdg-open) runs to its end, as
    // only its exit status tells whether an application took the file; without a launcher the
    // desktop services decide. An installed opener answers at once.
    static void OpenFile(const QString& path, std::function<void(bool opened)> done);
    // Installs `opener` (empty: the desktop's again) and returns the one installed before.
    static Opener SetOpener(Opener opener);
    // Installs the program that opens files in place of the desktop's launcher (empty: the
    // desktop's again) and returns the one installed before.
    static QString SetFileLauncher(const QString& program);
};
