/*
 * Keeps a QComboBox as the holder of items, selection and edit text, and maps index-based calls
 * and messages onto it. AddString, ResetContent and SetCurSel block its signals, so changes made
 * through them send no CBN_SELCHANGE. The item calls need OnCreate to have made the inner box;
 * window text and resizing also work before that.
 */
#include "platform/qt/ComboBox.h"

#include <QComboBox>

CComboBox::CComboBox(QWidget* parent) : CWnd(parent) {}

void CComboBox::OnCreate()
{
    m_combo = new QComboBox(this);
    // The two low bits hold the kind of box as a number, so they are compared as a whole instead
    // of tested bit by bit.
    m_combo->setEditable((GetStyle() & 0x3) == CBS_DROPDOWN);
    // Templates give a combo box the height of its open list; the closed box keeps its own.
    m_combo->setGeometry(0, 0, width(), m_combo->sizeHint().height());
    // Focus given to the wrapper lands on the inner box, and the proxy also lets
    // CDialog::RebuildTabOrder count this control.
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
    const QString item = QString::fromStdString(text);
    int index = m_combo->count();
    if (GetStyle() & CBS_SORT) {
        index = 0;
        // Equal strings are stepped over, so duplicates stay in the order they were added.
        while (index < m_combo->count() && QString::compare(m_combo->itemText(index), item, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    // Read before the insertion, because Qt may move the index itself, for instance by selecting
    // the first item put into an empty box. With item 2 selected, an insertion at 1 gives 3 and
    // one at 3 leaves 2.
    const int current = m_combo->currentIndex();
    m_combo->insertItem(index, item);
    // Adding never selects: the selection stays on its item (or on none).
    m_combo->setCurrentIndex(current < 0 ? -1 : (index <= current ? current + 1 : current));
    return index;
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
    // An index outside the list clears the selection.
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

// An item without stored data reads as 0, since an invalid QVariant converts to 0.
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

int CComboBox::SelectString(int after, const std::string& prefix)
{
    const QString p = QString::fromStdString(prefix);
    const int n = m_combo->count();
    for (int k = 0; k < n; ++k) {
        // With four items and `after` at 2 the order is 3, 0, 1, 2, so the item at `after` is
        // tried last. An empty list never gets here, which keeps the modulo from dividing by zero.
        const int i = ((after < 0 ? 0 : after + 1) + k) % n; // wraps round to where it began
        if (m_combo->itemText(i).startsWith(p, Qt::CaseInsensitive)) {
            SetCurSel(i);
            return i;
        }
    }
    return -1;
}

int CComboBox::SetItemHeight(int, int) { return 0; }

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null pointer counts as an empty prefix, which matches the first item tried.
    if (message == CB_SELECTSTRING)
        return SelectString(static_cast<int>(wParam), lParam ? reinterpret_cast<const char*>(lParam) : "");
    if (message == CB_SETITEMHEIGHT)
        return SetItemHeight(static_cast<int>(wParam), static_cast<int>(lParam));
    return CWnd::WindowProc(message, wParam, lParam);
}
