#include "platform/qt/ComboBox.h"

#include <QComboBox>

CComboBox::CComboBox(QWidget* parent) : CWnd(parent) {}

void CComboBox::OnCreate()
{
    m_combo = new QComboBox(this);
    m_combo->setEditable((GetStyle() & 0x3) == CBS_DROPDOWN);
    // Templates give a combo box the height of its open list; the closed box keeps its own.
    m_combo->setGeometry(0, 0, width(), m_combo->sizeHint().height());
    setFocusProxy(m_combo);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { SendCommandNotify(CBN_SELCHANGE); });
}

void CComboBox::resizeEvent(QResizeEvent* event)
{
    if (m_combo)
        m_combo->setGeometry(0, 0, width(), std::min(height(), m_combo->sizeHint().height()));
    CWnd::resizeEvent(event);
}

int CComboBox::AddString(const std::string& text)
{
    const QSignalBlocker block(m_combo);
    m_combo->addItem(QString::fromStdString(text));
    if (m_combo->count() == 1)
        m_combo->setCurrentIndex(-1);
    return m_combo->count() - 1;
}

void CComboBox::ResetContent()
{
    const QSignalBlocker block(m_combo);
    m_combo->clear();
}

int CComboBox::GetCount() const { return m_combo->count(); }
int CComboBox::GetCurSel() const { return m_combo->currentIndex(); }

int CComboBox::SetCurSel(int index)
{
    const QSignalBlocker block(m_combo);
    if (index < 0 || index >= m_combo->count()) {
        m_combo->setCurrentIndex(-1);
        return -1;
    }
    m_combo->setCurrentIndex(index);
    return index;
}

std::string CComboBox::GetLBText(int index) const { return m_combo->itemText(index).toStdString(); }

void CComboBox::SetItemData(int index, std::intptr_t data)
{
    m_combo->setItemData(index, QVariant::fromValue<qlonglong>(data));
}

std::intptr_t CComboBox::GetItemData(int index) const
{
    return static_cast<std::intptr_t>(m_combo->itemData(index).toLongLong());
}

std::string CComboBox::GetWindowText() const
{
    return m_combo ? m_combo->currentText().toStdString() : CWnd::GetWindowText();
}

void CComboBox::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    if (m_combo && m_combo->isEditable())
        m_combo->setEditText(QString::fromStdString(text));
}
