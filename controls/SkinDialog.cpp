/*
 * Gives a dialog its look by replacing the template's plain controls with the program's own and
 * painting frame, title and close box itself. Initialisation swaps the controls, exchanges data
 * with the new ones and then moves them to suit the painted frame. The replacements are remembered
 * in one list, through which most of the helpers that take a control id work. Whether the window
 * is a child is settled before that from its style, and decides on layout, painting and mouse
 * handling.
 */
#include "controls/SkinDialog.h"

#include <QtGlobal>

#include "controls/CaptionBar.h"
#include "controls/CaptionFrame.h"
#include "controls/ColorSelect.h"
#include "controls/FlatComboBox.h"
#include "controls/FontCombo.h"
#include "controls/GradientStatic.h"
#include "controls/LevelsBar.h"
#include "controls/LevelsSlider.h"
#include "controls/LightSphere.h"
#include "controls/ProgressBarCtrl.h"
#include "controls/SkinButton.h"
#include "controls/SkinListBox.h"
#include "controls/SkinSlider.h"
#include "controls/SkinTabCtrl.h"
#include "controls/ToneCurveCtrl.h"
#include "controls/SliderEdit.h"
#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"
#include "platform/qt/PenSelector.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QWindow>

CSkinDialog::CSkinDialog(unsigned templateId, QWidget* parent) : CDialog(templateId, parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

// Settles m_childMode, which the later steps rely on, and must therefore run before the controls
// are skinned.
void CSkinDialog::PreSubclassWindow()
{
    m_initialRect = GetWindowRect();
    if (GetStyle() & WS_CHILD) {
        m_childMode = TRUE;
        m_bottomRowPlacement = FALSE;
    }
    ModifyStyleEx(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE, 0);
    ModifyStyle(WS_CAPTION | DS_MODALFRAME, 0);
    if (!m_childMode) {
        // The window keeps the place and size of its former client area, without a caption.
        const QRect g = geometry();
        // Changing the flags makes Qt hide the window and may move it, so the geometry is read
        // before and set again after.
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        setGeometry(g);
    }
}

void CSkinDialog::SkinControls()
{
    for (CWnd* plain : GetChildWindows()) {
        const int id = plain->GetDlgCtrlID();
        // Exclusions count only if they are entered before OnInitDialog runs.
        if (IsExcludedFromSkinning(id))
            continue;
        // Window class names do not depend on case, so both sides are compared in lower case.
        const QString cls = QString::fromStdString(plain->GetClassName()).toLower();
        const DWORD style = plain->GetStyle();
        CWnd* skinned = nullptr;
        if (cls == "button") {
            const DWORD type = style & BS_TYPEMASK;
            if (type == BS_OWNERDRAW || type == BS_GROUPBOX || (style & BS_FLAT))
                continue;
            auto* b = new CSkinButton(this);
            const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
            const int clientBottom = height();
            // Uses the same 68 pixels as LayOutControls and the same unmoved positions, so the
            // buttons coloured for the band are ones that get moved into it. At a height of 400
            // that means a bottom edge below 332.
            if (!radio && !m_childMode && m_bottomRowPlacement && plain->GetRectInParent().bottom > clientBottom - 68)
                b->m_bottomRow = TRUE;
            skinned = b;
        } else if (cls == "edit") {
            // An edit field without the sunken edge stays plain.
            if (!(plain->GetExStyle() & WS_EX_CLIENTEDGE))
                continue;
            skinned = new CSliderEdit(this);
        } else if (cls == "msctls_trackbar32") {
            skinned = new CSkinSlider(this);
        } else if (cls == "listbox") {
            if (!m_skinListBoxes)
                continue;
            skinned = new CSkinListBox(this);
        } else if (!(skinned = MakeProgramControl(plain->GetClassName(), this))) {
            // Any other class, such as a static text, keeps its plain control.
            continue;
        }
        Substitute(plain, skinned);
    }
}

void CSkinDialog::Substitute(CWnd* plain, CWnd* skinned)
{
    // Made anew in the plain control's place with its class, text, styles and state: the
    // behaviour of subclassing the existing window.
    // Made hidden, it is shown once it stands in the plain control's place; its style then says
    // so too (WS_VISIBLE), as controls that paint only while their style says shown need.
    const bool enabled = plain->isEnabled();
    // isHidden() reports an explicit hide; isVisible() would be false for every child while the
    // dialog itself is not shown yet.
    const bool visible = !plain->isHidden();
    const int check = qobject_cast<CButton*>(plain) ? static_cast<CButton*>(plain)->GetCheck() : 0;
    skinned->Create(plain->GetClassName(), plain->GetWindowText(), plain->GetStyle() & ~WS_VISIBLE,
                    plain->GetRectInParent(), this, plain->GetDlgCtrlID(), plain->GetExStyle());
    // Has to follow Create: SetCheckState ignores the call until the button knows from its style
    // that it is a check box or radio button.
    if (auto* b = qobject_cast<CSkinButton*>(skinned))
        b->SetCheckState(check, false);
    skinned->setEnabled(enabled);
    // What is needed of the plain control has been copied by now; it is not used after this.
    ReplaceControl(plain, skinned);
    if (visible)
        skinned->ModifyStyle(0, WS_VISIBLE);
    skinned->setVisible(visible);
    // Held as a QPointer, which turns null if the control is deleted, so lookups must test it.
    m_skinned.emplace_back(skinned);
}

// Makes the object only, the window being created later by Substitute. A new control class needs
// an entry here, with its name in lower case, or the template's plain control stays. Returns null
// for an unknown name.
CWnd* CSkinDialog::MakeProgramControl(const std::string& className, QWidget* parent)
{
    const QString cls = QString::fromStdString(className).toLower();
    if (cls == "ccaptionbar")
        return new CCaptionBar(parent);
    if (cls == "cprogressbarctrl")
        return new CProgressBarCtrl(parent);
    if (cls == "cskintabctrl")
        return new CSkinTabCtrl(parent);
    if (cls == "clevelsslider")
        return new CLevelsSlider(parent);
    if (cls == "ccolorselect")
        return new CColorSelect(parent);
    if (cls == "cfontcombo")
        return new CFontCombo(parent);
    if (cls == "ctonecurvectrl")
        return new CToneCurveCtrl(parent);
    if (cls == "clevelsbar")
        return new CLevelsBar(parent);
    if (cls == "cflatcombobox")
        return new CFlatComboBox(parent);
    if (cls == "cgradientstatic")
        return new CGradientStatic(parent);
    if (cls == "ccaptionframe")
        return new CCaptionFrame(parent);
    if (cls == "clightsphere")
        return new CLightSphere(parent);
    return nullptr;
}

void CSkinDialog::LayOutControls()
{
    const int clientBottom = height();
    for (CWnd* c : GetChildWindows()) {
        CRect r = c->GetRectInParent();
        // Centres the control in the bottom band, which PaintFrame leaves 38 pixels high, hence
        // the 19. With a height of 400, a button 23 high goes to 400 - 11 - 19 = 370. The other
        // controls move down to make room for the title, so a second call would shift them again.
        if (m_bottomRowPlacement && r.bottom > clientBottom - 68) {
            const int h = r.Height();
            const int top = clientBottom - h / 2 - 19;
            r = CRect(r.left, top, r.right, top + h);
        } else {
            r.OffsetRect(0, kDragBand);
        }
        c->MoveWindow(r, true);
    }
}

BOOL CSkinDialog::OnInitDialog()
{
    // The controls are replaced before the data exchange, so that it works with the new ones and
    // not with those about to go.
    SkinControls();
    DoDataExchange();
    CDialog::OnInitDialog();
    if (!m_childMode && !m_keepLayout)
        LayOutControls();
    return TRUE;
}

void CSkinDialog::OnDestroy()
{
    // The skinned controls go with the dialog's other controls.
    m_skinned.clear();
}

// Finds replaced controls only and gives null for a plain one. The id is read from the control
// itself, so a changed id takes effect at once.
CWnd* CSkinDialog::FindSkinnedControl(int id) const
{
    for (const QPointer<CWnd>& c : m_skinned)
        if (c && c->GetDlgCtrlID() == id)
            return c.data();
    return nullptr;
}

// Reaches plain controls as well, unlike FindSkinnedControl.
CWnd* CSkinDialog::GetControl(int id) const
{
    if (CWnd* c = FindSkinnedControl(id))
        return c;
    CWnd* c = GetDlgItem(id);
    // A control the code names but the template lacks is a mistake in one of the two: say so.
    if (!c)
        qWarning("dialog template %u has no control %d", GetTemplateId(), id);
    return c;
}

bool CSkinDialog::IsExcludedFromSkinning(int id) const
{
    return std::find(m_excluded.begin(), m_excluded.end(), id) != m_excluded.end();
}

// Null for a missing id and for a control of another kind, so the slider helpers below quietly do
// nothing in both cases.
CSkinSlider* CSkinDialog::Slider(int id) const { return qobject_cast<CSkinSlider*>(FindSkinnedControl(id)); }

BOOL CSkinDialog::LinkSliderToEdit(int sliderId, int editId, double scale, int offset)
{
    CSkinSlider* slider = Slider(sliderId);
    auto* edit = qobject_cast<CSliderEdit*>(FindSkinnedControl(editId));
    // Both ends must exist before either is linked, so a failure leaves no link in one direction.
    if (!slider || !edit)
        return FALSE;
    slider->LinkEdit(edit, scale, offset);
    edit->LinkSlider(slider, scale, offset);
    return TRUE;
}

void CSkinDialog::SetSliderRange(int id, int minimum, int maximum, int position, int mode)
{
    if (CSkinSlider* s = Slider(id)) {
        // The range goes in first, so the position is set against the new range and not the old
        // one.
        s->SetRange(minimum, maximum, mode);
        s->SetPos(position);
        s->update();
    }
}

void CSkinDialog::SetSliderDragMode(int id, BOOL relative, BOOL unbounded, float speed)
{
    if (CSkinSlider* s = Slider(id)) {
        s->SetDragMode(relative, unbounded, speed);
        s->update();
    }
}

void CSkinDialog::SetSliderPos(int id, int position)
{
    if (CSkinSlider* s = Slider(id)) {
        s->SetPos(position);
        s->update();
    }
}

void CSkinDialog::AddSliderMark(int id, int value, BOOL highlighted)
{
    if (CSkinSlider* s = Slider(id))
        s->AddMark(value, highlighted);
}

int CSkinDialog::GetSliderPos(int id) const
{
    CSkinSlider* s = Slider(id);
    // -1 means that there is no such slider; with a range reaching below zero it can also be a
    // position.
    return s ? s->GetPos() : -1;
}

CPoint CSkinDialog::GetControlOrigin(int id) const
{
    CWnd* c = FindSkinnedControl(id);
    return c ? c->GetWindowRect().TopLeft() : CPoint(0, 0);
}

CSize CSkinDialog::GetControlSize(int id) const
{
    CWnd* c = FindSkinnedControl(id);
    return c ? c->GetWindowRect().Size() : CSize(100, 100);
}

int CSkinDialog::ForwardWheelToSlider(int id, UINT flags, short delta, CPoint screenPoint)
{
    CSkinSlider* s = Slider(id);
    return s ? s->HandleMouseWheel(flags, delta, screenPoint) : 0;
}

int CSkinDialog::ForwardWheelToEdit(int id, UINT flags, short delta, CPoint screenPoint)
{
    auto* e = qobject_cast<CSliderEdit*>(FindSkinnedControl(id));
    return e ? e->HandleMouseWheel(flags, delta, screenPoint) : 0;
}

void CSkinDialog::SetControlText(int id, const std::string& text)
{
    if (CWnd* c = GetControl(id))
        c->SetWindowText(text);
}

void CSkinDialog::SetControlId(int id, int newId)
{
    // From here on the helpers find the control under the new id only.
    if (CWnd* c = FindSkinnedControl(id))
        c->SetDlgCtrlID(newId);
}

void CSkinDialog::EnableControl(int id, bool enable)
{
    // Works on replaced controls only; for a plain one nothing happens, and no warning is given.
    if (CWnd* c = FindSkinnedControl(id)) {
        c->EnableWindow(enable);
        c->repaint();
    }
}

void CSkinDialog::ShowControl(int id, int showCommand)
{
    if (CWnd* c = GetControl(id))
        c->ShowWindow(showCommand);
}

int CSkinDialog::GetControlIdFromHandle(const CWnd* window) const
{
    if (!window)
        return 0;
    for (const QPointer<CWnd>& c : m_skinned)
        if (c == window)
            return c->GetDlgCtrlID();
    return window->GetDlgCtrlID();
}

void CSkinDialog::SetTitleHighlight(BOOL on)
{
    m_titleHighlighted = on;
    // Repaints at once, limited to the rows above the content panel, which starts at row 30.
    repaint(0, 0, width(), 29);
}

CRect CSkinDialog::CloseBoxRect() const
{
    if (m_childMode)
        return CRect();
    // Derived from the present width, so a press is tested correctly even before the next paint. A
    // width of 300 puts the box at 280 to 295.
    const int right = width() - 5;
    return CRect(right - 15, 4, right, kTitleHeight - 4);
}

// --- Painting

void CSkinDialog::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    const CRect client = GetClientRect();
    CBufferDC buffer(&dc, &client);
    PaintFrame(buffer);
}

