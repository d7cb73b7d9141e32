#pragma once

#include "platform/qt/Wnd.h"

class QLabel;

// A text label (class "Static"). It lets clicks through to the dialog unless made with SS_NOTIFY.
class CStatic : public CWnd {
    Q_OBJECT
public:
    explicit CStatic(QWidget* parent = nullptr);
    void SetWindowText(const std::string& text) override;
    QLabel* Label() const { return m_label; }

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label = nullptr;
};
