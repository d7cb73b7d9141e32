/*
 * Checks the customize sheet's categories, the text form in which a bar's controls are stored, and
 * a real frame that takes controls dropped from the sheet. The first three tests need no window:
 * they build categories from a menu resource and pass control lists through Format and ParseList.
 * The last works on live frames, and its steps build on one another: drops change the bar,
 * SaveCommandBars stores it, and later frames read the same profile entries back, so their order
 * matters. Ids are compared as text tokens, which keeps failures readable.
 */
#include "FrameFixture.h"
#include "frame/BarControl.h"
#include "frame/CustomizeSheet.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/Profile.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <set>

namespace {

// Keeps the order of the categories, since the sheet's order is part of what is compared.
std::vector<std::string> Names(const std::vector<CCustomizeSheet::Category>& categories)
{
    std::vector<std::string> names;
    for (const auto& c : categories)
        names.push_back(c.name);
    return names;
}

// Gives the first category of that name, or nullptr. The pointer leads into the caller's vector,
// so that vector must outlive it and stay unchanged.
const CCustomizeSheet::Category* Find(const std::vector<CCustomizeSheet::Category>& categories, const std::string& name)
{
    for (const auto& c : categories)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Formats control by control, so that a list can be compared or cut token by token; Format on the
// whole vector joins the tokens with commas instead.
std::vector<std::string> Formats(const std::vector<CBarControl>& controls)
{
    std::vector<std::string> out;
    for (const CBarControl& c : controls)
        out.push_back(CBarControl::Format(c));
    return out;
}

// The centre of the bar's button for a command.
QPoint ButtonCentre(QToolBar* bar, unsigned id)
{
    // An action carries its command id in data(). The button's geometry is relative to the bar,
    // which is the coordinate system that drop positions use.
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && a->data().toUInt() == id)
            return bar->widgetForAction(a)->geometry().center();
    // A command that is not on the bar gives (0, 0) and no failure, so callers must ask for one
    // that is there.
    return {};
}

} // namespace

TEST(CustomizeSheetTest, CategoriesAreTheMainMenusPopupsThenAllCommandsBuiltInMenusAndNewMenu)
{
    CMenuResource menu;
    ASSERT_TRUE(CMenuResource::Load(128, menu));
    const auto categories = CCustomizeSheet::BuildCategories(menu);
    EXPECT_EQ(Names(categories),
              (std::vector<std::string>{"File", "Edit", "View", "Composition", "Object", "Source", "Selection", "Mask",
                                        "Help", "All Commands", "Built-in Menus", "New Menu"}));

    // A category holds its pop-up's commands in menu order, nested pop-ups included, in plain text.
    const auto* edit = Find(categories, "Edit");
    // Stops the test here when the category is missing, as the loop below goes through the
    // pointer.
    ASSERT_NE(edit, nullptr);
    std::vector<std::pair<std::string, unsigned>> got;
    for (const auto& e : edit->entries)
        got.emplace_back(e.text, e.control.id);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, unsigned>>{
                       {"Undo", ID_EDIT_UNDO}, {"Redo", 57644}, {"Copy", ID_EDIT_COPY}, {"Paste", ID_EDIT_PASTE}}));
    const auto* composition = Find(categories, "Composition");
    ASSERT_NE(composition, nullptr);
    EXPECT_TRUE(std::any_of(composition->entries.begin(), composition->entries.end(),
                            [](const auto& e) { return e.control.id == 32838 && e.text == "Hue/Saturation"; }))
        << "a nested pop-up's command";

    // All Commands: every command once, by name.
    const auto* all = Find(categories, "All Commands");
    // `ids` collects what All Commands lists, `expected` the union of the menu categories. A set
    // merges a command that stands in several pop-ups, so the two can be compared directly.
    std::set<unsigned> ids, expected;
    for (const auto& c : categories)
        if (c.name != "All Commands" && c.name != "Built-in Menus" && c.name != "New Menu")
            for (const auto& e : c.entries)
                expected.insert(e.control.id);
    for (std::size_t i = 0; i < all->entries.size(); ++i) {
        // insert().second is false for an id already seen, which is how a command listed twice
        // shows up.
        EXPECT_TRUE(ids.insert(all->entries[i].control.id).second) << all->entries[i].text;
        if (i > 0) {
            // Neighbours may compare equal, so two commands with the same name do not break the
            // order.
            EXPECT_LE(QString::fromStdString(all->entries[i - 1].text)
                          .compare(QString::fromStdString(all->entries[i].text), Qt::CaseInsensitive),
                      0);
        }
    }
    EXPECT_EQ(ids, expected);

    // The nine entries match the nine main menu pop-ups that lead the category list. Their index
    // counts from 0, so View, the third, is stored as "m2".
    const auto* menus = Find(categories, "Built-in Menus");
    ASSERT_EQ(menus->entries.size(), 9u);
    EXPECT_EQ(menus->entries[2].text, "View");
    EXPECT_EQ(CBarControl::Format(menus->entries[2].control), "m2");
    EXPECT_EQ(CBarControl::Format(Find(categories, "New Menu")->entries.at(0).control), "n");
}

