#pragma once

#include "platform/base/ColorRef.h"

#include <QColor>

#include <array>

// The colours that the command bars, the docking panes and the pane frames look up by number.
// The two themes write their entries when they refresh; the rest keep the values set here.
class CThemeColorTable {
public:
    static constexpr int kSize = 64;

    CThemeColorTable();

    COLORREF GetColor(int index) const;
    void SetColor(int index, COLORREF colour);
    QColor Color(int index) const;
    // The fourteen entries a theme writes when it refreshes: twelve both themes share, and the
    // theme's own 38 and 40.
    void SetThemeEntries(COLORREF entry38, COLORREF entry40);

    // The table every window of the program draws with.
    static CThemeColorTable& Shared();

private:
    std::array<COLORREF, kSize> m_colours{};
};

// A COLORREF as a QColor.
inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
