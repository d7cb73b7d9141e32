#pragma once

#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testkit {

// Files a write must never replace by a regular file: a named pipe and a Unix socket.
struct SpecialFile {
    const char* kind; // as the refusal names it
    mode_t type;      // S_IFIFO or S_IFSOCK
};
inline constexpr SpecialFile kSpecialFiles[] = {{"a named pipe", S_IFIFO}, {"a socket", S_IFSOCK}};

// Makes one at `path`; false when it cannot be made.
inline bool MakeSpecialFile(const SpecialFile& file, const std::string& path)
{
    if (file.type == S_IFIFO)
        return ::mkfifo(path.c_str(), 0666) == 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The type bits of `path` itself (S_IFREG, S_IFIFO...; 0 when there is nothing).
inline mode_t TypeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

} // namespace testkit
