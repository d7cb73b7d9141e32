#pragma once

#include "platform/base/WinDefs.h"

#include <QtCore/qnamespace.h>

// The virtual-key code of a Qt key (0 for keys the program does not name).
UINT VirtualKeyFromQt(int qtKey);

// The state of Shift (VK_SHIFT), Ctrl (VK_CONTROL) or Alt (VK_MENU) as the program's key handlers
// read it: negative while the key is down, 0 otherwise and for every other key. While a key
// press is being handed to the program (CKeyStateScope) these are the modifiers of that press,
// else the application's current ones.
short GetKeyState(UINT virtualKey);

// Makes GetKeyState answer with the modifiers of one key press while it is handled.
class CKeyStateScope {
public:
    explicit CKeyStateScope(Qt::KeyboardModifiers modifiers);
    ~CKeyStateScope();
    CKeyStateScope(const CKeyStateScope&) = delete;
    CKeyStateScope& operator=(const CKeyStateScope&) = delete;

private:
    bool m_hadOuter;
    Qt::KeyboardModifiers m_outer;
};
