/*
 * Wraps one Qt widget, picked from the type bits of the style when the window is created, and
 * keeps it stretched over the whole window. m_check is the state that GetCheck reports, and
 * SetCheck carries it into the Qt widget. A click settles m_check first and sends BN_CLICKED last,
 * so a handler that asks GetCheck gets the settled state. Group boxes and owner-drawn buttons
 * leave m_native null, which is why the later methods test it.
 */
#include "platform/qt/Button.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

CButton::CButton(QWidget* parent) : CWnd(parent) {}

bool CButton::IsCheckType() const
{
    const DWORD t = ButtonType();
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}

bool CButton::IsRadioType() const
{
    const DWORD t = ButtonType();
    return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

void CButton::OnCreate()
{
    const QString text = QString::fromStdString(GetWindowText());
    const DWORD t = ButtonType();
    if (t == BS_GROUPBOX) {
        m_group = new QGroupBox(text, this);
        // The frame's rectangle overlaps other controls, so clicks inside it have to pass through
        // to them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_group->setGeometry(rect());
        return;
    }
    if (t == BS_OWNERDRAW)
        return; // the owner paints it
    if (IsCheckType()) {
        auto* box = new QCheckBox(text, this);
        box->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
        m_native = box;
    } else if (IsRadioType()) {
        auto* radio = new QRadioButton(text, this);
        // Each radio button sits alone in its own CButton, so Qt's exclusivity among children of
        // one parent cannot work here. UncheckGroupSiblings does it across the wrappers.
        radio->setAutoExclusive(false);
        m_native = radio;
    } else {
        auto* push = new QPushButton(text, this);
        push->setDefault(t == BS_DEFPUSHBUTTON);
        m_native = push;
    }
    m_native->setGeometry(rect());
    if (IsCheckType() || IsRadioType()) {
        // Manual (non-automatic) boxes keep their state until the program sets it.
        const bool automatic = t == BS_AUTOCHECKBOX || t == BS_AUTO3STATE || t == BS_AUTORADIOBUTTON;
        m_native->setCheckable(true);
        connect(m_native, &QAbstractButton::clicked, this, [this, automatic] {
            if (!automatic) {
                SetCheck(m_check); // undo Qt's toggle
            } else {
                m_check = m_native->isChecked() ? BST_CHECKED : BST_UNCHECKED;
                if (IsRadioType()) {
                    // Without auto-exclusivity Qt toggles a checked radio button off when it is
                    // clicked again, so it is put back on here.
                    SetCheck(BST_CHECKED);
                    UncheckGroupSiblings();
                }
            }
            SendCommandNotify(BN_CLICKED);
        });
    } else {
        connect(m_native, &QAbstractButton::clicked, this, [this] { SendCommandNotify(BN_CLICKED); });
    }
}

void CButton::resizeEvent(QResizeEvent* event)
{
    if (m_native)
        m_native->setGeometry(rect());
    if (m_group)
        m_group->setGeometry(rect());
    CWnd::resizeEvent(event);
}

int CButton::GetCheck() const { return m_check; }

// Setting the state from code does not emit Qt's clicked signal, so no BN_CLICKED goes out and the
// click handler can call this without re-entering itself.
void CButton::SetCheck(int check)
{
    m_check = check;
    if (auto* box = qobject_cast<QCheckBox*>(m_native))
        box->setCheckState(check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                      : check ? Qt::Checked : Qt::Unchecked);
    else if (m_native)
        m_native->setChecked(check != 0);
}

void CButton::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    if (m_native)
        m_native->setText(QString::fromStdString(text));
    if (m_group)
        m_group->setTitle(QString::fromStdString(text));
}

// With siblings A (WS_GROUP), B, C, D (WS_GROUP), a call on C walks back to A and then forward up
// to D, clearing A and B. Controls in between that are not radio buttons are passed over without
// ending the group.
void CButton::UncheckGroupSiblings()
{
    CWnd* parent = GetParentWnd();
    if (!parent)
        return;
    const std::vector<CWnd*> all = parent->GetChildWindows();
    const auto self = std::find(all.begin(), all.end(), this);
    if (self == all.end())
        return;
    // The group runs from the last WS_GROUP control at or before this one to the next WS_GROUP.
    auto first = self;
    while (first != all.begin() && !((*first)->GetStyle() & WS_GROUP))
        --first;
    for (auto it = first; it != all.end(); ++it) {
        // The starting control usually carries WS_GROUP itself, so it must not end the walk.
        if (it != first && ((*it)->GetStyle() & WS_GROUP))
            break;
        auto* b = qobject_cast<CButton*>(*it);
        if (b && b != this && b->IsRadioType() && b->GetCheck())
            b->SetCheck(BST_UNCHECKED);
    }
}
