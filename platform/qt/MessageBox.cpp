/*
 * Shows a modal message box and turns the button pressed into a Windows-style ID. AfxMessageBox
 * first puts the normal pointer back, then passes the text and type to the installed handler, or
 * to the plain Qt box when the handler is empty. The handler is one value shared by the whole
 * process, so installing one affects every later call.
 */
#include "platform/qt/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

int PlainMessageBox(const std::string& text, UINT type)
{
    // Only the first line break splits the text: "Save failed\nDisk full\nRetry?" gives the
    // heading "Save failed" and a body that keeps its own break.
    const QString all = QString::fromStdString(text);
    const int nl = all.indexOf(u'\n');
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Corvala 3D"));
    box.setText(nl < 0 ? all : all.left(nl));
    if (nl >= 0)
        box.setInformativeText(all.mid(nl + 1));
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Answer {
        QMessageBox::StandardButton button;
        int id;
    };
    // The order matters: the default button is picked by its index in this list.
    std::vector<Answer> answers;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: answers = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        answers = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        answers = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: answers = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: answers = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: answers = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Answer& a : answers)
        buttons |= a.button;
    box.setStandardButtons(buttons);
    // The second button becomes the default only if there is one; with a lone OK the index stays
    // 0.
    const std::size_t def = (type & MB_DEFBUTTON2) && answers.size() > 1 ? 1 : 0;
    box.setDefaultButton(answers[def].button);
    const int result = box.exec();
    for (const Answer& a : answers)
        if (a.button == result)
            return a.id;
    // Reached when the result matches no listed button. A lone OK can only mean IDOK; any other
    // set yields IDCANCEL, even Yes/No, which has no Cancel button.
    return answers.size() == 1 ? IDOK : IDCANCEL;
}

// A message box shows the normal pointer, also when it ends long work under the wait cursor; the
// wait cursor comes back once the box is answered.
class CNormalPointer {
public:
    // Override cursors form a stack, so m_busy records whether one was pushed here; the destructor
    // then pops exactly that one and uncovers the wait cursor.
    CNormalPointer() : m_busy(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_busy)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~CNormalPointer()
    {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would pop the cursor stack a second time.
    CNormalPointer(const CNormalPointer&) = delete;
    CNormalPointer& operator=(const CNormalPointer&) = delete;

private:
    bool m_busy;
};

} // namespace

int AfxMessageBox(const std::string& text, UINT type)
{
    const CNormalPointer pointer;
    if (Handler())
        return Handler()(text, type);
    return PlainMessageBox(text, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    // The old handler is handed back so that the caller can reinstall it later.
    MessageBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}
