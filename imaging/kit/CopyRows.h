#pragma once

#include <cstddef>

namespace kit {

// Copies `rows` packed rows of `rowBytes` bytes each from `from` to `to` on the worker pool, at
// least `minRows` rows a chunk: a large picture's fresh pages fault in on every core, and a pass
// under a run reporter moves the bar as it goes.
void CopyRows(void* to, const void* from, int rows, std::size_t rowBytes, int minRows);

} // namespace kit
