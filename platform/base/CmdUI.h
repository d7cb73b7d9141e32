#pragma once

#include <string>

// What an update handler sees of one command's user-interface items: it enables, checks or
// renames them. The Qt side applies the calls to the command's actions.
class CCmdUI {
public:
    explicit CCmdUI(unsigned id) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    unsigned m_nID;
    bool m_bEnableChanged = false; // an update handler called Enable

    virtual void Enable(bool on = true) { m_bEnabled = on; m_bEnableChanged = true; }
    virtual void SetCheck(int check = 1) { m_nCheck = check; }
    virtual void SetText(const std::string& text) { m_text = text; m_bTextChanged = true; }

    bool IsEnabled() const { return m_bEnabled; }
    int GetCheck() const { return m_nCheck; }
    bool TextChanged() const { return m_bTextChanged; }
    const std::string& Text() const { return m_text; }

private:
    bool m_bEnabled = true;
    int m_nCheck = 0;
    bool m_bTextChanged = false;
    std::string m_text;
};
