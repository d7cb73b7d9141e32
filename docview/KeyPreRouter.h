#pragma once

#include "platform/base/WinDefs.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

// Offers Esc, Tab, Enter, Delete and Z to the main window's view (through the handler given)
// before anything else sees them: the shortcuts of the menus and tool bars, the focus chain and
// the focused control. A key the view uses goes no further; any other goes on as usual. Each
// press is offered once, with its modifiers readable through GetKeyState. Keys meant for a text
// field, or for another window (a dialog, a menu), are never offered: they belong there.
// Installed on the application object.
class CKeyPreRouter : public QObject {
public:
    // The main window, and what hands a virtual key to its view (non-zero when the view used it).
    CKeyPreRouter(QWidget* mainWindow, std::function<int(UINT)> handleViewKey, QObject* parent = nullptr);

    // The virtual-key code of a Qt key that is offered to the view, else 0.
    static UINT OfferedKey(int qtKey);
    // Whether a key addressed to the widget may be offered: the widget lies in the main window
    // (its panes, docked or floating, included) and takes no typed text.
    bool IsOfferable(const QWidget* target) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A press already offered at its shortcut-override stage, and whether the view used it.
    struct Offered {
        bool valid = false;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool used = false;
        bool Matches(const QKeyEvent& e) const;
    };

    QPointer<QWidget> m_frame;
    std::function<int(UINT)> m_handleViewKey;
    Offered m_offered;
    // The last event seen and where, so its propagation to the parents is not offered again.
    const QEvent* m_seen = nullptr;
    QPointer<QWidget> m_seenAt;
};
