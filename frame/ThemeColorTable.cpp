#include "frame/ThemeColorTable.h"

CThemeColorTable::CThemeColorTable()
{
    m_colours.fill(RGB(132, 137, 150));
    // Entries that neither theme writes. 45 and 46 draw the tool-bar expand glyph (hot, else
    // normal or checked) over its white shadow; 51 is the inner edge of a pop-up tool bar's frame;
    // 52 frames each pane's dialog and outlines the unselected pane tabs.
    m_colours[45] = RGB(0, 0, 0);
    m_colours[46] = RGB(19, 20, 23);
    m_colours[51] = RGB(102, 107, 121);
    m_colours[52] = RGB(74, 78, 91);
}

COLORREF CThemeColorTable::GetColor(int index) const
{
    return index >= 0 && index < kSize ? m_colours[std::size_t(index)] : RGB(0, 0, 0);
}

void CThemeColorTable::SetColor(int index, COLORREF colour)
{
    if (index >= 0 && index < kSize)
        m_colours[std::size_t(index)] = colour;
}

QColor CThemeColorTable::Color(int index) const { return ToQColor(GetColor(index)); }

void CThemeColorTable::SetThemeEntries(COLORREF entry38, COLORREF entry40)
{
    static constexpr struct {
        int index;
        COLORREF colour;
    } kShared[] = {
        {30, RGB(158, 190, 245)}, {31, RGB(85, 152, 233)}, {32, RGB(0, 0, 128)}, {33, RGB(124, 191, 255)},
        {36, RGB(124, 191, 255)}, {37, RGB(0, 0, 128)},    {39, RGB(19, 20, 23)},  {41, RGB(80, 85, 100)},
        {43, RGB(19, 20, 23)},    {44, RGB(255, 255, 255)}, {47, RGB(0, 0, 0)},    {50, RGB(0, 0, 128)},
    };
    for (const auto& e : kShared)
        SetColor(e.index, e.colour);
    SetColor(38, entry38);
    SetColor(40, entry40);
}

CThemeColorTable& CThemeColorTable::Shared()
{
    static CThemeColorTable table;
    return table;
}
