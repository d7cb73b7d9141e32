/*
 * Recognises a project's leftover by its first bytes alone; the file size is ignored.
 */
#include "docview/SaveLeftovers.h"

#include "composition/ProjectFile.h"

namespace saveleftovers {

bool HoldsProject(const std::uint8_t* head, std::size_t headSize, std::uint64_t)
{
    return CProjectFile::BeginsWithMagic(head, headSize);
}

} // namespace saveleftovers
