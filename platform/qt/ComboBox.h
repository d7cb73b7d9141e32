#pragma once

#include "platform/qt/Wnd.h"

class QComboBox;

// A combo box (class "ComboBox"): a drop-down list, editable with CBS_DROPDOWN; with CBS_SORT new
// strings go into their place in case-blind order. Selection changes reach the parent as
// WM_COMMAND with CBN_SELCHANGE. Index -1 means no item.
class CComboBox : public CWnd {
    Q_OBJECT
public:
    explicit CComboBox(QWidget* parent = nullptr);

    int AddString(const std::string& text);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::string GetLBText(int index) const;
    void SetItemData(int index, std::intptr_t data);
    std::intptr_t GetItemData(int index) const;
    // Selects the first item after `after` (-1: from the start) whose text begins with `prefix`,
    // case-blind; returns its index, or -1 with the selection unchanged.
    int SelectString(int after, const std::string& prefix);
    // Height of the items (index >= 0) or of the selection field (-1).
    virtual int SetItemHeight(int index, int height);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::string GetWindowText() const override;
    void SetWindowText(const std::string& text) override;

    QComboBox* Combo() const { return m_combo; }

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QComboBox* m_combo = nullptr;
};
