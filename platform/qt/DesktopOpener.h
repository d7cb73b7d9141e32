#pragma once

#include <functional>

class QUrl;

// Hands a web address or a file to the desktop's opener (QDesktopServices: the user's browser,
// mail program or viewer). The address travels as one argument: nothing is built into a command
// line. Tests install a recorder in place of the desktop.
class CDesktopOpener {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // Whether the opener took the address.
    static bool Open(const QUrl& url);
    // Installs `opener` (empty: the desktop's again) and returns the one installed before.
    static Opener SetOpener(Opener opener);
};
