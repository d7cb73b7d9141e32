#include "imaging/kit/KitSource.h"

#include "imaging/kit/DecodeProgress.h"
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

// Reads bytes [from, size) of the file into `to` (whose first `from` bytes are there already) in
// blocks of a sixty-fourth of the file, at least 64 KiB and at most 4 MiB: after each block the
// thread's decode progress counts it and the cancel check is asked, so that a large file moves
// the bar as it is read and Cancel ends the read within a block.
int ReadInBlocks(int fd, std::uint8_t* to, std::size_t from, std::size_t size)
{
    constexpr std::size_t kMinBlock = std::size_t{64} << 10, kMaxBlock = std::size_t{4} << 20;
    const std::size_t block = std::clamp(size / 64, kMinBlock, kMaxBlock);
    const auto blocks = static_cast<int>((size + block - 1) / block);
    for (std::size_t done = from; done < size;) {
        const std::size_t part = std::min(block - done % block, size - done);
        // A short read is an error, or the file shrank while being read.
        if (ReadFully(fd, to + done, part) != part)
            return kKitErrRead;
        done += part;
        if (CDecodeProgress* progress = kit::GetDecodeProgress())
            progress->SetBlocks(static_cast<int>((done + block - 1) / block), blocks);
        if (kit::CancelRequested())
            return kKitErrCancelled;
    }
    return kKitOk;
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
    const auto size = static_cast<std::size_t>(fileSize);
    if (error == kKitOk) {
        try {
            // Every byte is written by the read: no time goes on clearing the block first.
            src->m_owned = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        } catch (const std::bad_alloc&) {
            error = kKitErrMemory;
        }
    }
    if (error == kKitOk) {
        std::copy(head.begin(), head.end(), src->m_owned.get());
        error = ReadInBlocks(fd, src->m_owned.get(), head.size(), size);
    }
    ::close(fd);
    if (error != kKitOk) {
        kit::SetLastError(error);
        return nullptr;
    }
    src->m_data = src->m_owned.get();
    src->m_size = size;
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
