#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/Button.h"

#include <QImage>

#include <vector>

class CDC;

// The owner-drawn push button, check box and radio button of the program's dialogs: gradient
// faces, hover highlighting, an active look for toggle buttons, optional icons, the glyph
// captions ">" and "?", and its own check and radio logic. Clicks reach the parent as BN_CLICKED.
class CSkinButton : public CButton {
    Q_OBJECT
public:
    explicit CSkinButton(QWidget* parent = nullptr);

    // Fields dialogs set directly (then Invalidate).
    BOOL m_active = FALSE;          // on state of a toggle button
    BOOL m_focusLook = TRUE;        // a focused push button shows the accent face
    BOOL m_toggleLook = FALSE;      // the accent (or active) face even when idle
    BOOL m_highlight = FALSE;       // the highlighted face where the plain face would be
    COLORREF m_textColor = 0x000000;
    BOOL m_bottomRow = FALSE;       // sits in the dialog's dark bottom band
    std::string m_altCaption;       // shown while Shift is held and the mouse is inside

    bool IsCheckStyle() const { return m_checkStyle; }
    bool IsRadioStyle() const { return m_radioStyle; }
    bool IsDefaultButton() const { return m_default; }
    bool IsHovered() const { return m_hovered; }

    // Check and radio buttons only: sets the state (non-zero is checked); returns 0.
    int SetCheckState(int check, bool redraw);
    int GetCheck() const override { return m_checked; }
    // Any request other than unchecked (checked or indeterminate) checks.
    void SetCheck(int check) override { SetCheckState(check == BST_CHECKED || check == BST_INDETERMINATE, true); }

    // Icons: loads the bitmap resource ":/bitmaps/<id>.bmp" (or .png), cut into images of the
    // given width, the mask colour transparent. Returns false when there is no such bitmap.
    bool SetImageList(unsigned bitmapId, int imageWidth, COLORREF mask);
    void SetImageList(const QImage& strip, int imageWidth, COLORREF mask);
    void SetImageIndex(int index);

    // Presses the button as a click does.
    void Click();

protected:
    void OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void DrawItem(CDC& dc);
    // Draws the caption in the rectangle in the colours of the state.
    virtual void DrawButtonText(CDC& dc, const std::string& text, CRect rect, bool pressed, bool disabled);

private:
    bool m_checkStyle = false;
    bool m_radioStyle = false;
    int m_checked = 0;
    bool m_default = false;
    bool m_pressed = false, m_focused = false, m_disabled = false;
    bool m_hovered = false;
    bool m_mouseInside = false;
    bool m_glyph = false;
    bool m_mouseDown = false;   // left button went down on the button
    bool m_spaceDown = false;
    bool m_paintActive = false; // active for this paint (Shift caption)
    std::vector<QImage> m_images;
    int m_imageIndex = -1;

    bool m_watchingShift = false; // Shift presses and releases anywhere repaint the button

    void ClearHover();
    void OnClicked();
    // Sets whether the mouse is inside. While it is, a button with a Shift caption watches the
    // Shift key wherever the key goes, so the caption follows the key without a mouse move.
    void SetMouseInside(bool inside);
};
