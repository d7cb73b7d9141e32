/*
 * Offers the main menu's commands and menus in a dialog from which they can be dragged onto bars.
 * The constructor derives the categories once from the menu resource, and picking a category
 * refills the command list from them. Each list item keeps its control as the text made by
 * CBarControl::Format, a drag carries that text as mime data, and ControlFromMime turns it back
 * into a control on the receiving side. Format and Parse must therefore stay in step.
 */
#include "frame/CustomizeSheet.h"

#include "platform/qt/GuardedApplication.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

constexpr int kControlRole = Qt::UserRole;

// The commands list: its items drag out as bar controls.
class CCommandList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // One drag carries one control, the first item's. The caller takes ownership of the result,
    // and null for an empty selection means that no drag starts.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        if (items.isEmpty())
            return nullptr;
        auto* mime = new QMimeData;
        mime->setData(CCustomizeSheet::kMimeType, items.front()->data(kControlRole).toString().toUtf8());
        return mime;
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(CCustomizeSheet::kMimeType)}; }
};

// Walks the items depth first. A popup adds its children but no entry of its own, and separators
// and items with id 0 are dropped. Because seen is shared with the recursion, a command repeated
// in a submenu keeps only its first place.
void CollectCommands(const std::vector<CMenuResource::Item>& items, std::vector<CCustomizeSheet::Entry>& out,
                     std::set<unsigned>& seen)
{
    for (const CMenuResource::Item& item : items) {
        if (item.separator)
            continue;
        if (item.IsPopup()) {
            CollectCommands(item.children, out, seen);
        } else if (item.id != 0 && seen.insert(item.id).second) {
            out.push_back({CCustomizeSheet::PlainText(item.text), CBarControl::Command(item.id)});
        }
    }
}

} // namespace

// Cuts the shortcut text at the tab and resolves the mnemonic marks: "Save &As\tF12" gives "Save
// As", "A && B" gives "A & B", and a lone & at the end disappears.
std::string CCustomizeSheet::PlainText(const std::string& menuText)
{
    std::string text = menuText.substr(0, menuText.find('\t'));
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&')
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<CCustomizeSheet::Category> CCustomizeSheet::BuildCategories(const CMenuResource& mainMenu)
{
    std::vector<Category> categories;
    std::vector<Entry> all;
    // Duplicates are tracked twice: seen per popup, allSeen across popups. A command found in two
    // popups is listed under both, but once among all commands, with the first popup's text.
    std::set<unsigned> allSeen;
    for (const CMenuResource::Item& popup : mainMenu.popups) {
        Category c{PlainText(popup.text), {}};
        std::set<unsigned> seen;
        CollectCommands(popup.children, c.entries, seen);
        for (const Entry& e : c.entries)
            if (allSeen.insert(e.control.id).second)
                all.push_back(e);
        categories.push_back(std::move(c));
    }
    // Texts that differ only in case compare equal, and the stable sort leaves them in menu order.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
        return QString::fromStdString(a.text).compare(QString::fromStdString(b.text), Qt::CaseInsensitive) < 0;
    });
    categories.push_back({kAllCommands, std::move(all)});
    Category menus{kBuiltInMenus, {}};
    // A built-in menu is identified by its position in mainMenu.popups, not by its text, so i must
    // count every popup. The new menu below has no popup behind it and gets -1.
    for (std::size_t i = 0; i < mainMenu.popups.size(); ++i)
        menus.entries.push_back({PlainText(mainMenu.popups[i].text), {CBarControl::kBuiltInMenu, 0, int(i), {}}});
    categories.push_back(std::move(menus));
    categories.push_back({kNewMenu, {{kNewMenu, {CBarControl::kNewMenu, 0, -1, {}}}}});
    return categories;
}

QMimeData* CCustomizeSheet::MimeFor(const CBarControl& control)
{
    auto* mime = new QMimeData;
    mime->setData(kMimeType, QByteArray::fromStdString(CBarControl::Format(control)));
    return mime;
}

// Use out only when this returns true: a separator is parsed into it and then refused.
bool CCustomizeSheet::ControlFromMime(const QMimeData* mime, const std::function<bool(unsigned)>& knownCommand,
                                      int menuCount, CBarControl& out)
{
    if (!mime || !mime->hasFormat(kMimeType))
        return false;
    return CBarControl::Parse(mime->data(kMimeType).toStdString(), out, knownCommand, menuCount) &&
           out.kind != CBarControl::kSeparator;
}

CCustomizeSheet::CCustomizeSheet(const CMenuResource& mainMenu, std::function<QAction*(unsigned)> actionOf,
                                 QWidget* parent)
    : QDialog(parent), m_categories(BuildCategories(mainMenu)), m_actionOf(std::move(actionOf))
{
    setWindowTitle(QStringLiteral("Customize"));
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("&Commands"));

    auto* hint = new QLabel(QStringLiteral("To add a command to a toolbar: select a category and drag the command "
                                           "out of this dialog box to a toolbar."),
                            page);
    hint->setWordWrap(true);
    m_categoryList = new QListWidget(page);
    m_categoryList->setObjectName(QStringLiteral("Categories"));
    for (const Category& c : m_categories)
        m_categoryList->addItem(QString::fromStdString(c.name));
    m_commandList = new CCommandList(page);
    m_commandList->setObjectName(QStringLiteral("Commands"));
    m_commandList->setDragEnabled(true);
    m_commandList->setDragDropMode(QAbstractItemView::DragOnly);
    // A copy leaves the dragged row in the list, whereas the view removes rows after a move.
    m_commandList->setDefaultDropAction(Qt::CopyAction);

    auto* categoriesLabel = new QLabel(QStringLiteral("Cate&gories:"), page);
    categoriesLabel->setBuddy(m_categoryList);
    auto* commandsLabel = new QLabel(QStringLiteral("Comman&ds:"), page);
    commandsLabel->setBuddy(m_commandList);
    auto* categories = new QVBoxLayout;
    categories->addWidget(categoriesLabel);
    categories->addWidget(m_categoryList);
    auto* commands = new QVBoxLayout;
    commands->addWidget(commandsLabel);
    commands->addWidget(m_commandList);
    auto* lists = new QHBoxLayout;
    lists->addLayout(categories, 2);
    lists->addLayout(commands, 3);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(hint);
    pageLayout->addLayout(lists);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(460, 380);

    connect(m_categoryList, &QListWidget::currentRowChanged, this,
            [this](int row) { CGuardedApplication::Reporting([&] { SelectCategory(row); }); });
    // Must follow the connect, since this change of row is what first fills the command list.
    m_categoryList->setCurrentRow(0);
}

// The list is cleared before the range check, so row -1, meaning no current category, leaves it
// empty.
void CCustomizeSheet::SelectCategory(int index)
{
    m_commandList->clear();
    if (index < 0 || index >= int(m_categories.size()))
        return;
    for (const Entry& e : m_categories[std::size_t(index)].entries) {
        // Passing the list as parent also appends the item and gives the list ownership.
        auto* item = new QListWidgetItem(QString::fromStdString(e.text), m_commandList);
        item->setData(kControlRole, QString::fromStdString(CBarControl::Format(e.control)));
        // Only commands are looked up for an icon. Without a lookup function or an action, the
        // item shows its text alone.
        if (e.control.kind == CBarControl::kCommand && m_actionOf)
            if (QAction* a = m_actionOf(e.control.id))
                item->setIcon(a->icon());
    }
}
