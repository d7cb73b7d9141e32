#include "imaging/kit/KitSource.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<CKitSource> CKitSource::OpenFile(const std::filesystem::path& path)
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
    std::unique_ptr<CKitSource> src(new CKitSource);
    int error = kKitOk;
    try {
        src->m_owned.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        error = kKitErrMemory;
    }
    std::size_t done = 0;
    while (error == kKitOk && done < src->m_owned.size()) {
        const ssize_t n = ::read(fd, src->m_owned.data() + done, src->m_owned.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            error = kKitErrRead; // an error, or the file shrank while being read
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
