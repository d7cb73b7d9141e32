#include "platform/base/ReplaceFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace replacefile {

namespace {

constexpr std::size_t kHexDigits = 8;
constexpr std::size_t kNameMax = 255; // bytes of one file name on the file systems we write to
constexpr int kLinkDepth = 40;        // as the system's own limit on link chains
constexpr int kNameAttempts = 100;

std::atomic<bool> g_allowUnnamed{true};
std::atomic<int> g_renameError{0};

// "." + the target's name (cut so the whole name fits) + the mark.
std::string TemporaryPrefix(const std::string& targetName)
{
    const std::size_t room = kNameMax - 1 - std::strlen(kTemporaryMark) - kHexDigits;
    return "." + targetName.substr(0, room) + kTemporaryMark;
}

std::string NewTemporaryName(const std::string& targetName)
{
    thread_local std::mt19937_64 random(std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32));
    static const char kHex[] = "0123456789abcdef";
    std::string name = TemporaryPrefix(targetName);
    std::uint64_t bits = random();
    for (std::size_t i = 0; i < kHexDigits; ++i, bits >>= 4)
        name += kHex[bits & 15];
    return name;
}

int WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, std::min<std::size_t>(size - done, 1u << 30));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The content, the permission bits of the file it replaces (when there is one) and the data on
// the disk before the rename.
Result Fill(int fd, const std::uint8_t* data, std::size_t size, const struct stat* existing)
{
    if (const int e = WriteAll(fd, data, size))
        return {Result::Write, e};
    if (existing && ::fchmod(fd, existing->st_mode & 07777) != 0)
        return {Result::Write, errno};
    if (::fdatasync(fd) != 0)
        return {Result::Write, errno};
    return {};
}

Result RenameOver(const fs::path& temporary, const fs::path& file)
{
    const int failing = g_renameError;
    if (failing != 0 || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int e = failing != 0 ? failing : errno;
        ::unlink(temporary.c_str());
        return {Result::Write, e};
    }
    return {};
}

// What a file that is not a regular file is, for the user.
const char* KindOf(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (S_ISFIFO(st.st_mode))
        return "a named pipe";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device";
    return "not a regular file";
}

// An unnamed file in `folder` (O_TMPFILE), locked; -1 where the file system has none.
int OpenUnnamed(const fs::path& folder, mode_t mode)
{
    if (!g_allowUnnamed)
        return -1;
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    return fd;
}

// Gives the unnamed file `fd` a temporary name in `folder`; false when it cannot be named (no
// /proc), and the write starts again with a named file.
bool NameUnnamed(int fd, const fs::path& folder, const std::string& targetName, fs::path& named)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        named = folder / NewTemporaryName(targetName);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

fs::path ResolveTarget(const fs::path& target)
{
    fs::path file = target;
    for (int depth = 0; depth < kLinkDepth; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(file, ec)) || ec)
            return file;
        const fs::path link = fs::read_symlink(file, ec);
        if (ec)
            return file;
        file = link.is_absolute() ? link : file.parent_path() / link;
    }
    return target;
}

bool IsTemporaryName(const std::string& targetName, const std::string& candidate)
{
    if (targetName.empty())
        return false;
    const std::string prefix = TemporaryPrefix(targetName);
    if (candidate.size() != prefix.size() + kHexDigits || candidate.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int RemoveLeftovers(const fs::path& target, const ContentCheck& isOurs)
{
    const std::string name = target.filename().string();
    if (name.empty())
        return 0;
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return 0;
    int removed = 0;
    std::vector<std::uint8_t> head;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path& file = it->path();
        if (!IsTemporaryName(name, file.filename().string()))
            continue;
        // Never a link (O_NOFOLLOW), never anything but a regular file (nothing else is even
        // opened), never a write still running: its writer holds the lock until it dies.
        std::error_code typeError;
        if (!fs::is_regular_file(fs::symlink_status(file, typeError)))
            continue;
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        bool ours = false;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            head.resize(kHeadBytes);
            ssize_t n = 0;
            do
                n = ::read(fd, head.data(), head.size());
            while (n < 0 && errno == EINTR);
            ours = n >= 0 && (st.st_size == 0 ||
                              (isOurs && isOurs(head.data(), static_cast<std::size_t>(n),
                                                static_cast<std::uint64_t>(st.st_size))));
        }
        if (ours && ::unlink(file.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

Result Write(const fs::path& target, const std::uint8_t* data, std::size_t size, const ContentCheck& isOurs)
{
    if (target.empty() || target.filename().empty())
        return {Result::Target, ENOENT};
    const fs::path file = ResolveTarget(target);
    std::error_code linkError;
    if (fs::is_symlink(fs::symlink_status(file, linkError)))
        return {Result::NotAFile, ELOOP}; // a chain of links that loops: never replaced by a file
    fs::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    const std::string name = file.filename().string();
    RemoveLeftovers(file, isOurs);

    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return {Result::Target, errno}; // a name too long, a folder on the way not searchable...
    // A pipe, a socket or a device would lose its kind (and its reader) to a regular file.
    if (exists && !S_ISREG(st.st_mode))
        return {Result::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
    if (exists && ::access(file.c_str(), W_OK) != 0)
        return {Result::Target, errno};
    // Until it has the target's bits, the new file is for our eyes only.
    const mode_t mode = exists ? 0600 : 0666;
    const struct stat* existing = exists ? &st : nullptr;

    fs::path named;
    if (const int fd = OpenUnnamed(folder, mode); fd >= 0) {
        // The lock is held until the rename is done, so no clean-up takes the named file.
        Result result = Fill(fd, data, size, existing);
        const bool isNamed = result && NameUnnamed(fd, folder, name, named);
        if (isNamed)
            result = RenameOver(named, file);
        ::close(fd);
        if (!result || isNamed)
            return result;
    }

    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        named = folder / NewTemporaryName(name);
        fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            return {Result::Folder, errno};
    }
    if (fd < 0)
        return {Result::Folder, EEXIST};
    ::flock(fd, LOCK_EX);
    Result result = Fill(fd, data, size, existing);
    if (result)
        result = RenameOver(named, file);
    else
        ::unlink(named.c_str());
    ::close(fd); // the data is on the disk already (Fill)
    return result;
}

std::string Describe(const Result& result, const fs::path& target)
{
    const fs::path file = ResolveTarget(target);
    switch (result.step) {
    case Result::Done: return {};
    case Result::NotAFile: {
        struct stat st {};
        const std::string kind = result.error == ELOOP              ? "a loop of symbolic links"
                                 : ::stat(file.c_str(), &st) == 0 ? KindOf(st)
                                                                    : "not a regular file";
        return "It is " + kind + ": only a regular file is replaced.";
    }
    case Result::Folder: {
        const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        return "No file can be made in the folder " + folder.string() + ": " + std::strerror(result.error) +
               ".\nThe new file is written in the same folder before it takes the old one's place.";
    }
    case Result::Target:
    case Result::Write: break;
    }
    return std::string(std::strerror(result.error)) + ".";
}

void AllowUnnamedTemporary(bool allow) { g_allowUnnamed = allow; }

void FailRenames(int error) { g_renameError = error; }

} // namespace replacefile
