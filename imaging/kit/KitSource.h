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
    // first bytes carry no known format with kKitErrFormat, both before the file is read. The file
    // is read block by block: after each, the thread's decode progress hears of it and its cancel
    // check is asked (kKitErrCancelled).
    // Null on failure, with the kit's last error set.
    static std::unique_ptr<CKitSource> OpenFile(const std::filesystem::path& path, Content content = Content::Any);
    // Uses the caller's block as it is (no copy).
    static std::unique_ptr<CKitSource> OpenMemory(const std::uint8_t* data, std::size_t size);
    // For reading a header: the source spans the whole regular file, but only its first `head`
    // and last `tail` bytes are read; the rest reads as zeros and takes no memory (pages of an
    // anonymous mapping that are never written). A probe that finds its header there sees the
    // file's true size. Null on failure, with the kit's last error set.
    static std::unique_ptr<CKitSource> OpenFileEnds(const std::filesystem::path& path, std::size_t head,
                                                    std::size_t tail);
    // Whether every byte of the file was read (always for the other kinds).
    bool IsComplete() const { return m_complete; }

    ~CKitSource();
    CKitSource(const CKitSource&) = delete;
    CKitSource& operator=(const CKitSource&) = delete;

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    CKitSource() = default;
    std::unique_ptr<std::uint8_t[]> m_owned;
    void* m_mapped = nullptr; // OpenFileEnds: an anonymous mapping of m_size bytes
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_complete = true;
};
