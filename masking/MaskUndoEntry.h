#pragma once

#include "composition/UndoEntry.h"
#include "imaging/GrayBuffer.h"

// One step of the mask undo: a copy of a source's alpha, bottom row first.
class CMaskUndoEntry : public CUndoEntry {
public:
    CGrayBuffer m_mask;
};
