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

CThemeColorTable& CThemeColorTable::Shared()
{
    static CThemeColorTable table;
    return table;
}
