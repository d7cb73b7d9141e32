/*
 * Shows a message as a modal box with a heading, a body and one to three buttons. On opening, the
 * text is split and put into the labels, the buttons get the captions and ids of the box type, the
 * layout grows to fit, and the default button takes the focus. A click or a marked letter ends in
 * OnCommand, which closes the box with the button's id as its result. InstallAsMessageBox makes
 * this the handler behind AfxMessageBox.
 */
#include "dialogs/MessageDialog.h"

#include "platform/base/CommandIds.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Static.h"
#include "platform/qt/StringTable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kIdHelp = 9;
constexpr unsigned kStrOk = 9001, kStrCancel = 9002, kStrAbort = 9003, kStrRetry = 9004, kStrIgnore = 9005,
                   kStrYes = 9007, kStrNo = 9009;

// A break opportunity after each path separator, so a long file name wraps instead of running
// out of the box.
QString Breakable(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace(u'/', QStringLiteral("/\u200B"));
    s.replace(u'\\', QStringLiteral("\\\u200B"));
    return s;
}

// The character a caption marks with a single '&' ("&No": 'n'), lower-cased; 0 when none.
QChar MarkedChar(const QString& caption)
{
    // Stopping one short of the end keeps caption[i + 1] valid and lets a trailing '&' mark
    // nothing. In "A&&B&C" the pair is skipped and the result is 'c'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toLower();
        ++i; // "&&" is a plain '&'
    }
    return QChar();
}

// Null for a missing control as well as for one that is not a CStatic, since qobject_cast passes
// null through; FitText tests only this result.
QLabel* LabelOf(CWnd* w)
{
    auto* s = qobject_cast<CStatic*>(w);
    return s ? s->Label() : nullptr;
}

} // namespace

CMessageDialog::CMessageDialog(QWidget* parent, const std::string& text, const std::string& caption, UINT type,
                               UINT helpId)
    : CSkinDialog(IDD, parent), m_text(text), m_caption(caption), m_type(type), m_helpId(helpId)
{
    if (m_caption.empty() && parent)
        m_caption = LoadResString(AFX_IDS_APP_TITLE);
}

void CMessageDialog::SplitText(const std::string& text, const std::string& caption, std::string& heading,
                               std::string& body)
{
    // Only the first break splits: "Save failed\nDisk full\nRetry" has the body "Disk
    // full\nRetry". With a break at position 0 the whole text, that break included, becomes the
    // body.
    const std::size_t nl = text.find('\n');
    if (nl != std::string::npos && nl >= 1) {
        heading = text.substr(0, nl);
        body = text.substr(nl + 1);
    } else {
        heading = caption;
        body = text;
    }
}

BOOL CMessageDialog::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    SetWindowText(m_caption);
    std::string heading, body;
    SplitText(m_text, m_caption, heading, body);
    if (CWnd* w = GetDlgItem(kHeading))
        w->SetWindowText(heading);
    if (CWnd* w = GetDlgItem(kBody))
        w->SetWindowText(body);
    // The break points must be in the labels before FitText, which measures their wrapped height.
    for (int id : {kHeading, kBody})
        if (QLabel* l = LabelOf(GetDlgItem(id)))
            l->setText(Breakable(GetDlgItem(id)->GetWindowText()));
    // The application's icon, whatever the type.
    for (CWnd* c : GetChildWindows()) {
        if (c->GetClassName() == "Icon") {
            auto* icon = new QLabel(c);
            icon->setPixmap(QIcon(QStringLiteral(":/icons/128.png")).pixmap(c->size()));
            icon->resize(c->size());
        }
    }
    m_sound = int(m_type & MB_ICONMASK);
    QApplication::beep();
    ArrangeButtons();
    FitText();
    // The highlighted button is the default one (the right button), so Enter and the look agree.
    for (CWnd* c : GetChildWindows()) {
        if (c->GetClassName() == "Button" && (c->GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            c->setFocus(Qt::OtherFocusReason);
            return FALSE;
        }
    }
    return TRUE;
}

void CMessageDialog::ArrangeButtons()
{
    struct Button {
        int strId;
        int newId;
    };
    auto set = [this](int id, const Button& b) {
        // Both calls find the button by its current id, so the caption has to be set before the id
        // changes.
        SetControlText(id, LoadResString(b.strId));
        SetControlId(id, b.newId);
    };
    const UINT kind = m_type & MB_TYPEMASK;
    const bool middleShown = kind >= 1 && kind <= 5;
    const bool leftShown = kind == MB_ABORTRETRYIGNORE || kind == MB_YESNOCANCEL;
    // Visibility is set while the buttons have their original ids; after the switch IDCANCEL may
    // belong to the left button or to none.
    ShowControl(kLeftButton, leftShown ? SW_SHOW : SW_HIDE);
    ShowControl(IDCANCEL, middleShown ? SW_SHOW : SW_HIDE);
    switch (kind) {
    case MB_OKCANCEL:
        set(IDCANCEL, {int(kStrCancel), IDCANCEL});
        set(IDOK, {int(kStrOk), IDOK});
        break;
    case MB_ABORTRETRYIGNORE:
        // The middle button gives up id 2 before any other button takes an id.
        set(IDCANCEL, {int(kStrAbort), IDABORT});
        set(kLeftButton, {int(kStrRetry), IDRETRY});
        set(IDOK, {int(kStrIgnore), IDIGNORE});
        break;
    // The middle button becomes IDNO first; were the left one given IDCANCEL before that, two
    // buttons would share the id and the next lookup by it would be ambiguous.
    case MB_YESNOCANCEL:
        set(IDCANCEL, {int(kStrNo), IDNO});
        set(kLeftButton, {int(kStrCancel), IDCANCEL});
        set(IDOK, {int(kStrYes), IDYES});
        break;
    case MB_YESNO:
        set(IDCANCEL, {int(kStrNo), IDNO});
        set(IDOK, {int(kStrYes), IDYES});
        break;
    case MB_RETRYCANCEL:
        set(IDCANCEL, {int(kStrCancel), IDCANCEL});
        set(IDOK, {int(kStrRetry), IDRETRY});
        break;
    default: break; // the right button alone, "OK", id 1
    }
}