TEST(CustomizeSheetTest, StoredControlsAreReadBackAndBadTokensDropped)
{
    // ParseList asks this predicate whether a command exists. The 9 passed with it below is the
    // number of built-in menus, which makes m0 to m8 valid.
    const auto known = [](unsigned id) { return id == 57600 || id == 32771; };
    // One control of each kind. In the text a command is its number, a separator 0, a built-in
    // menu "m" and its index, and a new menu "n" with its commands joined by "+".
    const std::vector<CBarControl> controls = {CBarControl::Command(57600), CBarControl::Separator(),
                                               {CBarControl::kBuiltInMenu, 0, 3, {}},
                                               {CBarControl::kNewMenu, 0, -1, {32771, 57600}}};
    const std::string text = CBarControl::Format(controls);
    EXPECT_EQ(text, "57600,0,m3,n32771+57600");
    EXPECT_EQ(CBarControl::ParseList(text, known, 9), controls);
    // Unknown commands, menus out of range, numbers out of range and junk are left out.
    EXPECT_EQ(Formats(CBarControl::ParseList("57601,m9,m-1,99999999999,-5,abc,,n32771+7+x,32771 ", known, 9)),
              (std::vector<std::string>{"n32771"}));
}

// Menus show once on a bar like commands, and so does a command in a new menu; a run of separators
// is one; past the bound nothing more is read. Junk is dropped and the rest kept.
TEST(CustomizeSheetTest, StoredControlsAreDeDuplicatedAndBounded)
{
    // Accepts the ids 1 to 60000, so that the new menus n1 to n20000 below hold known commands and
    // none is dropped for that reason.
    const auto known = [](unsigned id) { return id >= 1 && id <= 60000; };
    // Traced: the second 0 joins the first, the second m3 and 57600 go, n7+8+7 becomes n7+8, and
    // the later n7+8 is then a duplicate. The second bare n goes too. Separators that are not
    // adjacent stay.
    EXPECT_EQ(Formats(CBarControl::ParseList("m3,0,0,57600,m3,n7+8+7,0,n7+8,57600,m2,n,n,x,0", known, 9)),
              (std::vector<std::string>{"m3", "0", "57600", "n7+8", "0", "m2", "n", "0"}));

    // 20000 menus of the main menu's and 20000 distinct new menus.
    std::string text;
    // Writes m0,n1,m1,n2 and so on. From i = 9 on the m tokens repeat, while each n token is new.
    for (int i = 0; i < 20000; ++i)
        text += "m" + std::to_string(i % 9) + ",n" + std::to_string(i + 1) + ",";
    const std::vector<CBarControl> controls = CBarControl::ParseList(text, known, 9);
    // Must hold before controls.back() is read below, which needs a list that is not empty.
    ASSERT_EQ(controls.size(), CBarControl::kMaxControls);
    std::set<int> menus;
    for (const CBarControl& c : controls)
        if (c.kind == CBarControl::kBuiltInMenu)
            EXPECT_TRUE(menus.insert(c.menu).second) << c.menu;
    EXPECT_EQ(menus.size(), 9u);
    // Repeated menus do not use up the bound: 9 built-in menus and the new menus n1 to n247 make
    // 256 controls.
    EXPECT_EQ(CBarControl::Format(controls.back()), "n247");
}

