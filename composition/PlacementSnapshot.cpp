#include "composition/PlacementSnapshot.h"

#include "composition/CompObject.h"

namespace {

// Every field the snapshot keeps, as (snapshot field, object field) pairs. Capturing and applying
// walk this one list, so a field cannot be taken into the undo and then left out on the way back.
template <class Snapshot, class Object, class Fn>
void ForEachKeptField(Snapshot& s, Object& o, Fn&& both)
{
    both(s.m_dOffsetX, o.m_dOffsetX);
    both(s.m_dOffsetY, o.m_dOffsetY);
    both(s.m_dSizeX, o.m_dSizeX);
    both(s.m_dSizeY, o.m_dSizeY);
    both(s.m_bFlipV, o.m_bFlipV);
    both(s.m_bFlipH, o.m_bFlipH);
    both(s.m_dAngle, o.m_dAngle);
    both(s.m_bHide, o.m_bHide);
    both(s.m_nLock, o.m_nLock);
    both(s.m_nSmudgeFix, o.m_nSmudgeFix);
    both(s.m_bFeatherFix, o.m_bFeatherFix);
    both(s.m_nBlendDepth, o.m_nBlendDepth);
    both(s.m_nOpacity, o.m_nOpacity);
    both(s.m_nAmbient, o.m_nAmbient);
    both(s.m_nSpare, o.m_nSpare);
    both(s.m_nFocus, o.m_nFocus);
    both(s.m_nBlurMode, o.m_nBlurMode);
    both(s.m_nShadow, o.m_nShadow);
    both(s.m_nShadowOffset, o.m_nShadowOffset);
    for (int i = 0; i < 4; ++i) {
        both(s.m_corners[2 * i], o.m_corners[i].x);
        both(s.m_corners[2 * i + 1], o.m_corners[i].y);
    }
    both(s.m_dRot3D[0], o.m_dRot3DX);
    both(s.m_dRot3D[1], o.m_dRot3DY);
    both(s.m_dRot3D[2], o.m_dRot3DZ);
    both(s.m_adjust, o.m_adjust);
}

} // namespace

void CPlacementSnapshot::CaptureFrom(const CCompObject& o, int listIndex)
{
    m_nId = o.m_nId;
    m_nListIndex = listIndex;
    ForEachKeptField(*this, o, [](auto& kept, const auto& field) { kept = field; });
}

void CPlacementSnapshot::ApplyTo(CCompObject& o) const
{
    ForEachKeptField(*this, o, [](const auto& kept, auto& field) { field = kept; });
}
