#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/ListBox.h"

// A list box with a flat 1-pixel border on the light edit background.
class CSkinListBox : public CListBox {
    Q_OBJECT
public:
    explicit CSkinListBox(QWidget* parent = nullptr) : CListBox(parent) {}
    static constexpr COLORREF kBackground = 0xDACFCB;

protected:
    void OnCreate() override;
};
