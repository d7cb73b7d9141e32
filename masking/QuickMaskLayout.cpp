#include "masking/QuickMaskLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = CQuickMaskLayout::kMargin;
constexpr int kBlock = CQuickMaskLayout::kReduction;

// The crop's span [from, to) along one axis cut to the source's [0, size) widened by the margin,
// then widened to whole blocks from the crop's start and held to the crop.
void PartSpan(std::int64_t cropStart, std::int64_t cropLength, int size, std::int64_t& from, std::int64_t& to)
{
    const std::int64_t lo = std::max<std::int64_t>(0, -kMargin - cropStart);
    const std::int64_t hi = std::min<std::int64_t>(cropLength, std::int64_t(size) + kMargin - cropStart);
    if (lo >= hi) {
        from = to = 0;
        return;
    }
    from = lo / kBlock * kBlock;
    to = std::min(cropLength, (hi + kBlock - 1) / kBlock * kBlock);
}

} // namespace

CQuickMaskLayout::CQuickMaskLayout(int x1, int y1, int x2, int y2, int sourceWidth, int sourceHeight)
{
    const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    m_crop = {left - kMargin, top - kMargin, right - left + 2 * kMargin, bottom - top + 2 * kMargin};
    m_tooLong = m_crop.width > kLongestSide || m_crop.height > kLongestSide;
    if (m_tooLong)
        return;
    m_rectWidth = static_cast<int>(right - left);
    m_rectHeight = static_cast<int>(bottom - top);
    const int cw = static_cast<int>(m_crop.width), ch = static_cast<int>(m_crop.height);
    m_centreX = std::max((cw - 1) / 2, 1);
    m_centreY = std::max((ch - 1) / 2, 1);
    m_samplesX = cw / kBlock;
    m_samplesY = ch / kBlock;

    std::int64_t fromX, toX, fromY, toY;
    PartSpan(m_crop.left, m_crop.width, sourceWidth, fromX, toX);
    PartSpan(m_crop.top, m_crop.height, sourceHeight, fromY, toY);
    if (fromX >= toX || fromY >= toY)
        return;
    m_part = {m_crop.left + fromX, m_crop.top + fromY, toX - fromX, toY - fromY};
    m_partColumn = static_cast<int>(fromX / kBlock);
    m_partColumns = static_cast<int>((toX - fromX) / kBlock);
    m_partRow = static_cast<int>(fromY / kBlock);
    m_partRows = static_cast<int>((toY - fromY) / kBlock);
}

bool CQuickMaskLayout::InEllipse(int j, int i) const
{
    const double u = (j - m_centreX) / (m_rectWidth * 0.25), v = (i - m_centreY) / (m_rectHeight * 0.25);
    return u * u + v * v <= 1.0;
}

bool CQuickMaskLayout::IsBackground(int j, int i) const
{
    const int cw = static_cast<int>(m_crop.width), ch = static_cast<int>(m_crop.height);
    return j < kMargin || j > cw - kMargin || i < kMargin || i > ch - kMargin;
}

void CQuickMaskLayout::Mark(int x, int y, std::uint8_t* guide) const
{
    const int j = static_cast<int>(x - m_crop.left), i = static_cast<int>(y - m_crop.top);
    if (IsBackground(j, i))
        guide[1] = 255;
    if (InEllipse(j, i))
        guide[2] = 255;
}

void CQuickMaskLayout::EllipseSpan(int i, int& lo, int& hi) const
{
    lo = 1;
    hi = 0;
    if (!InEllipse(m_centreX, i))
        return;
    // The test grows with the distance from the centre column and is the same on both sides of it:
    // the span is the centre column give or take the furthest distance that passes, found from
    // the ellipse's own width on that row and then checked against the test itself.
    const double v = (i - m_centreY) / (m_rectHeight * 0.25);
    int d = static_cast<int>(m_rectWidth * 0.25 * std::sqrt(std::max(0.0, 1.0 - v * v)));
    while (InEllipse(m_centreX + d + 1, i))
        ++d;
    while (d > 0 && !InEllipse(m_centreX + d, i))
        --d;
    lo = m_centreX - d;
    hi = m_centreX + d;
}

