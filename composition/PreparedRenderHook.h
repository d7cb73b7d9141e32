#pragma once

#include <functional>

// Tests: called on the thread of the first object's full-resolution render, begun beside the
// backdrop's decode, after each step of that render that moves the bar is published (finished
// false) and once the render is done (finished true), before the render's own thread hears of it
// (empty: none).
void SetPreparedRenderHookForTesting(std::function<void(bool finished)> hook);

// Tests: asked before the full-resolution render starts each thread of its own (the backdrop's
// read, an original's read ahead, the first object's render); true makes that start fail as it
// does when the system has no thread to give (empty: none fails).
void SetRenderThreadStartHookForTesting(std::function<bool()> fail);
