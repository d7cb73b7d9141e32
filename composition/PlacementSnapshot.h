#pragma once

#include "composition/ColorAdjustment.h"
#include "composition/UndoEntry.h"

class CCompObject;

// The placement and appearance of one object as the placement undo keeps it. A depth-order entry
// (list index 0 or above) uses only the object id and the list index. Not kept: clone ids,
// knock-out plane, stereo values, perspective enlargement, name and images.
class CPlacementSnapshot : public CUndoEntry {
public:
    CPlacementSnapshot() = default;

    // Copies the object's fields; listIndex -1 makes a placement entry.
    void CaptureFrom(const CCompObject& object, int listIndex);
    // Writes every kept field back into the object (the id and list index excepted).
    void ApplyTo(CCompObject& object) const;
    bool IsZOrderEntry() const { return m_nListIndex >= 0; }

    int m_nId = 0;
    double m_dOffsetX = 0.0;
    double m_dOffsetY = 0.0;
    double m_dSizeX = 1.0;
    double m_dSizeY = 1.0;
    int m_bFlipV = 0;
    int m_bFlipH = 0;
    double m_dAngle = 0.0;
    int m_bHide = 0;
    int m_nLock = 0;
    int m_nSmudgeFix = 0;
    int m_bFeatherFix = 1;
    int m_nBlendDepth = 0;
    int m_nOpacity = 0;
    int m_nAmbient = 0;
    int m_nSpare = 0;
    int m_nFocus = 0;
    int m_nBlurMode = 0;
    int m_nShadow = 0;
    int m_nShadowOffset = 0;
    int m_nListIndex = -1;
    double m_corners[8] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0};
    double m_dRot3D[3] = {0.0, 0.0, 0.0};
    CColorAdjustment m_adjust;
};
