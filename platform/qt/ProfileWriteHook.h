#pragma once

#include <functional>
#include <string>

// Tests: `hook` runs before every write of a setting (empty: none), so that a test can make the
// writes fail as they do when memory runs out.
void SetProfileWriteHookForTesting(std::function<void(const std::string& section, const std::string& entry)> hook);
