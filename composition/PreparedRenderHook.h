#pragma once

#include <functional>

// Tests: called on the thread of the first object's full-resolution render, begun beside the
// backdrop's decode, once that render is done and before the render's own thread hears of it
// (empty: none).
void SetPreparedRenderHookForTesting(std::function<void()> hook);
