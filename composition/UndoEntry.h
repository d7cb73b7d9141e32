#pragma once

// One entry of an undo list: a placement snapshot, a mask, ... The list owns its entries and
// deletes them through this base.
class CUndoEntry {
public:
    virtual ~CUndoEntry() = default;
};
