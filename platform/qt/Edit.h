#pragma once

#include "platform/qt/Wnd.h"

class QLineEdit;
class QPlainTextEdit;

// An edit box (class "Edit"): one line, or several with ES_MULTILINE. Every change of its text
// reaches the parent as WM_COMMAND with EN_CHANGE.
class CEdit : public CWnd {
    Q_OBJECT
public:
    explicit CEdit(QWidget* parent = nullptr);

    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;
    void SetReadOnly(bool readOnly);
    void SetSel(int start, int end);

    // The Qt editor inside (one of the two is null).
    QLineEdit* LineEdit() const { return m_line; }
    QPlainTextEdit* TextEdit() const { return m_text; }

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;
    QWidget* Editor() const;

private:
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_text = nullptr;
    bool m_settingText = false;
};
