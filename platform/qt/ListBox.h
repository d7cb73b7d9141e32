#pragma once

#include "platform/qt/Wnd.h"

class QListWidget;

// A list box (class "ListBox"). Selection changes reach the parent as WM_COMMAND with
// LBN_SELCHANGE, double clicks with LBN_DBLCLK. Index -1 means no item (LB_ERR).
class CListBox : public CWnd {
    Q_OBJECT
public:
    explicit CListBox(QWidget* parent = nullptr);

    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::string GetText(int index) const;
    void SetItemData(int index, std::intptr_t data);
    std::intptr_t GetItemData(int index) const;

    QListWidget* List() const { return m_list; }

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* m_list = nullptr;
};
