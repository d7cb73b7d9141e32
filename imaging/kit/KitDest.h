#pragma once

#include "platform/base/ReplaceFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

// Where the kit writes a file to.
//
// A file destination collects the bytes and, at Close, writes them as a project save does
// (replacefile::Write): a temporary file in the target's folder renamed over the target, a link
// kept and written through, the target's permission bits kept; a failed or abandoned write leaves
// an existing file untouched and no temporary file. A memory destination either appends to a growing vector or fills a fixed block;
// a write that does not fit the block fails and nothing is written past it.
class CKitDest {
public:
    static std::unique_ptr<CKitDest> OpenFile(const std::filesystem::path& path);
    static std::unique_ptr<CKitDest> OpenMemory(std::vector<std::uint8_t>& out);
    static std::unique_ptr<CKitDest> OpenMemory(std::uint8_t* block, std::size_t capacity);

    // Appends bytes. Returns a KitError (kKitErrWrite when a fixed block is full).
    int Write(const std::uint8_t* data, std::size_t size);
    int Write(const std::vector<std::uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
    // The same, taking the bytes over when they are the first of a file destination (a large
    // picture's file is then not copied once more).
    int Write(std::vector<std::uint8_t>&& bytes);
    // Bytes written so far.
    std::size_t Written() const { return m_written; }
    // Marks the write as failed: Close then leaves the target alone.
    void Abandon() { m_failed = true; }
    // Finishes the write (for a file: the temporary file and the rename). Returns a KitError.
    int Close();
    // How the last file destination opened on this thread wrote its file (Done until its Close
    // wrote or failed to): the reason a failed write gives the user.
    static replacefile::Result LastFileResult();
    // Forgets that result, so that a write refused before any file is opened gives no reason of
    // an earlier one.
    static void ForgetLastFileResult();

    ~CKitDest();

private:
    CKitDest() = default;
    enum class Kind { File, Vector, Block } m_kind = Kind::Vector;
    std::filesystem::path m_path;
    std::vector<std::uint8_t> m_buffer;     // file destinations collect here
    std::vector<std::uint8_t>* m_out = nullptr;
    std::uint8_t* m_block = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_written = 0;
    bool m_failed = false;
    bool m_closed = false;
};
