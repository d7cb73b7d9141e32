#pragma once

// The display server's side of what the program asked: on X11, every request sent so far is sent
// and done by the server (windows mapped or unmapped, pictures drawn) when Sync returns. Nothing
// to do where the program has no X display (the offscreen platform, a Wayland session).
class CDisplaySync {
public:
    static void Sync();
};
