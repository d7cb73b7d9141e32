#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/Dialog.h"

#include <QPointer>

#include <vector>

class CDC;
class CSkinSlider;
class CSliderEdit;

// The base of the program's dialogs. A top-level dialog loses the system caption and paints its
// own frame: a dark window with a 20-pixel title band and close box, and a lighter content panel.
// At initialisation the plain buttons, framed edit boxes and track bars of the template are
// replaced by skinned ones and moved to make room for the title band and the bottom button row.
// A dialog made with WS_CHILD (a pane) runs in child mode: skinned controls on a flat background.
class CSkinDialog : public CDialog {
    Q_OBJECT
public:
    explicit CSkinDialog(unsigned templateId, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;

    CWnd* FindSkinnedControl(int id) const;
    CWnd* GetControl(int id) const;
    void ExcludeFromSkinning(int id) { m_excluded.push_back(id); }
    bool IsExcludedFromSkinning(int id) const;
    BOOL LinkSliderToEdit(int sliderId, int editId, double scale, int offset);
    void SetSliderRange(int id, int minimum, int maximum, int position, int mode);
    void SetSliderDragMode(int id, BOOL relative, BOOL unbounded, float speed);
    void SetSliderPos(int id, int position);
    void AddSliderMark(int id, int value, BOOL highlighted);
    int GetSliderPos(int id) const;
    CPoint GetControlOrigin(int id) const;
    CSize GetControlSize(int id) const;
    int ForwardWheelToSlider(int id, UINT flags, short delta, CPoint screenPoint);
    int ForwardWheelToEdit(int id, UINT flags, short delta, CPoint screenPoint);
    // Set the text of, or show or hide, the control `id` (skinned or plain).
    void SetControlText(int id, const std::string& text);
    void SetControlId(int id, int newId);
    void EnableControl(int id, bool enable);
    void ShowControl(int id, int showCommand);
    int GetControlIdFromHandle(const CWnd* window) const;
    void SetTitleHighlight(BOOL on);

    bool IsChildMode() const { return m_childMode; }

    // The program's own control for a window class a template names ("CCaptionBar",
    // "CProgressBarCtrl", "CSkinTabCtrl", ...; case does not matter), or null for other classes.
    static CWnd* MakeProgramControl(const std::string& className, QWidget* parent);
    CRect CloseBoxRect() const;

    // Settings a dialog may change before initialisation.
    BOOL m_bottomRowPlacement = TRUE;
    BOOL m_skinListBoxes = FALSE;
    BOOL m_keepLayout = FALSE;
    BOOL m_noContentPanel = FALSE;
    BOOL m_modeless = FALSE; // the close box also destroys the window

    static constexpr COLORREF kWindow = 0x645550;
    static constexpr COLORREF kContent = 0x968984;
    static constexpr int kTitleHeight = 20;
    static constexpr int kDragBand = 30;
    static constexpr UINT_PTR kRepaintTimer = 100;

protected:
    // Binds the dialog's own controls to template controls (BindControl); runs during
    // initialisation, after the skinning pass and before the layout.
    virtual void DoDataExchange() {}
    // Puts a control of class T in place of the template control `id` (with its class name, text,
    // styles, rectangle and state) and returns it; a control that already is a T is returned as it
    // stands. Null when the dialog has no control `id`. The dialog owns the control.
    template <class T>
    T* BindControl(int id)
    {
        CWnd* present = GetDlgItem(id);
        if (!present)
            return nullptr;
        if (T* same = qobject_cast<T*>(present))
            return same;
        T* control = new T(this);
        Substitute(present, control);
        return control;
    }

    void PreSubclassWindow() override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void PaintFrame(CDC& dc);

private:
    BOOL m_titleHighlighted = FALSE;
    std::vector<int> m_excluded;
    CRect m_initialRect;
    CRect m_closeBox;
    BOOL m_closeHovered = FALSE;
    BOOL m_childMode = FALSE;
    int m_lastWidth = 0, m_lastHeight = 0;
    std::vector<QPointer<CWnd>> m_skinned;
    bool m_manualMove = false;
    QPoint m_moveOffset;

    CSkinSlider* Slider(int id) const;
    // Makes `replacement` anew in the place of `plain` with its class, text, styles and state,
    // deletes `plain` and counts the replacement among the skinned controls.
    void Substitute(CWnd* plain, CWnd* replacement);
    void SkinControls();
    void LayOutControls();
};
