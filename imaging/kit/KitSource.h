#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

// Where the kit reads a file from: the whole file held in memory, either read from disk or a block
// the caller owns (which must outlive the source). Every codec works on the bytes at once.
class CKitSource {
public:
    enum class Content {
        Any,     // any bytes
        Picture, // a picture format the kit detects (or a WBMP by its name): checked on the first bytes
                 // before the rest is read
    };
    // Reads the whole of a regular file (a FIFO, device or folder is refused with kKitErrOpen).
    // A file larger than the memory available is refused with kKitErrMemory, and a Picture whose
    // first bytes carry no known format with kKitErrFormat, both before the file is read.
    // Null on failure, with the kit's last error set.
    static std::unique_ptr<CKitSource> OpenFile(const std::filesystem::path& path, Content content = Content::Any);
    // Uses the caller's block as it is (no copy).
    static std::unique_ptr<CKitSource> OpenMemory(const std::uint8_t* data, std::size_t size);

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    CKitSource() = default;
    std::vector<std::uint8_t> m_owned;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};
