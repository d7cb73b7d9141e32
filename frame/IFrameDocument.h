#pragma once

#include "platform/base/DocumentChange.h"

#include <string>
#include <vector>

// What the main frame asks of the active document: dropped files, the tutorial's samples, the
// question before the window closes and which view modes are on (their panes show). The document
// implements it; null while there is none.
class IFrameDocument {
public:
    virtual ~IFrameDocument() = default;
    virtual void SetBackdropFromFiles(const std::vector<std::string>& files) = 0;
    virtual void AddSourceFiles(const std::vector<std::string>& files) = 0;
    virtual void LoadSample(const std::string& keyword) = 0;
    // Asks to save changes; false keeps the window open.
    virtual bool SaveModified() = 0;
    virtual bool IsModeOn(ViewMode mode) const { (void)mode; return false; }
};