void CSkinDialog::PaintFrame(CDC& dc)
{
    const CRect client = GetClientRect();
    // resizeEvent compares against the size last painted, which is kept here.
    m_lastWidth = client.Width();
    m_lastHeight = client.Height();
    dc.FillSolidRect(client, kWindow);
    CRect panel = client;
    if (!m_childMode) {
        panel.left += 8;
        panel.right -= 8;
        panel.top += 30;
        // With the bottom band, a client of 400 by 300 gets a panel from 8 to 392 across and from
        // 30 to 262 down.
        panel.bottom -= m_bottomRowPlacement ? 38 : 8;
    }
    if (m_childMode) {
        if (!m_noContentPanel)
            dc.FillSolidRect(panel, kContent);
        return;
    }
    if (!m_noContentPanel) {
        // The panel's corners stay out of the clip until ResetClip at the end, so the fill and the
        // frames leave them in the window colour.
        ExcludeCornerPixels(dc, panel);
        dc.FillSolidRect(panel, kContent);
        CRect r = panel;
        r.DeflateRect(2, 2);
        dc.FrameRect(r, 0x887E78);
        r.InflateRect(1, 1);
        dc.FrameRect(r, 0x69615C);
        dc.FrameRect(panel, 0x000000);
    }
    // The shade below the title is painted first, so that the title band lies over it where the
    // two overlap.
    const CRect strip(client.left, client.top + 20, client.right, client.top + 27);
    FillRectGradient(dc, strip, m_titleHighlighted ? 0x183682 : 0x493B35, kWindow, false);
    const CRect band(client.left, client.top, client.right, client.top + kTitleHeight);
    if (m_titleHighlighted)
        FillRectGradient(dc, band, 0x9799D8, 0x6661C2, false);
    dc.FrameRect(band, 0x000000);
    dc.FrameRect(client, 0x000000);

    dc.SetTextColor(0xFFFFFF);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(CFontDesc{"Tahoma", -11, FW_NORMAL});
    dc.DrawText(GetWindowText(), band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    m_closeBox = CloseBoxRect();
    const CPoint c = m_closeBox.CenterPoint();
    const COLORREF cross = m_closeHovered ? 0xFFFFFF : 0xE2DCD9;
    // Each diagonal is drawn twice, one pixel apart sideways, for a cross two pixels thick and
    // seven high.
    const int lines[4][4] = {{c.x - 4, c.y - 3, c.x + 3, c.y + 4},
                             {c.x - 3, c.y - 3, c.x + 4, c.y + 4},
                             {c.x - 4, c.y + 3, c.x + 3, c.y - 4},
                             {c.x - 3, c.y + 3, c.x + 4, c.y - 4}};
    for (const auto& l : lines) {
        CPenSelector pen(dc, cross);
        dc.MoveTo(l[0], l[1]);
        dc.LineTo(l[2], l[3]);
    }
    dc.ResetClip();
}

// --- Mouse, size and timer

void CSkinDialog::mousePressEvent(QMouseEvent* event)
{
    CDialog::mousePressEvent(event);
    if (m_childMode || event->button() != Qt::LeftButton)
        return;
    const QPoint q = event->position().toPoint();
    const CPoint p(q.x(), q.y());
    if (CloseBoxRect().PtInRect(p)) {
        // The qualified call goes straight to the base class, so an OnCancel overridden in a
        // derived dialog does not run for the close box.
        CDialog::OnCancel();
        if (m_modeless)
            DestroyWindow();
        return;
    }
    if (p.y < kDragBand) {
        // The top band moves the window: by the window system when it can, else by following
        // the mouse until the button comes up.
        QWindow* w = window()->windowHandle();
        if (!(w && w->startSystemMove())) {
            m_manualMove = true;
            // Keeps the grabbed point under the mouse: pressed at 510 with the window at 500, the
            // offset is 10, and a move to 530 puts the window at 520.
            m_moveOffset = event->globalPosition().toPoint() - window()->pos();
        }
    }
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_manualMove) {
        window()->move(event->globalPosition().toPoint() - m_moveOffset);
        return;
    }
    if (!m_childMode) {
        const QPoint q = event->position().toPoint();
        const CRect box = CloseBoxRect();
        const bool inside = box.PtInRect(CPoint(q.x(), q.y()));
        // Repaints the box only when the mouse crosses its edge, not at each move.
        if (inside != static_cast<bool>(m_closeHovered)) {
            m_closeHovered = inside;
            InvalidateRect(box);
        }
    }
    CDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_manualMove = false;
    CDialog::mouseReleaseEvent(event);
}

void CSkinDialog::resizeEvent(QResizeEvent* event)
{
    const int cx = event->size().width(), cy = event->size().height();
    if (cx > m_lastWidth || cy > m_lastHeight) {
        // The strips reach back over what the old edges held: the close box starts 20 pixels from
        // the right and the bottom band is 38 high, so 30 and 40 cover them.
        InvalidateRect(CRect(m_lastWidth - 30, 0, cx + 1, cy));
        InvalidateRect(CRect(0, m_lastHeight - 40, cx, cy + 1));
    } else if (m_bottomRowPlacement) {
        InvalidateRect(CRect(0, cy - 25, cx + 1, cy));
    }
    CDialog::resizeEvent(event);
    // A child dialog is repainted in full a tenth of a second after resizing; setting the same
    // timer again during a drag restarts the wait.
    if (m_childMode)
        SetTimer(kRepaintTimer, 100);
}

void CSkinDialog::OnTimer(UINT_PTR id)
{
    // Makes the timer fire once. Any id that arrives is stopped, so a derived dialog must handle
    // its own repeating timers before calling this.
    KillTimer(id);
    update();
}
