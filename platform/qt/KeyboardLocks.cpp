/*
 * Answers whether Scroll Lock is on, from a replacement reader when one is set, else from the X
 * server. Each step that finds no X display or no indicator answers false.
 */
#include "platform/qt/KeyboardLocks.h"

#include <QGuiApplication>

#if defined(CORVALA_HAVE_XKB) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#define CORVALA_READ_XKB 1
#endif

namespace {

// Held in a function so that it is constructed on first use; empty means the keyboard is read.
std::function<bool()>& Reader()
{
    static std::function<bool()> reader;
    return reader;
}

bool ReadScrollLock()
{
#ifdef CORVALA_READ_XKB
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    // True asks only for an existing atom: the result is 0 instead of a newly created name.
    const Atom indicator = XInternAtom(display, "Scroll Lock", True);
    Bool on = False;
    // The atom exists once a keyboard map names the indicator; without one the lock is off.
    if (indicator == 0 || !XkbGetNamedIndicator(display, indicator, nullptr, &on, nullptr, nullptr))
        return false;
    return on != False;
#else
    return false;
#endif
}

} // namespace

bool CKeyboardLocks::ScrollLockOn() { return Reader() ? Reader()() : ReadScrollLock(); }

void CKeyboardLocks::SetScrollLockReaderForTesting(std::function<bool()> reader) { Reader() = std::move(reader); }
