#pragma once

#include <string>

// The program's string resources (":/strings/strings.json"): the text of a string id, or "" when
// there is none.
std::string LoadResString(unsigned id);

// A command string is its status prompt, a line break and its tooltip; these take one part.
std::string ResStringPrompt(unsigned id);
std::string ResStringTooltip(unsigned id);
