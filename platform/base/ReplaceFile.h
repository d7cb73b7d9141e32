#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Writing a file so that a failed or killed write never loses the file it replaces.
//
// The new content goes into a temporary file in the folder of the file it replaces, which is then
// renamed over it. Where the file system offers one, the temporary file has no name until it is
// complete (O_TMPFILE); it is named only for the rename. Otherwise, and for that last moment, it
// is named "." + target name + kTemporaryMark + 8 lower-case hex digits: a name no user types, so a
// file carrying it is known to be a write of ours that never finished.
//
// A target that is a symbolic link keeps its link: the file at the end of the link is replaced. An
// existing target keeps its permission bits; a new file gets the usual ones (0666 less the umask).
// Only a regular file is ever replaced: a folder, a named pipe, a socket or a device is refused.
namespace replacefile {

inline constexpr const char* kTemporaryMark = ".corvala-partial-";

// How a write went: Done, or the step that failed and the system's error number.
//   NotAFile  the target exists and is not a regular file (or is a loop of links)
//   Target    the target is a file the user may not write (or the name is not usable)
//   Folder    no new file can be made in the target's folder (missing, not writable, read-only)
//   Write     writing the content, putting it on the disk or the rename over the target
struct Result {
    enum Step { Done, NotAFile, Target, Folder, Write } step = Done;
    int error = 0;
    explicit operator bool() const { return step == Done; }
};

// Why a write of `target` failed, in a sentence or two for the user: the system's reason, and the
// folder when the folder is what refused. Empty for a write that was done.
std::string Describe(const Result& result, const std::filesystem::path& target);

// Whether the content of a temporary file (its first bytes, at most kHeadBytes, and its full
// length) is of the kind its writer writes. Empty files are always counted as such: a write killed
// before its first byte leaves one.
using ContentCheck = std::function<bool(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize)>;
inline constexpr std::size_t kHeadBytes = 64 * 1024;

// The file that writing `target` replaces: `target`, or the file its chain of symbolic links ends
// at (which may not exist yet). A chain that loops is left as `target`.
std::filesystem::path ResolveTarget(const std::filesystem::path& target);

// Writes `size` bytes as the new content of `target`. First removes the leftovers of earlier,
// killed writes of the same file whose content `isOurs` accepts (RemoveLeftovers). A target that
// is not a regular file (NotAFile), or an existing file the user may not write (Target), is
// refused. On every failure the temporary file is removed and an existing target is left as it
// was.
Result Write(const std::filesystem::path& target, const std::uint8_t* data, std::size_t size,
             const ContentCheck& isOurs);

// Whether `candidate` (a file name) is exactly the form of a temporary file of the file named
// `targetName`.
bool IsTemporaryName(const std::string& targetName, const std::string& candidate);

// Removes the temporary files that killed writes of `target` (already resolved) left in its
// folder: regular files, never links or folders, with a temporary name of `target` and content
// `isOurs` accepts (or none). Returns how many were removed.
int RemoveLeftovers(const std::filesystem::path& target, const ContentCheck& isOurs);

// Tests: false makes Write use a named temporary file from the start, as on a file system without
// unnamed ones.
void AllowUnnamedTemporary(bool allow);
// Tests: a non-zero error number makes the rename over the target fail with it, as the system's
// rename would; 0 lets renames run.
void FailRenames(int error);

} // namespace replacefile
