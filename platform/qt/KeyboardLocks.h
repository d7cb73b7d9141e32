#pragma once

#include <functional>

// The lock state that key events do not carry: Scroll Lock, read from the X keyboard extension's
// "Scroll Lock" indicator. Off where the program has no X display (the offscreen platform, a
// Wayland session).
class CKeyboardLocks {
public:
    static bool ScrollLockOn();
    // Replaces the reading (tests); an empty function brings back the keyboard's.
    static void SetScrollLockReaderForTesting(std::function<bool()> reader);
};
