/*
 * Nearest-colour lookup that trades memory for speed. A query picks its cell from the top five
 * bits of each channel, and the cell's list is built on the first query that lands there. The
 * query then measures the exact distance to the listed entries alone, so the lists must never
 * leave out a possible winner.
 */
#include "imaging/kit/ColorMatcher.h"

#include <algorithm>
#include <climits>

CColorMatcher::CColorMatcher(const KitPaletteEntry* palette, int count)
{
    // At most 256 entries, so that an index fits the bytes of the cell lists.
    count = std::clamp(count, 0, 256);
    m_entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        m_entries.push_back({palette[i].red, palette[i].green, palette[i].blue});
    m_cells.resize(32768);
    m_cellReady.assign(32768, false);
}

const std::vector<std::uint8_t>& CColorMatcher::Candidates(int cell)
{
    if (m_cellReady[cell])
        return m_cells[cell];
    const int lo[3] = {((cell >> 10) & 31) << 3, ((cell >> 5) & 31) << 3, (cell & 31) << 3};
    auto axis = [](int v, int l, bool far) {
        const int h = l + 7;
        // Distance along one channel to the cell's far or near edge: for l = 8, h = 15 and v = 20,
        // far gives 12 and near gives 5.
        if (far)
            return std::max(v - l, h - v) ;
        return v < l ? l - v : v > h ? v - h : 0;
    };
    // The nearest entry for any colour of the cell lies within the smallest "farthest distance".
    long best = LONG_MAX;
    for (const Entry& e : m_entries) {
        const long dr = axis(e.r, lo[0], true), dg = axis(e.g, lo[1], true), db = axis(e.b, lo[2], true);
        best = std::min(best, dr * dr + dg * dg + db * db);
    }
    std::vector<std::uint8_t>& list = m_cells[cell];
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const long dr = axis(e.r, lo[0], false), dg = axis(e.g, lo[1], false), db = axis(e.b, lo[2], false);
        // An entry whose nearest point is farther than `best` loses everywhere in the cell;
        // equality stays in to keep ties.
        if (dr * dr + dg * dg + db * db <= best)
            list.push_back(static_cast<std::uint8_t>(i));
    }
    m_cellReady[cell] = true;
    return list;
}

int CColorMatcher::FindClosest(int red, int green, int blue)
{
    if (m_entries.empty())
        return 0;
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    const int cell = ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
    int bestIndex = 0;
    long best = LONG_MAX;
    for (std::uint8_t i : Candidates(cell)) {
        const Entry& e = m_entries[i];
        const long dr = e.r - red, dg = e.g - green, db = e.b - blue;
        const long d = dr * dr + dg * dg + db * db;
        // Lists run in ascending index order, so the strict comparison keeps the lowest index on a
        // tie.
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    return bestIndex;
}
