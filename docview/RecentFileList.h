#pragma once

#include <string>
#include <vector>

// The recent-file list: the newest first, at most `size` paths, kept in settings section
// "Recent File List" as "File1", "File2"...
class CRecentFileList {
public:
    explicit CRecentFileList(int size) : m_nSize(size) {}

    void ReadList();
    void WriteList() const;
    // Moves the path to the front (adding it when new) and writes the list.
    void Add(const std::string& path);
    void Remove(int index);
    const std::vector<std::string>& Entries() const { return m_entries; }
    int GetSize() const { return m_nSize; }

private:
    int m_nSize;
    std::vector<std::string> m_entries;
};
