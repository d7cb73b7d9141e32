/*
 * Puts a QListWidget inside a CWnd so that it acts as a list box. OnCreate makes the list and
 * connects its signals to the parent's notifications; the item methods use the list unchecked, so
 * they need OnCreate to have run.
 */
#include "platform/qt/ListBox.h"

#include <QListWidget>

CListBox::CListBox(QWidget* parent) : CWnd(parent) {}

void CListBox::OnCreate()
{
    m_list = new QListWidget(this);
    m_list->setGeometry(rect());
    setFocusProxy(m_list);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { SendCommandNotify(LBN_SELCHANGE); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { SendCommandNotify(LBN_DBLCLK); });
}

void CListBox::resizeEvent(QResizeEvent* event)
{
    if (m_list)
        m_list->setGeometry(rect());
    CWnd::resizeEvent(event);
}

int CListBox::AddString(const std::string& text)
{
    m_list->addItem(QString::fromStdString(text));
    return m_list->count() - 1;
}

int CListBox::InsertString(int index, const std::string& text)
{
    // An index out of range appends: with three items, index 9 becomes 3, and that is returned.
    if (index < 0 || index > m_list->count())
        index = m_list->count();
    m_list->insertItem(index, QString::fromStdString(text));
    return index;
}

int CListBox::DeleteString(int index)
{
    if (index < 0 || index >= m_list->count())
        return -1;
    // takeItem hands the item over to the caller, so it must be deleted here. The result is the
    // number of items left.
    delete m_list->takeItem(index);
    return m_list->count();
}

void CListBox::ResetContent()
{
    // Clearing the list changes the current row; blocked signals keep that from reaching the
    // parent as LBN_SELCHANGE.
    const QSignalBlocker block(m_list);
    m_list->clear();
}

int CListBox::GetCount() const { return m_list->count(); }
int CListBox::GetCurSel() const { return m_list->currentRow(); }

int CListBox::SetCurSel(int index)
{
    // A selection made by the program sends no LBN_SELCHANGE; only unblocked row changes do.
    const QSignalBlocker block(m_list);
    if (index < 0 || index >= m_list->count()) {
        m_list->setCurrentRow(-1);
        return -1;
    }
    m_list->setCurrentRow(index);
    return index;
}

std::string CListBox::GetText(int index) const
{
    const QListWidgetItem* item = m_list->item(index);
    return item ? item->text().toStdString() : std::string();
}

void CListBox::SetItemData(int index, std::intptr_t data)
{
    if (QListWidgetItem* item = m_list->item(index))
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

std::intptr_t CListBox::GetItemData(int index) const
{
    // An index without an item gives 0, as does an item whose data was never set.
    const QListWidgetItem* item = m_list->item(index);
    return item ? static_cast<std::intptr_t>(item->data(Qt::UserRole).toLongLong()) : 0;
}
