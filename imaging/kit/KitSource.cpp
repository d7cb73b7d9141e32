#include "imaging/kit/KitSource.h"

#include "imaging/kit/FileFormat.h"
#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/WbmpCodec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads exactly `size` bytes unless the file ends or fails first; the count read.
std::size_t ReadFully(int fd, std::uint8_t* to, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, to + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

// WBMP has no signature: a file detection does not know is still read as one when its name says
// so, as a shorter file is (the image-file object falls back on the extension).
bool NamedAsWbmp(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".wbmp" || ext == ".wbm";
}

} // namespace

std::unique_ptr<CKitSource> CKitSource::OpenFile(const std::filesystem::path& path, Content content)
{
    // Only a regular file is read: opening a FIFO would wait for a writer and a device could
    // stream without end. O_NONBLOCK keeps the open itself from waiting on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        kit::SetLastError(kKitErrOpen);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        kit::SetLastError(kKitErrOpen);
        return nullptr;
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    std::unique_ptr<CKitSource> src(new CKitSource);
    int error = kKitOk;
    // The format first, from the head: a file that is no picture costs one small read.
    std::vector<std::uint8_t> head;
    if (content == Content::Picture && fileSize > kit::kFormatHeadBytes) {
        head.resize(kit::kFormatHeadBytes);
        if (ReadFully(fd, head.data(), head.size()) != head.size())
            error = kKitErrRead;
        else if (kit::GuessFileFormatFromHead(head.data(), head.size(), fileSize) == kit::FileFormat::Unknown &&
                 !(NamedAsWbmp(path) && kit::ReadableAsWbmp(head.data(), head.size(), fileSize)))
            error = kKitErrFormat;
    }
    if (error == kKitOk && (fileSize > SIZE_MAX || !kit::FitsInMemory(fileSize, 1, kit::AvailableMemory())))
        error = kKitErrMemory;
    if (error == kKitOk) {
        try {
            src->m_owned.resize(static_cast<std::size_t>(fileSize));
        } catch (const std::bad_alloc&) {
            error = kKitErrMemory;
        }
    }
    if (error == kKitOk) {
        std::copy(head.begin(), head.end(), src->m_owned.begin());
        const std::size_t rest = src->m_owned.size() - head.size();
        // A short read is an error, or the file shrank while being read.
        if (ReadFully(fd, src->m_owned.data() + head.size(), rest) != rest)
            error = kKitErrRead;
    }
    ::close(fd);
    if (error != kKitOk) {
        kit::SetLastError(error);
        return nullptr;
    }
    src->m_data = src->m_owned.data();
    src->m_size = src->m_owned.size();
    kit::SetLastError(kKitOk);
    return src;
}

CKitSource::~CKitSource()
{
    if (m_mapped)
        ::munmap(m_mapped, m_size);
}

std::unique_ptr<CKitSource> CKitSource::OpenFileEnds(const std::filesystem::path& path, std::size_t head,
                                                     std::size_t tail)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        kit::SetLastError(kKitErrOpen);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > SIZE_MAX / 2) {
        const bool empty = info.st_size == 0 && S_ISREG(info.st_mode);
        ::close(fd);
        kit::SetLastError(empty ? kKitErrRead : kKitErrOpen);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // Pages never written stay unbacked: reading them costs no memory.
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) {
        ::close(fd);
        kit::SetLastError(kKitErrMemory);
        return nullptr;
    }
    std::unique_ptr<CKitSource> src(new CKitSource);
    src->m_mapped = block;
    src->m_data = static_cast<const std::uint8_t*>(block);
    src->m_size = size;
    auto* bytes = static_cast<std::uint8_t*>(block);
    head = std::min(head, size);
    tail = std::min(tail, size - head);
    bool ok = ReadFully(fd, bytes, head) == head;
    if (ok && tail > 0)
        ok = ::lseek(fd, static_cast<off_t>(size - tail), SEEK_SET) >= 0 &&
             ReadFully(fd, bytes + size - tail, tail) == tail;
    ::close(fd);
    if (!ok) {
        kit::SetLastError(kKitErrRead);
        return nullptr;
    }
    src->m_complete = head + tail == size;
    kit::SetLastError(kKitOk);
    return src;
}

std::unique_ptr<CKitSource> CKitSource::OpenMemory(const std::uint8_t* data, std::size_t size)
{
    if (!data && size) {
        kit::SetLastError(kKitErrArgument);
        return nullptr;
    }
    std::unique_ptr<CKitSource> src(new CKitSource);
    src->m_data = data;
    src->m_size = size;
    kit::SetLastError(kKitOk);
    return src;
}
