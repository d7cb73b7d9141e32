#include "platform/qt/DisplaySync.h"

#include "platform/qt/BusyGate.h"

#include <QApplication>
#include <QWidget>

#if defined(CORVALA_HAVE_XLIB) && QT_CONFIG(xcb)
#include <X11/Xlib.h>
#define CORVALA_SYNC_XLIB 1
#endif

void CDisplaySync::Sync()
{
#ifdef CORVALA_SYNC_XLIB
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (Display* display = x11 ? x11->display() : nullptr)
        XSync(display, False); // waits for the server's reply: the toolkit's requests go before it
#endif
}

namespace {

void ClosePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
}

} // namespace

void CDisplaySync::ShowWindowNow(QWidget* window)
{
    ClosePopups();
    if (!window || !window->isVisible())
        return;
    // The display server takes the windows that closed off the screen and reports what they
    // uncovered, the window repaints that, and the server has drawn it all before the work holds
    // the thread. A pop-up that opened meanwhile (completions that came in late) closes as well.
    // In the busy state: what reaches the document (a key, a click, a drop, a document timer)
    // waits for the work.
    Sync();
    {
        const CBusyGate::Scope painting;
        QApplication::processEvents();
    }
    ClosePopups();
    window->repaint();
    Sync();
}
