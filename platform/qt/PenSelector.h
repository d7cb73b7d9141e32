#pragma once

#include "platform/base/DC.h"

// Selects a solid 1-pixel pen of a colour into a drawing surface for the length of a scope.
class CPenSelector {
public:
    CPenSelector(CDC& dc, COLORREF colour) : m_dc(dc), m_previous(dc.SelectPenColor(colour)) {}
    virtual ~CPenSelector() { m_dc.SelectPenColor(m_previous); }
    CPenSelector(const CPenSelector&) = delete;
    CPenSelector& operator=(const CPenSelector&) = delete;

private:
    CDC& m_dc;
    COLORREF m_previous;
};
