/*
 * Holds one client widget at a time in a layout whose one-pixel margins keep it off the frame that
 * paintEvent draws.
 */
#include "frame/PaneWrapper.h"

#include "frame/ThemeColorTable.h"

#include <QPainter>
#include <QVBoxLayout>

CPaneWrapper::CPaneWrapper(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("PaneWrapper"));
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
}

// Null comes back when there was no client or the same one is set again. The old client is hidden
// but stays this wrapper's child until the caller reparents or deletes it.
QWidget* CPaneWrapper::SetClient(QWidget* client)
{
    QWidget* old = m_client;
    if (old == client)
        return nullptr;
    if (old) {
        m_layout->removeWidget(old);
        old->hide();
    }
    m_client = client;
    if (client) {
        client->setParent(this);
        m_layout->addWidget(client);
        client->show();
    }
    return old;
}

void CPaneWrapper::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(CThemeColorTable::Shared().Color(52));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
