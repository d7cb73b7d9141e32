/*
 * Collects or places a codec's output bytes. An Open call picks the kind, and each Write then
 * appends to the file buffer or the caller's vector, or copies into the caller's block. A failure
 * sets m_failed, which refuses later writes and makes the first Close report an error. Only Close
 * touches the disk, and its outcome stays in a per-thread result.
 */
#include "imaging/kit/KitDest.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"

#include "imaging/kit/FileFormat.h"
#include "platform/base/ReplaceFile.h"

#include <cstring>
#include <utility>

namespace {

thread_local replacefile::Result t_lastFileResult;

} // namespace

std::unique_ptr<CKitDest> CKitDest::OpenFile(const std::filesystem::path& path)
{
    if (path.empty() || path.filename().empty()) {
        kit::SetLastError(kKitErrOpen);
        return nullptr;
    }
    // Cleared only once the path is accepted: a refused path leaves the previous result in place.
    t_lastFileResult = {};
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
    // A null block of capacity 0 is accepted; only empty writes then succeed.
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
    // Returns before `data` is used, since an empty vector may hand over a null pointer.
    if (size == 0)
        return kKitOk;
    try {
        switch (m_kind) {
        case Kind::File: m_buffer.insert(m_buffer.end(), data, data + size); break;
        case Kind::Vector: m_out->insert(m_out->end(), data, data + size); break;
        case Kind::Block:
            // m_written never exceeds m_capacity, so the subtraction cannot wrap: with capacity 10
            // and 8 written, 3 bytes fail against the 2 left.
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

int CKitDest::Write(std::vector<std::uint8_t>&& bytes)
{
    // Taking over replaces m_buffer, so it must still be empty; other cases go through the copying
    // overload and its checks.
    if (m_kind != Kind::File || m_failed || m_closed || !m_buffer.empty() || bytes.empty())
        return Write(bytes.data(), bytes.size());
    m_buffer = std::move(bytes);
    m_written += m_buffer.size();
    return kKitOk;
}

int CKitDest::Close()
{
    if (m_closed)
        return kKitOk;
    // Set before the outcome is known, so the file is written at most once.
    m_closed = true;
    if (m_failed)
        return kit::Fail(kKitErrWrite);
    if (m_kind != Kind::File)
        return kKitOk;

    // Written as projects are saved: beside the file, renamed over it once complete, through its
    // link, with its permission bits. Leftovers of killed writes of the same file that hold a
    // picture go first.
    const auto isPicture = [](const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize) {
        return kit::GuessFileFormatFromHead(head, headSize, fileSize) != kit::FileFormat::Unknown;
    };
    const replacefile::Result result = replacefile::Write(m_path, m_buffer.data(), m_buffer.size(), isPicture);
    t_lastFileResult = result;
    // Only a failure in the Write step gives kKitErrWrite; failures in other steps give
    // kKitErrOpen.
    if (!result)
        return kit::Fail(result.step == replacefile::Result::Write ? kKitErrWrite : kKitErrOpen);
    return kKitOk;
}

replacefile::Result CKitDest::LastFileResult() { return t_lastFileResult; }

void CKitDest::ForgetLastFileResult() { t_lastFileResult = {}; }

CKitDest::~CKitDest()
{
    // An unclosed file destination never touches the target.
}
