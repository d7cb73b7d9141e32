#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/Static.h"

#include <string>

class CDC;

// The coloured section header of the panes and dialogs: a filled bar with a bold centred title.
// It can be a plain header, an on/off switch whose title gets " (Disabled)" when off, or a
// one-shot button whose click the owner picks up later; standing on its side it shows a title
// reading upwards. Owners set and read the fields directly; the bar sends no notification.
class CCaptionBar : public CStatic {
    Q_OBJECT
public:
    explicit CCaptionBar(QWidget* parent = nullptr);

    BOOL m_enabled = TRUE;        // drawn in colour and reacts to clicks; FALSE gives the grey look
    int m_toggle = -1;            // -1 not a switch, 0 off, 1 on
    int m_oneShot = -1;           // -1 none, 0 armed, 1 fired
    BOOL m_clicked = FALSE;       // set by the click that fired the one-shot
    COLORREF m_color = 0xE99856;  // bar colour of a plain enabled bar
    int m_vertical = 0;           // 1: vertical bar with the vertical title
    std::string m_verticalTitle;  // title shown in vertical mode

    static constexpr COLORREF kDisabledBar = 0x8C7F7A;
    static constexpr COLORREF kDisabledText = 0x725F59;
    static constexpr COLORREF kVerticalText = 0x5B4C47;

protected:
    void OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void PaintHorizontal(CDC& dc);
};