TEST_F(FrameFixture, CommandsDraggedFromTheSheetJoinTheBarAndAreKept)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.resize(1400, 700);
    // Lets the pending layout run, as ButtonCentre reads the geometry of the laid-out buttons.
    QApplication::processEvents();
    QToolBar* bar = frame.ToolBar("Standard");

    // The sheet's drag data, dropped on the right half of Open: Add Backdrop after Open.
    std::unique_ptr<QMimeData> mime(CCustomizeSheet::MimeFor(CBarControl::Command(ID_ADD_BACKDROP)));
    // Taken before the bar changes and used again for the refused drops near the end. Two pixels
    // to the right of the centre is enough to mean "after this button".
    const QPoint open = ButtonCentre(bar, ID_FILE_OPEN);
    QDragEnterEvent enter(open + QPoint(2, 0), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(open + QPoint(2, 0)), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QApplication::processEvents();
    // The tokens are New, Open and Add Backdrop. Cutting to three keeps the check apart from the
    // rest of the bar; a shorter bar would be padded with empty strings and fail.
    std::vector<std::string> first3 = Formats(frame.BarControls("Standard"));
    first3.resize(3);
    EXPECT_EQ(first3, (std::vector<std::string>{"57600", "57601", "32771"}));
    EXPECT_EQ(bar->actions()[2]->data().toUInt(), ID_ADD_BACKDROP);

    // A command already on the bar moves to where it is dropped rather than showing twice.
    const std::size_t count = frame.BarControls("Standard").size();
    std::unique_ptr<QMimeData> newAgain(CCustomizeSheet::MimeFor(CBarControl::Command(ID_FILE_NEW)));
    // From here on the frame's drop handler is called directly, without Qt events. New leaves the
    // first place and lands after Add Backdrop, so 57600,57601,32771 becomes 57601,32771,57600 and
    // the count stays.
    EXPECT_TRUE(frame.DropOnBar("Standard", newAgain.get(), ButtonCentre(bar, ID_ADD_BACKDROP) + QPoint(2, 0)));
    EXPECT_EQ(frame.BarControls("Standard").size(), count);
    first3 = Formats(frame.BarControls("Standard"));
    first3.resize(3);
    EXPECT_EQ(first3, (std::vector<std::string>{"57601", "32771", "57600"}));
    EXPECT_EQ(bar->actions()[2]->data().toUInt(), ID_FILE_NEW);
    QApplication::processEvents();

    // A built-in menu and a new menu before Open; a command dropped on the new menu joins it.
    const auto withText = [](QToolBar* b, const char* text) -> QAction* {
        for (QAction* a : b->actions())
            if (a->text() == QLatin1String(text))
                return a;
        return nullptr;
    };
    // Menu index 2 is View. Two pixels to the left of Open's centre puts the control before Open.
    std::unique_ptr<QMimeData> view(CCustomizeSheet::MimeFor({CBarControl::kBuiltInMenu, 0, 2, {}}));
    EXPECT_TRUE(frame.DropOnBar("Standard", view.get(), ButtonCentre(bar, ID_FILE_OPEN) - QPoint(2, 0)));
    QApplication::processEvents();
    // A new menu has no main menu index, hence -1, and starts with no commands.
    std::unique_ptr<QMimeData> fresh(CCustomizeSheet::MimeFor({CBarControl::kNewMenu, 0, -1, {}}));
    EXPECT_TRUE(frame.DropOnBar("Standard", fresh.get(), ButtonCentre(bar, ID_FILE_OPEN) - QPoint(2, 0)));
    QApplication::processEvents();
    QAction* newMenu = withText(bar, "New Menu");
    ASSERT_NE(newMenu, nullptr);
    ASSERT_NE(newMenu->menu(), nullptr);
    EXPECT_EQ(newMenu->text().toStdString(), "New Menu");
    std::unique_ptr<QMimeData> undo(CCustomizeSheet::MimeFor(CBarControl::Command(ID_EDIT_UNDO)));
    EXPECT_TRUE(frame.DropOnBar("Standard", undo.get(), bar->widgetForAction(newMenu)->geometry().center()));
    // Looked up again after the drop, so that the check does not rest on the action pointer from
    // before it.
    newMenu = withText(bar, "New Menu");
    ASSERT_EQ(newMenu->menu()->actions().size(), 1);
    EXPECT_EQ(newMenu->menu()->actions()[0]->data().toUInt(), ID_EDIT_UNDO);
    QAction* viewMenu = withText(bar, "&View");
    ASSERT_NE(viewMenu, nullptr);
    ASSERT_NE(viewMenu->menu(), nullptr);
    EXPECT_EQ(viewMenu->text().toStdString(), "&View");
    EXPECT_EQ(viewMenu->menu()->actions().front()->data().toUInt(), unsigned(ID_VIEW_TOOLBAR));

    // Other drops are refused: files, and commands no menu or bar knows.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.jpg")});
    EXPECT_FALSE(frame.DropOnBar("Standard", &files, open));
    // 4242 is a well-formed command token, so the drop is refused for the unknown id and not for
    // its format.
    std::unique_ptr<QMimeData> unknown(CCustomizeSheet::MimeFor(CBarControl::Command(4242)));
    EXPECT_FALSE(frame.DropOnBar("Standard", unknown.get(), open));

    // The bar keeps its controls with its state.
    const std::vector<CBarControl> changed = frame.BarControls("Standard");
    // Writes the bars to the profile, from which the next frame reads them while the first still
    // exists.
    frame.SaveCommandBars();
    CMainFrame again;
    ASSERT_TRUE(again.LoadFrame());
    EXPECT_EQ(again.BarControls("Standard"), changed);
    ASSERT_NE(withText(again.ToolBar("Standard"), "New Menu"), nullptr);
    EXPECT_EQ(withText(again.ToolBar("Standard"), "New Menu")->menu()->actions().size(), 1);

    // Reset Toolbar, in the expand button's pop-up, brings back the resource's buttons.
    std::unique_ptr<QMenu> popup(again.CreateExpandPopup("Standard", nullptr));
    // The command sits one level down, in a submenu of the pop-up, so the search goes through the
    // actions of each submenu.
    QAction* reset = nullptr;
    for (QAction* a : popup->actions())
        if (a->menu())
            for (QAction* b : a->menu()->actions())
                if (b->text() == "&Reset Toolbar")
                    reset = b;
    ASSERT_NE(reset, nullptr);
    reset->trigger();
    EXPECT_EQ(Formats(again.BarControls("Standard")).size(), 34u);
    EXPECT_EQ(again.ToolBar("Standard")->actions().front()->data().toUInt(), ID_FILE_NEW);
    // rfind with start 0 finds the text only at the very beginning, so this is a prefix test. The
    // stored list has changed without another SaveCommandBars: the reset itself writes it.
    EXPECT_EQ(GetProfileString("CommandBars", "Standard.Controls").rfind("57600,57601,57603,0,", 0), 0u);

    // A stored list with nothing usable leaves the resource's buttons.
    WriteProfileString("CommandBars", "Tools.Controls", "junk,4242");
    CMainFrame third;
    ASSERT_TRUE(third.LoadFrame());
    // The first frame serves as the measure because this test leaves its Tools bar alone.
    EXPECT_EQ(third.ToolBar("Tools")->actions().size(), frame.ToolBar("Tools")->actions().size());

    // A list of 20000 copies of the File menu: the bar shows it once.
    std::string menus = "57600";
    for (int i = 0; i < 20000; ++i)
        menus += ",m0";
    WriteProfileString("CommandBars", "Standard.Controls", menus);
    CMainFrame fourth;
    ASSERT_TRUE(fourth.LoadFrame());
    // The same rule as in ParseList, seen through a whole frame: 20001 stored tokens end as two
    // controls, and the bar then holds exactly two actions.
    EXPECT_EQ(Formats(fourth.BarControls("Standard")), (std::vector<std::string>{"57600", "m0"}));
    EXPECT_EQ(fourth.ToolBar("Standard")->actions().size(), 2);
}
