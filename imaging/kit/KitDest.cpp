#include "imaging/kit/KitDest.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<CKitDest> CKitDest::OpenFile(const std::filesystem::path& path)
{
    if (path.empty() || path.filename().empty()) {
        kit::SetLastError(kKitErrOpen);
        return nullptr;
    }
    std::unique_ptr<CKitDest> dest(new CKitDest);
    dest->m_kind = Kind::File;
    dest->m_path = path;
    kit::SetLastError(kKitOk);
    return dest;
}

std::unique_ptr<CKitDest> CKitDest::OpenMemory(std::vector<std::uint8_t>& out)
{
    std::unique_ptr<CKitDest> dest(new CKitDest);
    dest->m_kind = Kind::Vector;
    dest->m_out = &out;
    kit::SetLastError(kKitOk);
    return dest;
}

std::unique_ptr<CKitDest> CKitDest::OpenMemory(std::uint8_t* block, std::size_t capacity)
{
    if (!block && capacity) {
        kit::SetLastError(kKitErrArgument);
        return nullptr;
    }
    std::unique_ptr<CKitDest> dest(new CKitDest);
    dest->m_kind = Kind::Block;
    dest->m_block = block;
    dest->m_capacity = capacity;
    kit::SetLastError(kKitOk);
    return dest;
}

int CKitDest::Write(const std::uint8_t* data, std::size_t size)
{
    if (m_failed || m_closed)
        return kit::Fail(kKitErrWrite);
    if (size == 0)
        return kKitOk;
    try {
        switch (m_kind) {
        case Kind::File: m_buffer.insert(m_buffer.end(), data, data + size); break;
        case Kind::Vector: m_out->insert(m_out->end(), data, data + size); break;
        case Kind::Block:
            if (size > m_capacity - m_written) {
                m_failed = true;
                return kit::Fail(kKitErrWrite);
            }
            std::memcpy(m_block + m_written, data, size);
            break;
        }
    } catch (const std::bad_alloc&) {
        m_failed = true;
        return kit::Fail(kKitErrMemory);
    }
    m_written += size;
    return kKitOk;
}

int CKitDest::Close()
{
    if (m_closed)
        return kKitOk;
    m_closed = true;
    if (m_failed)
        return kit::Fail(kKitErrWrite);
    if (m_kind != Kind::File)
        return kKitOk;

    // A temporary in the same folder, so the rename stays on one file system.
    std::filesystem::path folder = m_path.parent_path();
    if (folder.empty())
        folder = ".";
    // A fresh name opened exclusively; the new file gets the usual permissions through the umask.
    std::string pattern;
    int fd = -1;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        pattern = (folder / ("." + m_path.filename().string() + "." + std::to_string(::getpid()) + "." +
                             std::to_string(counter++) + ".tmp"))
                      .string();
        fd = ::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return kit::Fail(kKitErrOpen);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < m_buffer.size()) {
        const ssize_t n = ::write(fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(pattern.c_str(), m_path.c_str()) != 0)
        ok = false;
    if (!ok) {
        std::remove(pattern.c_str());
        return kit::Fail(kKitErrWrite);
    }
    return kKitOk;
}

CKitDest::~CKitDest()
{
    // An unclosed file destination never touches the target.
}
