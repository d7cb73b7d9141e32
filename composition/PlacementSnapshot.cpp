#include "composition/PlacementSnapshot.h"

#include "composition/CompObject.h"

void CPlacementSnapshot::CaptureFrom(const CCompObject& o, int listIndex)
{
    m_nId = o.m_nId;
    m_dOffsetX = o.m_dOffsetX;
    m_dOffsetY = o.m_dOffsetY;
    m_dSizeX = o.m_dSizeX;
    m_dSizeY = o.m_dSizeY;
    m_bFlipV = o.m_bFlipV;
    m_bFlipH = o.m_bFlipH;
    m_dAngle = o.m_dAngle;
    m_bHide = o.m_bHide;
    m_nLock = o.m_nLock;
    m_nSmudgeFix = o.m_nSmudgeFix;
    m_bFeatherFix = o.m_bFeatherFix;
    m_nBlendDepth = o.m_nBlendDepth;
    m_nOpacity = o.m_nOpacity;
    m_nAmbient = o.m_nAmbient;
    m_nSpare = o.m_nSpare;
    m_nFocus = o.m_nFocus;
    m_nBlurMode = o.m_nBlurMode;
    m_nShadow = o.m_nShadow;
    m_nShadowOffset = o.m_nShadowOffset;
    m_nListIndex = listIndex;
    for (int i = 0; i < 4; ++i) {
        m_corners[2 * i] = o.m_corners[i].x;
        m_corners[2 * i + 1] = o.m_corners[i].y;
    }
    m_dRot3D[0] = o.m_dRot3DX;
    m_dRot3D[1] = o.m_dRot3DY;
    m_dRot3D[2] = o.m_dRot3DZ;
    m_adjust = o.m_adjust;
}

void CPlacementSnapshot::ApplyTo(CCompObject& o) const
{
    o.m_dOffsetX = m_dOffsetX;
    o.m_dOffsetY = m_dOffsetY;
    o.m_dSizeX = m_dSizeX;
    o.m_dSizeY = m_dSizeY;
    o.m_bFlipV = m_bFlipV;
    o.m_bFlipH = m_bFlipH;
    o.m_dAngle = m_dAngle;
    o.m_bHide = m_bHide;
    o.m_nLock = m_nLock;
    o.m_nSmudgeFix = m_nSmudgeFix;
    o.m_bFeatherFix = m_bFeatherFix;
    o.m_nBlendDepth = m_nBlendDepth;
    o.m_nOpacity = m_nOpacity;
    o.m_nAmbient = m_nAmbient;
    o.m_nSpare = m_nSpare;
    o.m_nFocus = m_nFocus;
    o.m_nBlurMode = m_nBlurMode;
    o.m_nShadow = m_nShadow;
    o.m_nShadowOffset = m_nShadowOffset;
    for (int i = 0; i < 4; ++i) {
        o.m_corners[i].x = m_corners[2 * i];
        o.m_corners[i].y = m_corners[2 * i + 1];
    }
    o.m_dRot3DX = m_dRot3D[0];
    o.m_dRot3DY = m_dRot3D[1];
    o.m_dRot3DZ = m_dRot3D[2];
    o.m_adjust = m_adjust;
}
