#pragma once

#include <filesystem>
#include <string>

// Temporary files of project saves that never finished. A save writes "name.cvl" through a
// temporary file that becomes "name.cvl.XXXXXX" (six letters and digits) just before it is renamed
// over the project; a save killed in between leaves that file behind. The next save into the
// folder removes such leftovers of the same project.
namespace saveleftovers {

// Whether `candidate` (a file name) is a leftover name of the project file named `projectName`:
// the project's name, a dot and six letters or digits, not all lower-case letters (a name such as
// "name.cvl.backup" is the user's own).
bool IsLeftoverName(const std::string& projectName, const std::string& candidate);

// Removes the leftovers of the project at `projectPath`: regular files (not links) with a leftover
// name that are empty or begin with the project magic number. Returns how many were removed.
int RemoveLeftovers(const std::filesystem::path& projectPath);

} // namespace saveleftovers
