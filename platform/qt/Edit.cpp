/*
 * Puts a Qt text editor inside a CWnd so that it acts as an edit box. OnCreate reads the style
 * bits and makes one of two editors, leaving the other pointer null, and the later methods choose
 * their path by which pointer is set. Each change signal of the editor goes to the parent as
 * EN_CHANGE.
 */
#include "platform/qt/Edit.h"

#include <QLineEdit>
#include <QPlainTextEdit>

CEdit::CEdit(QWidget* parent) : CWnd(parent) {}

void CEdit::OnCreate()
{
    if (GetStyle() & ES_MULTILINE) {
        m_text = new QPlainTextEdit(this);
        connect(m_text, &QPlainTextEdit::textChanged, this, [this] { SendCommandNotify(EN_CHANGE); });
    } else {
        m_line = new QLineEdit(this);
        if (GetStyle() & ES_PASSWORD)
            m_line->setEchoMode(QLineEdit::Password);
        if (GetStyle() & ES_NUMBER)
            m_line->setValidator(nullptr);
        connect(m_line, &QLineEdit::textChanged, this, [this] { SendCommandNotify(EN_CHANGE); });
    }
    // Without a client edge or border the box is drawn flat.
    if (m_line && !(GetExStyle() & WS_EX_CLIENTEDGE) && !(GetStyle() & WS_BORDER))
        m_line->setFrame(false);
    setFocusProxy(Editor());
    Editor()->setGeometry(rect());
    SetReadOnly((GetStyle() & ES_READONLY) != 0);
}

QWidget* CEdit::Editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_text);
}

void CEdit::resizeEvent(QResizeEvent* event)
{
    // Editor() is null until OnCreate has run, so a resize before that reaches only the base
    // class.
    if (Editor())
        Editor()->setGeometry(rect());
    CWnd::resizeEvent(event);
}

void CEdit::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    QString q = QString::fromStdString(text);
    // Equal text is not set again: that would move the cursor for nothing.
    if (m_line && m_line->text() != q)
        m_line->setText(q);
    // In a box of several lines CR LF ends a line.
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (m_text && m_text->toPlainText() != q)
        m_text->setPlainText(q);
}

std::string CEdit::GetWindowText() const
{
    if (m_line)
        return m_line->text().toStdString();
    if (m_text)
        return m_text->toPlainText().toStdString();
    return CWnd::GetWindowText();
}

void CEdit::SetReadOnly(bool readOnly)
{
    if (m_line)
        m_line->setReadOnly(readOnly);
    if (m_text)
        m_text->setReadOnly(readOnly);
}

void CEdit::SetSel(int start, int end)
{
    if (m_line) {
        // 0 and -1 select everything. Otherwise Qt wants a length, not an end: SetSel(2, 5)
        // selects three characters from position 2.
        if (start == 0 && end == -1)
            m_line->selectAll();
        else
            m_line->setSelection(start, end - start);
    }
}
