/*
 * Shows a control's text, or the bitmap that the text names, in a child QLabel that fills the
 * control. OnCreate makes the label from the style bits; SetWindowText then fills it.
 */
#include "platform/qt/Static.h"

#include "platform/qt/QtDC.h"

#include <QLabel>
#include <QPixmap>

namespace {

QPixmap BitmapResource(const QString& name)
{
    // PNG is tried before BMP; if neither loads, the returned pixmap is null.
    QPixmap picture(QStringLiteral(":/bitmaps/%1.png").arg(name));
    if (picture.isNull())
        picture.load(QStringLiteral(":/bitmaps/%1.bmp").arg(name));
    return picture;
}

} // namespace

CStatic::CStatic(QWidget* parent) : CWnd(parent) {}

void CStatic::OnCreate()
{
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    // A static control shows its text as it stands: a "<" in a file name is not markup.
    m_label->setTextFormat(Qt::PlainText);
    const DWORD align = GetStyle() & 0x3;
    m_label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignTop);
    m_label->setGeometry(rect());
    m_label->setScaledContents(IsBitmap());
    // The attribute also covers the child label, so the mouse passes through both.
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
    // Until OnCreate has made the label, the text goes to CWnd only. Captions lose their mnemonic
    // marks: "Save &As" shows as "Save As".
    if (m_label && IsBitmap())
        m_label->setPixmap(BitmapResource(QString::fromStdString(text)));
    else if (m_label)
        m_label->setText(StripMnemonic(QString::fromStdString(text)));
}
