#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstdint>
#include <memory>
#include <vector>

// Finds the palette entry nearest a colour (smallest sum of squared channel differences, the
// lowest index on a tie). The colour space is split into 32 x 32 x 32 cells; the first query in a
// cell lists the entries that can be nearest to any colour in it, so later queries compare only
// those. Exact, and fast for whole images.
class CColorMatcher {
public:
    CColorMatcher(const KitPaletteEntry* palette, int count);

    int FindClosest(int red, int green, int blue);

private:
    struct Entry {
        int r, g, b;
    };
    const std::vector<std::uint8_t>& Candidates(int cell);

    std::vector<Entry> m_entries;
    std::vector<std::vector<std::uint8_t>> m_cells; // 32768 lists, filled on first use
    std::vector<bool> m_cellReady;
};
