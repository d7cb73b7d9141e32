/*
 * Translates Qt key codes to virtual-key codes and answers for the state of the modifier keys.
 * GetKeyState reads the modifiers that the innermost CKeyStateScope has stored in the globals
 * here, or asks the application when no scope is open.
 */
#include "platform/qt/KeyMap.h"

#include <QGuiApplication>
#include <Qt>

namespace {

// The modifiers of the key press being handled, when there is one.
bool g_scoped = false;
Qt::KeyboardModifiers g_modifiers;

} // namespace

UINT VirtualKeyFromQt(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB; // Shift+Tab is Tab with Shift down
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_BracketLeft: return VK_OEM_4;
    case Qt::Key_BracketRight: return VK_OEM_6;
    default: break;
    }
    // Both ranges run without gaps, so the offset carries over: F5 is 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + UINT(key - Qt::Key_F1);
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return UINT(key); // digits and letters share their ASCII codes
    return 0;
}

short GetKeyState(UINT virtualKey)
{
    const Qt::KeyboardModifiers mods = g_scoped ? g_modifiers : QGuiApplication::keyboardModifiers();
    Qt::KeyboardModifier bit;
    switch (virtualKey) {
    case VK_SHIFT: bit = Qt::ShiftModifier; break;
    case VK_CONTROL: bit = Qt::ControlModifier; break;
    case VK_MENU: bit = Qt::AltModifier; break;
    default: return 0;
    }
    // Callers test the sign, so a key that is down must give a negative short.
    return (mods & bit) ? static_cast<short>(-128) : 0;
}

// The outer state is saved before it is overwritten, so scopes can nest: when a key press handled
// inside another one ends, the destructor brings back the outer modifiers, and the outermost scope
// returns GetKeyState to the application's own.
CKeyStateScope::CKeyStateScope(Qt::KeyboardModifiers modifiers) : m_hadOuter(g_scoped), m_outer(g_modifiers)
{
    g_scoped = true;
    g_modifiers = modifiers;
}

CKeyStateScope::~CKeyStateScope()
{
    g_scoped = m_hadOuter;
    g_modifiers = m_outer;
}
