/*
 * Keeps a short list of paths in memory and mirrors it to numbered settings entries. Both
 * operations that change the list write it out at once, so settings and memory hold the same
 * order.
 */
#include "docview/RecentFileList.h"

#include "platform/qt/Profile.h"

#include <algorithm>

namespace {
const char* const kSection = "Recent File List";
std::string EntryName(int i) { return "File" + std::to_string(i + 1); }
} // namespace

void CRecentFileList::ReadList()
{
    m_entries.clear();
    for (int i = 0; i < m_nSize; ++i) {
        // Empty entries are skipped, so positions can shift: with File2 empty, the path of File3
        // becomes entry 1.
        const std::string path = GetProfileString(kSection, EntryName(i));
        if (!path.empty())
            m_entries.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    // Each slot up to the size is written, also those past the last path, so a path that dropped
    // out does not stay under its old number.
    for (int i = 0; i < m_nSize; ++i)
        WriteProfileString(kSection, EntryName(i), i < static_cast<int>(m_entries.size()) ? m_entries[i] : "");
}

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return;
    // Erasing before inserting keeps a path from being listed twice: adding c to [a, b, c] gives
    // [c, a, b].
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_nSize)
        m_entries.resize(static_cast<std::size_t>(m_nSize));
    WriteList();
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    m_entries.erase(m_entries.begin() + index);
    WriteList();
}
