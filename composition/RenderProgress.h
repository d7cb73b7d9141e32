#pragma once

#include <string>

// The progress dialog of the full-resolution render, as the engine sees it: a bar with a range and
// a position, three lines of text and a Cancel button. Each call that moves the bar or asks for
// Cancel lets the window process its waiting messages. The main frame implements it; tests record
// the calls.
class CRenderProgress {
public:
    virtual ~CRenderProgress() = default;

    virtual void SetRange(int low, int high) = 0;
    // Moves the bar and the percent text.
    virtual void SetPos(int position) = 0;
    // Whether Cancel was pressed since the last call; clears that flag.
    virtual bool CheckCancel() = 0;
    // The "Original File:", "Object:" and "Size:" lines.
    virtual void SetFileText(const std::string& text) = 0;
    virtual void SetObjectText(const std::string& text) = 0;
    virtual void SetSizeText(const std::string& text) = 0;
};
