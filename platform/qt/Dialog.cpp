/*
 * Turns a template into a window with live controls and runs it modally or modeless. Build makes
 * the controls, calls the hooks, and only then sets tab order, key filters, visibility and focus;
 * DestroyWindow undoes it so that Build can run again. DoModal adds a nested event loop, which
 * EndDialog leaves. Keys pressed in a control pass the event filter to PreTranslateMessage, which
 * turns Enter and Escape into OnCommand calls. m_controls holds QPointers, so a control deleted
 * elsewhere reads as null.
 */
#include "platform/qt/Dialog.h"

#include "platform/qt/Button.h"
#include "platform/qt/ComboBox.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/Edit.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/ListBox.h"
#include "platform/qt/ProgressCtrl.h"
#include "platform/qt/QtDC.h"
#include "platform/qt/ScrollBar.h"
#include "platform/qt/SliderCtrl.h"
#include "platform/qt/SpinButtonCtrl.h"
#include "platform/qt/Static.h"
#include "platform/qt/TabCtrl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>

CDialog::CDialog(unsigned templateId, QWidget* parent) : CWnd(parent), m_templateId(templateId)
{
    hide();
}

CDialog::~CDialog()
{
    if (m_loop)
        m_loop->exit(IDCANCEL);
}

CWnd* CDialog::CreateControl(const CControlTemplate& t, CDialog* parent)
{
    // Class names are matched without regard to case, so "Button" and "BUTTON" make the same
    // control.
    const QString cls = QString::fromStdString(t.className).toLower();
    CWnd* w;
    if (cls == "button")
        w = new CButton(parent);
    else if (cls == "edit")
        w = new CEdit(parent);
    else if (cls == "static")
        w = new CStatic(parent);
    else if (cls == "listbox")
        w = new CListBox(parent);
    else if (cls == "combobox")
        w = new CComboBox(parent);
    else if (cls == "scrollbar")
        w = new CScrollBar(parent);
    else if (cls == "msctls_trackbar32")
        w = new CSliderCtrl(parent);
    else if (cls == "msctls_progress32")
        w = new CProgressCtrl(parent);
    else if (cls == "systabcontrol32")
        w = new CTabCtrl(parent);
    else if (cls == "msctls_updown32")
        w = new CSpinButtonCtrl(parent);
    else
        w = new CWnd(parent); // a custom class: a placeholder its owner replaces or paints
    w->Create(t.className, t.text, t.style | WS_CHILD, parent->MapDialogRect(t.rect), parent, t.id, t.exStyle);
    return w;
}

// Before Build has found a template there is no font to measure by, and the rectangle comes back
// unscaled. Build therefore sets m_template before it makes any control.
CRect CDialog::MapDialogRect(const CRect& du) const
{
    return m_template ? m_template->ToPixels(du) : du;
}

