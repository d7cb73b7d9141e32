#pragma once

#include "platform/qt/Wnd.h"

class QLabel;

// A text label (class "Static"). It lets clicks through to the dialog unless made with SS_NOTIFY.
// With SS_BITMAP its text names a bitmap resource (":/bitmaps/<name>.png" or ".bmp"), drawn
// stretched over the control.
class CStatic : public CWnd {
    Q_OBJECT
public:
    explicit CStatic(QWidget* parent = nullptr);
    void SetWindowText(const std::string& text) override;
    QLabel* Label() const { return m_label; }
    bool IsBitmap() const { return (GetStyle() & SS_TYPEMASK) == SS_BITMAP; }

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label = nullptr;
};
