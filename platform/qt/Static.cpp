#include "platform/qt/Static.h"

#include <QLabel>

namespace {
// Drops the mnemonic marks: "&&" is one '&'.
QString StripMnemonic(const std::string& text)
{
    QString out;
    const QString s = QString::fromStdString(text);
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}
} // namespace

CStatic::CStatic(QWidget* parent) : CWnd(parent) {}

void CStatic::OnCreate()
{
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    const DWORD align = GetStyle() & 0x3;
    m_label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignTop);
    m_label->setGeometry(rect());
    if (!(GetStyle() & SS_NOTIFY))
        setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CStatic::resizeEvent(QResizeEvent* event)
{
    if (m_label)
        m_label->setGeometry(rect());
    CWnd::resizeEvent(event);
}

void CStatic::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    if (m_label)
        m_label->setText(StripMnemonic(text));
}