bool CDialog::Build(QWidget* parent, bool modal)
{
    if (m_created)
        return true;
    m_template = CDialogTemplate::Find(m_templateId);
    if (!m_template)
        return false;
    const CDialogTemplate& t = *m_template;
    SetStyles(t.style, t.exStyle);
    SetDlgCtrlID(0);
    // A modal dialog is a top-level window even when its template says WS_CHILD.
    const bool child = !modal && (t.style & WS_CHILD);
    if (child) {
        setParent(parent);
        setWindowFlags(Qt::Widget);
    } else {
        setParent(parent, Qt::Dialog);
        if (modal)
            setWindowModality(Qt::ApplicationModal);
    }
    // Set before the controls are made: Qt children take over their parent's font, and this is the
    // font the dialog units are measured in.
    setFont(ToQFont(t.Font()));
    SetWindowText(t.caption);
    const CRect px = t.ToPixels(t.rect);
    resize(px.Width(), px.Height());
    if (child) {
        move(px.left, px.top);
    } else {
        // Centred over the owner, or on the screen.
        QRect area = parent ? parent->window()->frameGeometry()
                            : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768));
        // On the fallback area of 1024 by 768 the centre is (511, 383), so a dialog of 400 by 300
        // goes to (311, 233).
        move(area.center() - QPoint(px.Width() / 2, px.Height() / 2));
    }
    m_controls.clear();
    for (const CControlTemplate& ct : t.controls)
        m_controls.emplace_back(CreateControl(ct, this));
    // Set before the hooks run, so a Create called from one of them returns at once instead of
    // building the controls twice.
    m_created = true;
    m_result = IDCANCEL;
    PreSubclassWindow();
    const BOOL focusDefault = OnInitDialog();
    // Comes after OnInitDialog, which may add or replace controls; the tab order and the key
    // filters then cover those too.
    RebuildTabOrder();
    for (CWnd* c : GetChildWindows())
        WatchKeys(c);
    // A modeless child without WS_VISIBLE stays hidden until its owner shows it.
    if (!(t.style & WS_CHILD) || modal || (t.style & WS_VISIBLE))
        show();
    // OnInitDialog returns FALSE when it has placed the focus itself. The search has to follow
    // show(), because controls of a hidden dialog do not count as visible.
    if (focusDefault) {
        for (CWnd* c : GetChildWindows()) {
            if ((c->GetStyle() & WS_TABSTOP) && c->isEnabled() && c->isVisible()) {
                c->setFocus(Qt::OtherFocusReason);
                // A text line that opens with the focus has its text selected, so typing
                // replaces the offered text instead of adding to it.
                if (auto* edit = qobject_cast<CEdit*>(c))
                    edit->SetSel(0, -1);
                break;
            }
        }
    }
    return true;
}

// Goes down the whole tree, because the key events go to the Qt widget inside a control, not to
// its wrapper.
void CDialog::WatchKeys(QWidget* w)
{
    w->installEventFilter(this);
    for (QObject* o : w->children())
        if (o->isWidgetType())
            WatchKeys(static_cast<QWidget*>(o));
}

INT_PTR CDialog::DoModal()
{
    if (!Build(parentWidget(), true))
        return -1;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    // The loop is a local variable, so the pointer is cleared before teardown; an EndDialog called
    // from OnDestroy then hides the window instead of using a finished loop.
    m_loop = nullptr;
    DestroyWindow();
    return m_result;
}

bool CDialog::Create(unsigned templateId, QWidget* parent)
{
    m_templateId = templateId;
    return Build(parent ? parent : parentWidget(), false);
}

void CDialog::DestroyWindow()
{
    if (!m_created)
        return;
    // Runs while the controls still exist, so an override can read their values.
    OnDestroy();
    for (const QPointer<CWnd>& c : m_controls)
        delete c.data();
    m_controls.clear();
    m_created = false;
    hide();
}

// A modeless dialog is only hidden: its controls and their contents remain until DestroyWindow.
void CDialog::EndDialog(int result)
{
    m_result = result;
    if (m_loop)
        m_loop->exit(result);
    else
        hide();
}

