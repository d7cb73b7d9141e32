#pragma once

// The display server's side of what the program asked: on X11, every request sent so far is sent
// and done by the server (windows mapped or unmapped, pictures drawn) when Sync returns. Nothing
// to do where the program has no X display (the offscreen platform, a Wayland session).
class QWidget;

class CDisplaySync {
public:
    static void Sync();
    // Before work that holds the thread for seconds: the pop-ups still open close, and the window
    // is repainted as it stands and drawn by the display server, so nothing stays on screen of
    // what was over it (a menu, a dialog and its pop-ups). Only the pop-ups close without a window
    // or while it is not shown.
    static void ShowWindowNow(QWidget* window);
};