void CQuickMaskLayout::CountBlocks(int r, int first, int last, std::uint64_t& background, std::uint64_t& object) const
{
    if (first >= last)
        return;
    const int cw = static_cast<int>(m_crop.width), ch = static_cast<int>(m_crop.height);
    const int end = m_samplesX * kBlock;
    // The block row's pixel rows: margin rows, and the ellipse's span on the others.
    int marginRows = 0, spans = 0;
    int lo[kBlock], hi[kBlock];
    for (int i = r * kBlock; i < (r + 1) * kBlock; ++i) {
        if (i < kMargin || i > ch - kMargin)
            ++marginRows;
        else
            EllipseSpan(i, lo[spans], hi[spans]), ++spans;
    }
    // The guides of a pixel column of the block row: how many of its pixels are background and
    // how many object (a pixel of both counts as background).
    auto column = [&](int j, int& bg, int& obj) {
        const bool marginColumn = j < kMargin || j > cw - kMargin;
        bg = marginRows;
        obj = 0;
        for (int s = 0; s < spans; ++s) {
            if (marginColumn)
                ++bg;
            else if (lo[s] <= j && j <= hi[s])
                ++obj;
        }
    };
    // A block is guided by the kind most of its guided pixels have, unguided on a tie.
    auto add = [&](int bg, int obj, std::uint64_t count) {
        if (bg > obj)
            background += count;
        else if (obj > bg)
            object += count;
    };
    // Columns where the guides of a column change; between two of them every column is the same.
    int cuts[4 + 2 * kBlock];
    int n = 0;
    for (int c : {0, kMargin, cw - kMargin + 1, end})
        cuts[n++] = c;
    for (int s = 0; s < spans; ++s)
        if (lo[s] <= hi[s]) {
            cuts[n++] = lo[s];
            cuts[n++] = hi[s] + 1;
        }
    for (int k = 0; k < n; ++k)
        cuts[k] = std::clamp(cuts[k], 0, end);
    std::sort(cuts, cuts + n);
    n = static_cast<int>(std::unique(cuts, cuts + n) - cuts);
    // Whole blocks between two cuts, by one column of theirs.
    for (int k = 0; k + 1 < n; ++k) {
        const int from = std::max((cuts[k] + kBlock - 1) / kBlock, first), to = std::min(cuts[k + 1] / kBlock, last);
        if (from < to) {
            int bg, obj;
            column(cuts[k], bg, obj);
            add(bg, obj, static_cast<std::uint64_t>(to - from));
        }
    }
    // Blocks a cut runs through, column by column, each once.
    int previous = -1;
    for (int k = 0; k < n; ++k) {
        const int c = cuts[k] / kBlock;
        if (cuts[k] % kBlock == 0 || cuts[k] >= end || c == previous || c < first || c >= last)
            continue;
        previous = c;
        int bg = 0, obj = 0;
        for (int j = c * kBlock; j < (c + 1) * kBlock; ++j) {
            int b, o;
            column(j, b, o);
            bg += b;
            obj += o;
        }
        add(bg, obj, 1);
    }
}

void CQuickMaskLayout::CollectSeeds(const std::uint8_t* sampleColours, const std::uint8_t* sampleGuides,
                                    CSuggestionSegmenter::Seeds& seeds) const
{
    seeds = {};
    // A run of black samples joins the run before it when nothing came between.
    bool runBefore[2] = {false, false};
    auto run = [&](int kind, std::uint64_t count) {
        if (count == 0)
            return;
        std::vector<float>& colours = kind ? seeds.object : seeds.background;
        std::vector<std::uint64_t>& weights = kind ? seeds.objectWeights : seeds.backgroundWeights;
        if (runBefore[kind]) {
            weights.back() += count;
            return;
        }
        colours.insert(colours.end(), {0.0f, 0.0f, 0.0f});
        weights.push_back(count);
        runBefore[kind] = true;
    };
    auto outside = [&](int r, int first, int last) {
        std::uint64_t background = 0, object = 0;
        CountBlocks(r, first, last, background, object);
        run(0, background);
        run(1, object);
    };
    for (int r = 0; r < m_samplesY; ++r) {
        if (r < m_partRow || r >= m_partRow + m_partRows) {
            outside(r, 0, m_samplesX);
            continue;
        }
        outside(r, 0, m_partColumn);
        const std::size_t row = static_cast<std::size_t>(r - m_partRow) * m_partColumns;
        for (int c = 0; c < m_partColumns; ++c) {
            const std::uint8_t* g = sampleGuides + 3 * (row + c);
            const std::uint8_t* colour = sampleColours + 3 * (row + c);
            // The background guide wins where both are set.
            const int kind = g[1] > 128 ? 0 : g[2] > 128 ? 1 : -1;
            if (kind < 0)
                continue;
            (kind ? seeds.object : seeds.background).insert((kind ? seeds.object : seeds.background).end(),
                                                          {float(colour[0]), float(colour[1]), float(colour[2])});
            (kind ? seeds.objectWeights : seeds.backgroundWeights).push_back(1);
            runBefore[kind] = false;
        }
        outside(r, m_partColumn + m_partColumns, m_samplesX);
    }
}

CSuggestionSegmenter::Surround CQuickMaskLayout::Surround() const
{
    CSuggestionSegmenter::Surround s;
    if (m_part.Empty())
        return s;
    s.left = m_part.left > m_crop.left;
    s.top = m_part.top > m_crop.top;
    s.right = m_part.left + m_part.width < m_crop.left + m_crop.width;
    s.bottom = m_part.top + m_part.height < m_crop.top + m_crop.height;
    // Past the part the crop is black: its pixels join the object in the ellipse (outside the
    // margin), the background elsewhere.
    s.objectAt = [this](int x, int y) {
        const int j = static_cast<int>(m_part.left + x - m_crop.left), i = static_cast<int>(m_part.top + y - m_crop.top);
        return !IsBackground(j, i) && InEllipse(j, i);
    };
    return s;
}
