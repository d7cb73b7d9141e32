#pragma once

#include <functional>

// Work of seconds on the window's thread (writing a large picture, rendering the draft again,
// making liquify's copies of a large source) run on a thread of its own while the windows go on
// painting and what arrives waits (CEventLoopWait). The work runs as it would here: with the
// workers when this thread may use them, on its own thread alone otherwise. Without a thread to
// spare it runs here. The work touches nothing that painting reads but may read what it reads. It
// touches no window and publishes nothing from its thread: what it asks of the frame there
// (CFrameServices: a pane's refresh, say) is done on this thread once it has returned, in order.
class CWorkBesideTheWindows {
public:
    static void Run(const std::function<void()>& work);
};
