#pragma once

#include "frame/BarControl.h"
#include "platform/qt/MenuResource.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QListWidget;
class QMimeData;

// The Customize sheet: a Commands page whose categories are the main menu's pop-ups, then all
// commands, the built-in menus and a new menu. An entry dragged from it onto a tool bar adds that
// control to the bar; the bar reads the control from the drag with ControlFromMime.
class CCustomizeSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-corvala-bar-control";
    // The names the command bars give the three extra categories.
    static constexpr const char* kAllCommands = "All Commands";
    static constexpr const char* kBuiltInMenus = "Built-in Menus";
    static constexpr const char* kNewMenu = "New Menu";

    struct Entry {
        std::string text;
        CBarControl control;
    };
    struct Category {
        std::string name;
        std::vector<Entry> entries;
    };

    // The categories of a main menu, in the sheet's order.
    static std::vector<Category> BuildCategories(const CMenuResource& mainMenu);
    // A menu text without its mnemonic marks and shortcut column.
    static std::string PlainText(const std::string& menuText);

    static QMimeData* MimeFor(const CBarControl& control);
    static bool ControlFromMime(const QMimeData* mime, const std::function<bool(unsigned)>& knownCommand, int menuCount,
                                CBarControl& out);

    // actionOf gives the action of a command id, for its icon.
    CCustomizeSheet(const CMenuResource& mainMenu, std::function<QAction*(unsigned)> actionOf, QWidget* parent = nullptr);

    const std::vector<Category>& Categories() const { return m_categories; }
    // Shows a category's commands in the list on the right.
    void SelectCategory(int index);
    QListWidget* CategoryList() const { return m_categoryList; }
    QListWidget* CommandList() const { return m_commandList; }

private:
    std::vector<Category> m_categories;
    std::function<QAction*(unsigned)> m_actionOf;
    QListWidget* m_categoryList = nullptr;
    QListWidget* m_commandList = nullptr;
};
