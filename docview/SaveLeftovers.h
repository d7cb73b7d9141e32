#pragma once

#include <cstddef>
#include <cstdint>

// Leftovers of project saves that never finished. A save writes "name.cvl" through a temporary
// file that has no name until it is complete, or, where the file system offers no unnamed files,
// one named ".name.cvl.corvala-partial-" and 8 hex digits (replacefile::Write). A save killed
// while that file has its name leaves it behind; the next save of the same project removes it
// when it is exactly of that form and holds project bytes.
//
// Temporary files of earlier builds ("name.cvl" and six letters, named by Qt's QSaveFile) are left
// alone: a user's own copy such as "name.cvl.Backup" has the same form and the same content.
namespace saveleftovers {

// Whether a temporary file's content is a project's: it begins with the project magic number.
bool HoldsProject(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize);

} // namespace saveleftovers
