#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/ComboBox.h"

// A combo box with a flat frame that lights up under the pointer and with the focus, its edit and
// list parts in a colour of their own, and completion of typed text from the list's entries.
class CFlatComboBox : public CComboBox {
    Q_OBJECT
public:
    explicit CFlatComboBox(QWidget* parent = nullptr);

    COLORREF m_background = 0xDACFCB; // edit and list parts
    BOOL m_autoComplete = TRUE;
    BOOL m_flat = TRUE;
    BOOL m_skipNextCompletion = FALSE;

    int LastDrawnState() const { return m_lastState; }
    bool IsHover() const { return m_hover != FALSE; }

    static constexpr UINT_PTR kHoverTimer = 1000;
    static constexpr COLORREF kFrameIdle = 0xA0A0A0;
    static constexpr COLORREF kFrameLit = 0x645550;

    // One step of the hover tracking (timer 1000).
    void OnTimer(UINT_PTR id) override;

protected:
    void OnCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether the pointer lies over the control.
    virtual bool PointerOver() const;

private:
    int m_lastState = 1; // 1 idle, 2 lit
    BOOL m_hover = FALSE;
    BOOL m_hasFocus = FALSE;

    void ApplyColours();
    void DrawFrame(QWidget* on);
    void Complete(const QString& typed);
};