void CMessageDialog::FitText()
{
    // The heading and then the body take the height their wrapped text needs; when the body
    // would reach the buttons, the buttons move down and the dialog grows, up to the screen.
    CWnd* heading = GetDlgItem(kHeading);
    CWnd* body = GetDlgItem(kBody);
    QLabel* headingLabel = LabelOf(heading);
    QLabel* bodyLabel = LabelOf(body);
    if (!headingLabel || !bodyLabel)
        return;
    CRect h = heading->GetRectInParent();
    // The maximum keeps the present height for a short text, and also covers the -1 that
    // heightForWidth gives when the height does not depend on the width.
    h.bottom = h.top + std::max(h.Height(), headingLabel->heightForWidth(h.Width()));
    heading->MoveWindow(h);
    CRect b = body->GetRectInParent();
    b.top = std::max(b.top, h.bottom + 4);
    b.bottom = b.top + std::max(fontMetrics().height(), bodyLabel->heightForWidth(b.Width()));
    int buttonsTop = height();
    for (CWnd* c : GetChildWindows())
        if (c->GetClassName() == "Button")
            buttonsTop = std::min(buttonsTop, c->GetRectInParent().top);
    // The body keeps 14 pixels above the buttons: a bottom of 140 with buttons at 130 asks for 24
    // more.
    int grow = std::max(0, b.bottom + 14 - buttonsTop);
    if (QScreen* s = screen())
        grow = std::min(grow, std::max(0, s->availableGeometry().height() - height()));
    // Done before the early return, because a taller heading may have pushed the body down even
    // when the dialog need not grow.
    body->MoveWindow(b);
    if (grow == 0)
        return;
    for (CWnd* c : GetChildWindows()) {
        if (c->GetClassName() == "Button") {
            CRect r = c->GetRectInParent();
            r.OffsetRect(0, grow);
            c->MoveWindow(r);
        }
    }
    // Taken before the resize, so the dialog grows evenly up and down but its top never goes above
    // y 0. At y 300 and 200 high, growing by 100 puts it at y 249.
    const QPoint centre = geometry().center();
    resize(width(), height() + grow);
    move(centre.x() - width() / 2, std::max(0, centre.y() - height() / 2));
}

std::string CMessageDialog::Heading() const
{
    CWnd* w = GetDlgItem(kHeading);
    return w ? w->GetWindowText() : std::string();
}

std::string CMessageDialog::Body() const
{
    CWnd* w = GetDlgItem(kBody);
    return w ? w->GetWindowText() : std::string();
}

bool CMessageDialog::OnCommand(int id, int notifyCode, CWnd* sender)
{
    if (id == kIdHelp && notifyCode == 0)
        return true; // the program has no help system behind the Help button
    // A click on any other control with an id of its own closes the box, so the ids given in
    // ArrangeButtons are what the caller gets back.
    if (notifyCode == 0 && id != -1) {
        EndDialog(id);
        return true;
    }
    return CSkinDialog::OnCommand(id, notifyCode, sender);
}

bool CMessageDialog::PressMarkedButton(const QKeyEvent& key)
{
    // The letter alone or with Alt, as a dialog's buttons take their marked letters.
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QString typed = key.text();
    QChar wanted;
    if (typed.size() == 1 && typed[0].isLetterOrNumber())
        wanted = typed[0].toLower();
    else if ((key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) || (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9))
        wanted = QChar(key.key()).toLower(); // Alt may leave the text empty
    else
        return false;
    for (CWnd* c : GetChildWindows()) {
        // Hidden buttons are skipped because ArrangeButtons leaves their old captions in place,
        // and a letter marked there must not end the box.
        if (c->GetClassName() != "Button" || !c->isVisible() || !c->isEnabled())
            continue;
        if (MarkedChar(QString::fromStdString(c->GetWindowText())) == wanted) {
            OnCommand(c->GetDlgCtrlID(), BN_CLICKED, c);
            return true;
        }
    }
    return false;
}

// Catches the key before the watched widget handles it, while keyPressEvent takes the keys that
// reach the dialog itself; returning true stops the key here.
bool CMessageDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && IsCreated() && PressMarkedButton(*static_cast<QKeyEvent*>(event)))
        return true;
    return CSkinDialog::eventFilter(watched, event);
}

void CMessageDialog::keyPressEvent(QKeyEvent* event)
{
    if (IsCreated() && PressMarkedButton(*event))
        return;
    CSkinDialog::keyPressEvent(event);
}

void CMessageDialog::InstallAsMessageBox()
{
    SetMessageBoxHandler([](const std::string& text, UINT type) -> int {
        QWidget* parent = QApplication::activeWindow();
        if (!parent) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMainWindow*>(w) && w->isVisible())
                    parent = w;
        }
        if (!parent) {
            // No main window yet (or any more): the plain message box.
            MessageBoxHandler mine = SetMessageBoxHandler({});
            // With the handler still installed this call would come straight back here and recurse
            // without end; it is put back afterwards for later messages.
            const int result = AfxMessageBox(text, type);
            SetMessageBoxHandler(std::move(mine));
            return result;
        }
        CMessageDialog dlg(parent, text, std::string(), type, 0);
        return int(dlg.DoModal());
    });
}
