#pragma once

#include "platform/qt/Wnd.h"

class QAbstractButton;
class QGroupBox;

// A push button, check box, radio button or group box (class "Button"), drawn by Qt. Clicks reach
// the parent as WM_COMMAND with BN_CLICKED; automatic check boxes and radio buttons keep their own
// state, radio buttons within their group (from a WS_GROUP control to the next).
class CButton : public CWnd {
    Q_OBJECT
public:
    explicit CButton(QWidget* parent = nullptr);

    DWORD ButtonType() const { return GetStyle() & BS_TYPEMASK; }
    bool IsCheckType() const;
    bool IsRadioType() const;

    virtual int GetCheck() const;
    virtual void SetCheck(int check);
    void SetWindowText(const std::string& text) override;

    // Unchecks the other radio buttons of this button's group.
    void UncheckGroupSiblings();

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* m_native = nullptr;
    QGroupBox* m_group = nullptr;
    int m_check = BST_UNCHECKED;
};