bool CDialog::OnCommand(int id, int notifyCode, CWnd*)
{
    if (notifyCode != BN_CLICKED)
        return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

// Enter is decided in this order: an editable multi-line box keeps it, a focused push button is
// pressed, then the first BS_DEFPUSHBUTTON in walk order, and otherwise IDOK. Escape goes through
// OnCommand too, so an override sees it just like a click on Cancel.
BOOL CDialog::PreTranslateMessage(UINT message, UINT key)
{
    if (message != WM_KEYDOWN)
        return FALSE;
    if (key == VK_ESCAPE) {
        OnCommand(IDCANCEL, BN_CLICKED, GetDlgItem(IDCANCEL));
        return TRUE;
    }
    if (key == VK_RETURN) {
        // A multi-line box takes its own line breaks; a read-only one leaves Enter to the dialog.
        if (auto* text = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()); text && !text->isReadOnly())
            return FALSE;
        // A push button with the focus is the default one while it has it (it shows highlighted).
        int id = IDOK;
        auto* focused = qobject_cast<CWnd*>(focusWidget());
        const UINT focusedType = focused ? focused->GetStyle() & BS_TYPEMASK : 0;
        if (focused && focused->parentWidget() == this && focused->GetClassName() == "Button" &&
            (focusedType == BS_PUSHBUTTON || focusedType == BS_DEFPUSHBUTTON)) {
            OnCommand(focused->GetDlgCtrlID(), BN_CLICKED, focused);
            return TRUE;
        }
        for (CWnd* c : GetChildWindows()) {
            // The low style bits mean something else in other classes: a static with SS_CENTER has
            // the same value there as a default button. The class name has to be checked as well.
            if (c->GetClassName() == "Button" && (c->GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                id = c->GetDlgCtrlID();
                break;
            }
        }
        // A disabled default button swallows Enter without a command. A missing one does not stop
        // it: a dialog without an OK button still gets IDOK, with a null sender.
        CWnd* button = GetDlgItem(id);
        if (button && !button->isEnabled())
            return TRUE;
        OnCommand(id, BN_CLICKED, button);
        return TRUE;
    }
    return FALSE;
}

bool CDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_created) {
        const UINT vk = VirtualKeyFromQt(static_cast<QKeyEvent*>(event)->key());
        // A filter runs inside the toolkit's event delivery: a failing key handler is reported here,
        // and the key it took goes no further.
        bool used = false;
        if (vk && (!CGuardedApplication::Reporting([&] { used = PreTranslateMessage(WM_KEYDOWN, vk); }) || used))
            return true;
    }
    return CWnd::eventFilter(watched, event);
}

// The filters sit on the controls, so a key delivered to the dialog itself is translated here.
void CDialog::keyPressEvent(QKeyEvent* event)
{
    const UINT vk = VirtualKeyFromQt(event->key());
    if (vk && PreTranslateMessage(WM_KEYDOWN, vk))
        return;
    CWnd::keyPressEvent(event);
}

void CDialog::closeEvent(QCloseEvent* event)
{
    // The window manager's close acts as Cancel.
    event->ignore();
    // The close event is ignored, so the window goes away only if OnCancel ends the dialog; an
    // override can keep it open.
    OnCommand(IDCANCEL, BN_CLICKED, nullptr);
}

// This order serves the tab order, the search for the default button and the radio groups in
// CButton. Template controls are Qt children as well, so the second loop skips those already
// listed.
std::vector<CWnd*> CDialog::GetChildWindows() const
{
    std::vector<CWnd*> out;
    for (const QPointer<CWnd>& c : m_controls)
        if (c)
            out.push_back(c.data());
    // Children added by code (not from the template) follow in creation order.
    for (QObject* o : children()) {
        CWnd* w = qobject_cast<CWnd*>(o);
        if (w && std::find(out.begin(), out.end(), w) == out.end())
            out.push_back(w);
    }
    return out;
}

// The slot must be changed before `old` is deleted; otherwise its QPointer would turn null and the
// replacement would move to the end of the walk. Both need the same parent, since stackUnder works
// among siblings.
void CDialog::ReplaceControl(CWnd* old, CWnd* replacement)
{
    for (QPointer<CWnd>& c : m_controls)
        if (c == old)
            c = replacement;
    replacement->stackUnder(old);
    replacement->setFont(old->font());
    delete old;
}

void CDialog::RebuildTabOrder()
{
    QWidget* previous = nullptr;
    for (CWnd* c : GetChildWindows()) {
        // A wrapper that takes no focus itself still counts when it passes focus on to an inner
        // widget, as CComboBox does.
        if (c->focusPolicy() == Qt::NoFocus && !c->focusProxy())
            continue;
        if (previous)
            QWidget::setTabOrder(previous, c);
        previous = c;
    }
}
