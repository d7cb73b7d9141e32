/*
 * Builds and runs the main window: menus, tool bars, status bar, docking panes and their stored
 * layout. LoadFrame creates the parts in a fixed order, then ShowFrame places the window. A
 * command has one shared action, made on demand and used by menus, bars and shortcuts alike; the
 * router offers it to the view, the document, the frame and the application. A bar is rebuilt from
 * its list of controls after a change. The window follows the document through a subscription, and
 * an application-wide event filter handles drags onto bars, expand buttons and lock keys.
 */
#include "frame/MainFrame.h"

#include "frame/CommandBarTheme.h"
#include "frame/CustomizeSheet.h"
#include "frame/DockingPaneTheme.h"
#include "frame/DroppedImageFiles.h"
#include "frame/FramePlacement.h"
#include "frame/FrameStatusBar.h"
#include "frame/IFrameDocument.h"
#include "frame/IFrameView.h"
#include "frame/MenuExpandItem.h"
#include "frame/ToolBarExpandButton.h"
#include "frame/PaneAutoHide.h"
#include "frame/PaneCaption.h"
#include "frame/PaneWrapper.h"
#include "frame/ToolbarIcons.h"
#include "panes/PaneDialog.h"
#include "platform/base/BusyFlag.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/ActionCommands.h"
#include "platform/qt/BusyGate.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MenuResource.h"
#include "platform/qt/PopupMenu.h"
#include "platform/qt/Profile.h"
#include "platform/qt/StringTable.h"
#include "platform/qt/SystemPath.h"
#include "platform/qt/TimerClock.h"
#include "platform/qt/TransientMenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

// One number can serve several of these names because menus, accelerators and tool bars each have
// their own loader.
constexpr unsigned kMainMenu = 128;
constexpr unsigned kAccelerators = 128;
constexpr unsigned kStandardBar = 128;
constexpr unsigned kToolsBar = 130;
constexpr unsigned kToolIcons = 136;
const char* const kLayoutSection = "DockingPaneLayouts";
const char* const kCommandBarsSection = "CommandBars";
// The object name of Qt's own overflow button, by which the event filter recognises it.
const char* const kExtensionButton = "qt_toolbar_ext_button";
// Actions a bar makes for itself (menu buttons), as opposed to the shared command actions.
const char* const kOwnedByBar = "ownedByBar";
// Bar buttons whose commands have no string and no menu text: the names lists show for them.
struct UnstrungCaption {
    unsigned id;
    const char* caption;
};
constexpr UnstrungCaption kUnstrungCaptions[] = {
    {ID_ZOOM_IN, "Zoom In"},
    {ID_ZOOM_OUT, "Zoom Out"},
    {ID_TEXT, "Quick Text"},
};

struct PanePlace {
    CMainFrame::PaneId id;
    Qt::DockWidgetArea area;
    QSize size;
    bool open;
};
// In creation order; the Quick Help pane goes below the source pane, in its column.
constexpr PanePlace kPanePlaces[] = {
    {CMainFrame::kLightsPane, Qt::BottomDockWidgetArea, {400, 150}, false},
    {CMainFrame::kStereoPane, Qt::BottomDockWidgetArea, {400, 150}, false},
    {CMainFrame::kGuidePane, Qt::BottomDockWidgetArea, {400, 150}, false},
    {CMainFrame::kCompositionPane, Qt::LeftDockWidgetArea, {200, 500}, true},
    {CMainFrame::kSourcePane, Qt::RightDockWidgetArea, {200, 250}, true},
    {CMainFrame::kQuickHelpPane, Qt::RightDockWidgetArea, {200, 120}, true},
};

// The panes that show only while their view mode is on.
constexpr std::pair<CMainFrame::PaneId, ViewMode> kModePanes[] = {
    {CMainFrame::kLightsPane, ViewMode::StageLights},
    {CMainFrame::kStereoPane, ViewMode::Stereo},
    {CMainFrame::kGuidePane, ViewMode::AutoMask},
};

// QRect::right() is the last pixel inside, while the CRect edge lies one past it: a QRect at 0
// with width 100 has right() 99 but gives a CRect right of 100. Hence the sums instead of right()
// and bottom().
CRect ToCRect(const QRect& r) { return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

CRect WorkArea()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return ToCRect(s ? s->availableGeometry() : QRect(0, 0, 1024, 768));
}

// The whole screen, not the work area: the stored corner is capped against this size. Without a
// primary screen both functions fall back to 1024 by 768.
CSize ScreenSize()
{
    QScreen* s = QGuiApplication::primaryScreen();
    const QSize size = s ? s->geometry().size() : QSize(1024, 768);
    return CSize(size.width(), size.height());
}

struct ToolBarResource {
    std::string name;
    std::vector<unsigned> buttons;
};

// A missing file, unreadable JSON or an unknown id all end in an empty name or button list and so
// in false. A button id of 0 stands for a separator.
bool LoadToolBarResource(unsigned id, ToolBarResource& out)
{
    QFile f(QStringLiteral(":/toolbars/toolbars.json"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject bar = QJsonDocument::fromJson(f.readAll()).object().value(QString::number(id)).toObject();
    out.name = bar.value("name").toString().toStdString();
    out.buttons.clear();
    for (const QJsonValue& v : bar.value("buttons").toArray())
        out.buttons.push_back(static_cast<unsigned>(v.toInt()));
    return !out.name.empty() && !out.buttons.empty();
}

} // namespace

CMainFrame::CMainFrame()
    : m_router([this]() -> std::vector<CCmdTarget*> {
          // While a render pumps events inside the progress dialog, no command runs.
          if (CBusyFlag::IsSet())
              return {};
          // The order is the order in which a command is offered. The members are read when the
          // router asks, so a view or document set later takes part without another registration.
          return {m_viewTarget, m_docTarget, this, m_appTarget};
      })
{
    m_actionCommands = new CActionCommands(m_router, this);
    // Makes an empty slot for each pane id now. SetPaneDialog refuses an id without a slot, and
    // this lets it be called before LoadFrame has made the docks.
    for (PaneId id : kPaneIds)
        m_panes[id];
    RegisterCommands();
    // The controls' context menus open through here, so their commands take the frame's routing.
    SetPopupMenuHandler([frame = QPointer<CMainFrame>(this)](unsigned menuId, CPoint screen) {
        // The handler is stored outside the frame and may outlive it; the QPointer is null by then
        // and the call reports that no menu opened.
        QMenu* menu = frame ? frame->CreatePopupMenu(menuId, frame) : nullptr;
        if (!menu)
            return false;
        CTransientMenu::PopUpOnce(menu, QPoint(screen.x, screen.y));
        return true;
    });
}

CMainFrame::~CMainFrame()
{
    // First, so that events sent while the dialogs and docks are destroyed no longer come through
    // eventFilter.
    QCoreApplication::instance()->removeEventFilter(this);
    // The pane dialogs go before the docks that hold them.
    for (auto& [id, slot] : m_panes)
        slot.dialog.reset();
}

void CMainFrame::RegisterCommands()
{
    OnCommand(ID_RESET_LAYOUT, [this](unsigned) { OnResetLayout(); });
    OnCommand(ID_CUSTOMIZE, [this](unsigned) { OnCustomize(); });
    OnCommand(ID_SHOW_QUICK_HELP, [this](unsigned) { ShowPane(kQuickHelpPane); });
    OnUpdateCommand(ID_SHOW_QUICK_HELP, [](CCmdUI&) {});
    OnCommand(ID_SHOW_COMPOSITION_PANE, [this](unsigned) { ShowPane(kCompositionPane); });
    OnCommand(ID_SHOW_SOURCE_PANE, [this](unsigned) { ShowPane(kSourcePane); });
    OnCommand(ID_SHOW_TUTORIAL, [this](unsigned) {
        if (m_openTutorial)
            m_openTutorial();
    });
    // Greyed until the program installs a tutorial to open.
    OnUpdateCommand(ID_SHOW_TUTORIAL, [this](CCmdUI& ui) { ui.Enable(static_cast<bool>(m_openTutorial)); });
    // isHidden, not isVisible: a bar whose window is minimised or not yet shown is not visible,
    // yet nobody has hidden it. The toggle, the check mark and the saved setting use the same
    // test.
    OnCommand(ID_VIEW_TOOLBAR, [this](unsigned) {
        if (QToolBar* bar = ToolBar("Standard"))
            bar->setVisible(bar->isHidden());
    });
    OnUpdateCommand(ID_VIEW_TOOLBAR, [this](CCmdUI& ui) {
        QToolBar* bar = ToolBar("Standard");
        ui.SetCheck(bar && !bar->isHidden());
    });
    OnCommand(ID_VIEW_STATUS_BAR, [this](unsigned) {
        if (m_statusBar)
            m_statusBar->setVisible(m_statusBar->isHidden());
    });
    OnUpdateCommand(ID_VIEW_STATUS_BAR, [this](CCmdUI& ui) { ui.SetCheck(m_statusBar && !m_statusBar->isHidden()); });
}

void CMainFrame::SetPaneDialog(PaneId paneId, std::unique_ptr<CPaneDialog> dialog)
{
    auto it = m_panes.find(paneId);
    if (it == m_panes.end())
        return;
    // The dialog's commands take the same route as those of menus and keys. Handing over a dialog
    // does not show it: OnDockingPaneNotify puts it into its dock when the pane opens. A dialog
    // set earlier is destroyed by the assignment.
    if (dialog)
        dialog->SetCommandHandler([this](unsigned id) { m_router.Execute(id); });
    it->second.dialog = std::move(dialog);
}

void CMainFrame::SetView(QWidget* view, IFrameView* keys, CCmdTarget* commands)
{
    m_view = keys;
    m_viewTarget = commands;
    // Setting the central widget makes the main window its owner and disposes of the one before,
    // such as the plain client area. A null view leaves the present widget in place, though the
    // key and command targets above have already changed.
    if (view && view != m_viewWidget) {
        m_viewWidget = view;
        setCentralWidget(view);
    }
}

void CMainFrame::SetActiveDocument(IFrameDocument* document, CCmdTarget* commands)
{
    m_document = document;
    m_docTarget = commands;
}

// --- Creation

void CMainFrame::PreCreateWindow()
{
    // With nothing usable stored the rectangle comes back empty, m_startRect stays null and
    // ShowFrame takes the default rectangle.
    const placement::FramePlacement p = placement::Read(WorkArea(), ScreenSize());
    m_startMaximized = p.maximized;
    m_startMinimized = p.minimized;
    if (!p.rect.IsRectEmpty())
        m_startRect = QRect(p.rect.left, p.rect.top, p.rect.Width(), p.rect.Height());
}

// The order matters. The menu and the bars supply the commands, pop-ups and default controls that
// the stored bar settings are checked against; the docks must exist before a layout can be
// restored, and the themes put a caption on each dock. After a success another call does nothing;
// a resource that fails to load returns false and leaves the frame marked as not created.
bool CMainFrame::LoadFrame()
{
    if (m_created)
        return true;
    PreCreateWindow();
    if (m_showSplash)
        m_showSplash(this);
    setWindowTitle(QString::fromStdString(LoadResString(AFX_IDS_APP_TITLE)));
    setWindowIcon(QIcon(QStringLiteral(":/icons/128.png")));
    if (!centralWidget()) {
        // The client area until the view comes.
        auto* client = new QWidget(this);
        client->setObjectName(QStringLiteral("Client"));
        client->setAutoFillBackground(true);
        QPalette pal = client->palette();
        pal.setColor(QPalette::Window, QColor(80, 85, 100));
        client->setPalette(pal);
        setCentralWidget(client);
    }

    m_statusBar = new CFrameStatusBar(this);
    setStatusBar(m_statusBar);

    if (!BuildMenuBar() || !BuildToolBar(kStandardBar, Qt::TopToolBarArea) || !BuildToolBar(kToolsBar, Qt::LeftToolBarArea))
        return false;
    if (!CAcceleratorTable::Load(kAccelerators, m_accelerators))
        return false;
    // Gathered in a set because setShortcuts replaces an action's keys: a command with two entries
    // in the table is handled once, with both keys together.
    std::set<unsigned> keyed;
    for (const CAcceleratorTable::Entry& e : m_accelerators.entries)
        keyed.insert(e.id);
    for (unsigned id : keyed) {
        QAction* a = CommandAction(id);
        a->setShortcuts(m_accelerators.KeysOf(id));
        addAction(a); // keys work also for commands that no menu or tool bar shows
    }
    LoadCommandBars();

    // The side areas take the corners, so the left and right panes run the full height and the
    // bottom panes lie between them.
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    CreatePanes();

    // Layouts: "Default" is stored once, at the first start, once the window has its size (see
    // ShowFrame); a stored working layout is applied.
    if (GetProfileInt("Settings", "Layoutsave", 0) != 0)
        LoadLayout("NormalLayout");
    InstallThemes();

    setAcceptDrops(true);
    // On the application rather than the frame: keys, bar drags and presses on expand buttons go
    // to other widgets, and this is how the frame sees them first.
    QCoreApplication::instance()->installEventFilter(this);
    if (GetProfileInt("Settings", "TutorialStart", 1) != 0)
        m_tutorialTimerId = CTimerClock::StartTimer(this, kTutorialDelayMs);
    m_actionCommands->SetIdleInterval(250);
    m_actionCommands->UpdateAll();
    m_created = true;
    return true;
}

void CMainFrame::ShowFrame()
{
    // The normal rectangle is kept apart from the maximised state: restoring a window that
    // opened maximised gives the stored rectangle, or a default one inside the work area.
    if (m_startRect.isNull()) {
        const CRect r = placement::DefaultNormalRect(WorkArea());
        m_startRect = QRect(r.left, r.top, r.Width(), r.Height());
    }
    // The stored rectangle as it is, also partly off the screen: only its corner's right and
    // bottom were capped when it was read. A window restored later is kept on the screen.
    setGeometry(m_startRect);
    if (m_startMinimized)
        showMinimized();
    else if (m_startMaximized)
        showMaximized();
    else
        showNormal();
    // The first-start layout is stored now and again once the window manager has given the
    // window its size: taken only now, it would keep the panes' sizes of a window not laid out.
    if (GetProfileInt("Settings", "Layoutsave", 0) == 0) {
        // Stored at once so that a default exists in any case. If the user opens, closes or
        // collapses a pane before the timer fires, the second capture is cancelled and this one
        // stays.
        SaveLayout("Default");
        WriteProfileInt("Settings", "Layoutsave", 1);
        m_defaultLayoutTimerId = CTimerClock::StartTimer(this, kLayoutSettleMs);
    }
}

void CMainFrame::StoreDefaultLayout()
{
    // The timer's id doubles as the sign that a capture is due. It is cleared before saving, as a
    // timer would otherwise keep firing and overwrite the default with later arrangements.
    if (!m_defaultLayoutTimerId)
        return;
    StopDefaultLayoutCapture();
    SaveLayout("Default");
}

void CMainFrame::StopDefaultLayoutCapture()
{
    if (m_defaultLayoutTimerId)
        CTimerClock::KillTimer(this, m_defaultLayoutTimerId);
    m_defaultLayoutTimerId = 0;
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Still being sized: the first-start layout waits until the size holds.
    if (m_defaultLayoutTimerId) {
        // Each resize starts the wait anew, so the layout is stored kLayoutSettleMs after the last
        // one, not after the first.
        CTimerClock::KillTimer(this, m_defaultLayoutTimerId);
        m_defaultLayoutTimerId = CTimerClock::StartTimer(this, kLayoutSettleMs);
    }
}

// Works through the items recursively. With ownActions the items are new actions bound to the same
// commands; without it they are the shared ones, so their state and shortcuts match those on the
// bars.
void CMainFrame::FillMenu(QMenu* menu, const std::vector<CMenuResource::Item>& items, bool ownActions)
{
    m_actionCommands->WatchMenu(menu);
    for (const CMenuResource::Item& item : items) {
        const QString text = QString::fromStdString(item.text);
        if (item.separator) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            FillMenu(ownActions ? CTransientMenu::AddSubmenu(menu, text) : menu->addMenu(text), item.children,
                     ownActions);
        } else if (ownActions) {
            // A pop-up menu's item keeps its own text; the command is the same as elsewhere.
            auto* a = new QAction(text, menu);
            m_actionCommands->Bind(a, item.id);
            menu->addAction(a);
        } else {
            // The action is shared, so this text also becomes its text wherever else it appears;
            // when two menus name one command differently, the one filled last wins.
            QAction* a = CommandAction(item.id);
            a->setText(text);
            menu->addAction(a);
        }
    }
}

bool CMainFrame::BuildMenuBar()
{
    CMenuResource res;
    if (!CMenuResource::Load(kMainMenu, res))
        return false;
    menuBar()->setObjectName(QStringLiteral("Menu Bar"));
    for (const CMenuResource::Item& popup : res.popups)
        FillMenu(menuBar()->addMenu(QString::fromStdString(popup.text)), popup.children, false);
    // A std::function, because the lambda calls itself for nested pop-ups. It records the ids of
    // real commands; separators and ids of 0 are passed over.
    std::function<void(const std::vector<CMenuResource::Item>&)> collect = [&](const auto& items) {
        for (const CMenuResource::Item& item : items) {
            if (item.IsPopup())
                collect(item.children);
            else if (!item.separator && item.id != 0)
                m_knownCommands.insert(item.id);
        }
    };
    for (const CMenuResource::Item& popup : res.popups)
        collect(popup.children);
    // Moved last, since the loops above still read res. The frame keeps the resource for the
    // Customize sheet and for bar buttons that open one of these pop-ups.
    m_mainMenu = std::move(res);
    return true;
}

// The resource's first pop-up supplies the items and its title is not shown. Returns null when the
// resource is missing or has no pop-up, which callers must check.
QMenu* CMainFrame::CreatePopupMenu(unsigned resourceId, QWidget* parent)
{
    CMenuResource res;
    if (!CMenuResource::Load(resourceId, res) || res.popups.empty())
        return nullptr;
    auto* menu = new CTransientMenu(parent);
    FillMenu(menu, res.popups.front().children, true);
    return menu;
}

// The one place where shared actions are made: the first request creates and binds the action,
// later ones get the same object. Changing its icon, text or shortcut therefore shows in menus,
// bars and pop-ups together. The frame owns these actions, so they survive the rebuilding of a
// bar.
QAction* CMainFrame::CommandAction(unsigned id)
{
    auto it = m_actions.find(id);
    if (it != m_actions.end())
        return it->second;
    auto* a = new QAction(this);
    const std::string tip = ResStringTooltip(id);
    if (!tip.empty())
        a->setToolTip(QString::fromStdString(tip));
    a->setStatusTip(QString::fromStdString(ResStringPrompt(id)));
    m_actionCommands->Bind(a, id);
    m_actions[id] = a;
    return a;
}

bool CMainFrame::BuildToolBar(unsigned resourceId, Qt::ToolBarArea area)
{
    ToolBarResource res;
    if (!LoadToolBarResource(resourceId, res))
        return false;
    const QImage strip = toolbar_icons::DrawStrip(res.buttons);
    auto* bar = new QToolBar(QString::fromStdString(res.name), this);
    bar->setObjectName(QString::fromStdString(res.name));
    bar->setIconSize(QSize(toolbar_icons::kSize, toolbar_icons::kSize));
    bar->setAcceptDrops(true); // commands dragged from the Customize sheet
    // Counts pictures, not entries: with buttons 10, 0, 11 the separator takes no picture and
    // command 11 gets picture 1.
    int index = 0;
    std::vector<CBarControl> controls;
    for (unsigned id : res.buttons) {
        if (id == 0) {
            controls.push_back(CBarControl::Separator());
            continue;
        }
        QAction* a = CommandAction(id);
        a->setIcon(toolbar_icons::IconAt(strip, index++));
        controls.push_back(CBarControl::Command(id));
        m_knownCommands.insert(id);
    }
    new CToolBarExpandButton(bar);
    m_toolBars[res.name] = bar;
    // A copy kept unchanged for Reset Toolbar and for stored settings that yield no controls; the
    // list in m_barControls is the one that gets edited. Both, and the entry in m_toolBars, must
    // be in place before RebuildToolBar looks the bar up by name.
    m_defaultControls[res.name] = controls;
    m_barControls[res.name] = std::move(controls);
    addToolBar(area, bar);
    RebuildToolBar(res.name);
    return true;
}

// Replaces the icons of shared actions, including those BuildToolBar gave them. If the resource or
// the picture strip fails, the present icons stay.
bool CMainFrame::RegisterToolbarIcons(unsigned resourceId)
{
    ToolBarResource res;
    if (!LoadToolBarResource(resourceId, res))
        return false;
    const QImage strip = toolbar_icons::LoadRemappedToolbarBitmap(toolbar_icons::DrawStrip(res.buttons));
    if (strip.isNull())
        return false;
    int index = 0;
    for (unsigned id : res.buttons)
        if (id != 0)
            CommandAction(id)->setIcon(toolbar_icons::IconAt(strip, index++));
    return true;
}

void CMainFrame::InstallThemes()
{
    RegisterToolbarIcons(kStandardBar);
    RegisterToolbarIcons(kToolIcons);
    // The application owns the style; the docking theme is shared by the style (pane tabs) and
    // the pane captions.
    auto* commandBars = new CCommandBarTheme(CThemeColorTable::Shared());
    // Made after the command-bar theme because both use the same table and the values written last
    // are in effect. It is handed over before the style is installed, so the first painting
    // already has it.
    m_dockingTheme = std::make_shared<CDockingPaneTheme>(CThemeColorTable::Shared());
    commandBars->SetDockingPaneTheme(m_dockingTheme);
    QApplication::setStyle(commandBars);
    QApplication::setPalette(commandBars->standardPalette());
    m_autoHide->SetTheme(m_dockingTheme);
    for (PaneId id : kPaneIds)
        if (QDockWidget* dock = Pane(id)) {
            auto* caption = new CPaneCaption(dock, m_dockingTheme);
            // The pane's id is captured by value, as the loop variable is gone when the pin is
            // clicked.
            connect(caption, &CPaneCaption::PinClicked, this,
                    [this, id] { CGuardedApplication::Reporting([&] { CollapsePane(id); }); });
            dock->setTitleBarWidget(caption);
        }
}

// Turns the bar's list of controls into actions, leaving out hidden and repeated ones. Since
// actions and controls then no longer match by position, m_actionControls notes for each action
// which control it came from; ControlAt needs that to place a drop.
void CMainFrame::RebuildToolBar(const std::string& name)
{
    QToolBar* bar = ToolBar(name);
    if (!bar)
        return;
    // Copied before clear(), which takes the actions off the bar without deleting them. Separators
    // and menu buttons belong to this bar and are deleted below; the shared command actions must
    // be left alive.
    const QList<QAction*> old = bar->actions();
    bar->clear();
    for (QAction* a : old) {
        if (a->isSeparator()) {
            delete a;
        } else if (a->property(kOwnedByBar).toBool()) {
            // An action does not own its menu, so the menu goes separately. The shared actions
            // shown in it belong to the frame and remain.
            delete a->menu();
            delete a;
        }
    }
    const std::set<unsigned>& hidden = m_hiddenButtons[name];
    std::vector<int>& actionControls = m_actionControls[name];
    actionControls.clear();
    // A separator waits here until a visible control follows, so none stands first, last or beside
    // another. For separator, A, separator, hidden B, separator, C, separator the bar shows A, a
    // line and C, and actionControls holds 1, 4, 5.
    int pendingSeparator = -1;
    std::set<unsigned> shown; // an action shows once on a bar, and so does a menu of the main menu's
    std::set<int> shownMenus;
    const std::vector<CBarControl>& controls = m_barControls[name];
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const CBarControl& c = controls[i];
        if (c.kind == CBarControl::kSeparator) {
            pendingSeparator = bar->actions().isEmpty() ? -1 : int(i);
            continue;
        }
        if (c.kind == CBarControl::kCommand && (hidden.count(c.id) || !shown.insert(c.id).second))
            continue;
        if (c.kind == CBarControl::kBuiltInMenu && !shownMenus.insert(c.menu).second)
            continue;
        if (pendingSeparator >= 0) {
            bar->addSeparator();
            actionControls.push_back(pendingSeparator);
        }
        pendingSeparator = -1;
        if (c.kind == CBarControl::kCommand) {
            bar->addAction(CommandAction(c.id));
        } else {
            // A drop-down menu: one of the main menu's pop-ups, or a menu of the user's.
            const bool builtIn = c.kind == CBarControl::kBuiltInMenu;
            // c.menu is used as an index without a test here, so a control must have been checked
            // against the number of pop-ups before it enters the list; the parser and the drag
            // reader are both given that number.
            const QString title = builtIn ? QString::fromStdString(m_mainMenu.popups[std::size_t(c.menu)].text)
                                          : QString::fromLatin1(CCustomizeSheet::kNewMenu);
            auto* menu = new QMenu(bar);
            if (builtIn) {
                FillMenu(menu, m_mainMenu.popups[std::size_t(c.menu)].children, false);
            } else {
                m_actionCommands->WatchMenu(menu);
                std::set<unsigned> inMenu;
                for (unsigned id : c.children)
                    if (inMenu.insert(id).second)
                        menu->addAction(CommandAction(id));
            }
            auto* a = new QAction(title, bar);
            // The mark by which the next rebuild tells this action, which it must delete, from the
            // shared ones.
            a->setProperty(kOwnedByBar, true);
            a->setMenu(menu);
            bar->addAction(a);
            // The button exists only once the action is on the bar. InstantPopup opens the menu on
            // a plain click, as this action has no command of its own.
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
                button->setPopupMode(QToolButton::InstantPopup);
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            }
        }
        actionControls.push_back(int(i));
    }
}

const std::vector<CBarControl>& CMainFrame::BarControls(const std::string& name) const
{
    // Static, so the reference returned for an unknown bar stays valid after the call.
    static const std::vector<CBarControl> none;
    auto it = m_barControls.find(name);
    return it == m_barControls.end() ? none : it->second;
}

void CMainFrame::InsertBarControl(const std::string& name, const CBarControl& control, int index)
{
    auto it = m_barControls.find(name);
    if (it == m_barControls.end())
        return;
    std::vector<CBarControl>& controls = it->second;
    // An index out of range, such as the -1 of a drop on an empty spot, means the end of the bar.
    if (index < 0 || index > int(controls.size()))
        index = int(controls.size());
    if (control.kind == CBarControl::kCommand || control.kind == CBarControl::kBuiltInMenu) {
        // A command or menu already on the bar moves to the new place.
        for (int i = int(controls.size()) - 1; i >= 0; --i) {
            // Removing an entry before the target shifts it: moving A to index 2 in A, B, C erases
            // index 0, lowers the target to 1 and gives B, A, C. Going backwards keeps the
            // remaining indexes valid. Separators and new menus are not removed, so a bar may hold
            // several.
            if (controls[std::size_t(i)] == control) {
                controls.erase(controls.begin() + i);
                if (i < index)
                    --index;
            }
        }
    }
    // Tested after the removal, so a control can still be moved within a full bar.
    if (controls.size() >= CBarControl::kMaxControls)
        return;
    controls.insert(controls.begin() + index, control);
    if (control.kind == CBarControl::kCommand)
        m_hiddenButtons[name].erase(control.id); // a command put on the bar shows there
    RebuildToolBar(name);
}

// Returns an index into the bar's list of controls, not into its visible actions, or -1 when no
// button is under the point. The flag after is written only on a hit, so callers set it
// beforehand.
int CMainFrame::ControlAt(const std::string& name, const QPoint& at, bool* after) const
{
    QToolBar* bar = ToolBar(name);
    auto it = m_actionControls.find(name);
    if (!bar || it == m_actionControls.end())
        return -1;
    const QList<QAction*> actions = bar->actions();
    for (qsizetype i = 0; i < actions.size() && i < qsizetype(it->second.size()); ++i) {
        QWidget* w = bar->widgetForAction(actions[i]);
        // A button that did not fit is hidden but may keep an old geometry; it must not catch the
        // drop.
        if (!w || w->isHidden() || !w->geometry().contains(at))
            continue;
        if (after) {
            const QRect g = w->geometry();
            *after = bar->orientation() == Qt::Horizontal ? at.x() >= g.center().x() : at.y() >= g.center().y();
        }
        return it->second[std::size_t(i)];
    }
    return -1;
}

bool CMainFrame::DropOnBar(const std::string& name, const QMimeData* mime, const QPoint& at)
{
    auto it = m_barControls.find(name);
    CBarControl control;
    // Both checks come before any change: an unknown bar or a drag without a usable control leaves
    // the bar as it is.
    if (it == m_barControls.end() ||
        !CCustomizeSheet::ControlFromMime(mime, [this](unsigned id) { return IsKnownCommand(id); },
                                          int(m_mainMenu.popups.size()), control))
        return false;
    bool after = false;
    const int index = ControlAt(name, at, &after);
    // A command dropped on a user's own menu goes into that menu instead of beside it; other kinds
    // of control are placed next to it.
    if (index >= 0 && it->second[std::size_t(index)].kind == CBarControl::kNewMenu &&
        control.kind == CBarControl::kCommand) {
        it->second[std::size_t(index)].children.push_back(control.id);
        RebuildToolBar(name);
        return true;
    }
    // A drop on the far half of control 3 inserts at 4, on its near half at 3, and beside the
    // buttons at the end.
    InsertBarControl(name, control, index < 0 ? -1 : index + (after ? 1 : 0));
    return true;
}

bool CMainFrame::HandleBarDrag(QToolBar* bar, QEvent* e)
{
    std::string name;
    for (const auto& [barName, b] : m_toolBars)
        if (b == bar)
            name = barName;
    if (name.empty())
        return false;
    // The enter and move events derive from QDropEvent, so one cast serves all three kinds the
    // filter passes in.
    auto* drop = static_cast<QDropEvent*>(e);
    if (!drop->mimeData() || !drop->mimeData()->hasFormat(CCustomizeSheet::kMimeType))
        return false; // files go on to the frame
    if (e->type() == QEvent::Drop) {
        if (!DropOnBar(name, drop->mimeData(), drop->position().toPoint()))
            return false;
        SaveCommandBars();
    }
    // A copy, so that the source of the drag is not asked to remove the entry from its list.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    return true;
}

// Made afresh at each opening, because what fits depends on the bar's present size. It holds the
// buttons that did not fit, then those the user hid, then a submenu to tick buttons on and off.
QMenu* CMainFrame::CreateExpandPopup(const std::string& name, QWidget* parent)
{
    QToolBar* bar = ToolBar(name);
    if (!bar)
        return nullptr;
    auto* menu = new CTransientMenu(parent);
    m_actionCommands->WatchMenu(menu);
    // The buttons that do not fit on the bar, under their captions (a tool's command has no menu
    // text of its own).
    for (QAction* a : bar->actions()) {
        QWidget* w = bar->widgetForAction(a);
        // The bar's layout hides the buttons it has no room for; visible ones need no place here.
        if (a->isSeparator() || !w || !w->isHidden())
            continue;
        const unsigned id = a->data().toUInt();
        if (!a->text().isEmpty() || a->menu() || id == 0) {
            menu->addAction(a);
            continue;
        }
        QAction* item = menu->addAction(a->icon(), CommandCaption(id));
        item->setShortcut(a->shortcut());
        item->setStatusTip(a->statusTip());
        item->setEnabled(a->isEnabled());
        item->setCheckable(a->isCheckable());
        item->setChecked(a->isChecked());
        connect(item, &QAction::triggered, a, &QAction::trigger);
    }
    // The buttons the user hid, behind the expand item.
    QList<QAction*> hidden;
    for (const CBarControl& c : m_barControls[name])
        if (c.kind == CBarControl::kCommand && m_hiddenButtons[name].count(c.id))
            hidden.append(CommandAction(c.id));
    if (!hidden.isEmpty())
        CMenuExpandItem::Append(menu, hidden);
    if (!menu->isEmpty())
        menu->addSeparator();
    QMenu* choose = CTransientMenu::AddSubmenu(menu, QStringLiteral("&Add or Remove Buttons"));
    // A command that occurs twice in the list gets one tick.
    std::set<unsigned> listed;
    for (const CBarControl& c : m_barControls[name]) {
        if (c.kind != CBarControl::kCommand || !listed.insert(c.id).second)
            continue;
        QAction* command = CommandAction(c.id);
        auto* toggle = choose->addAction(command->icon(), CommandCaption(c.id));
        toggle->setCheckable(true);
        toggle->setChecked(!m_hiddenButtons[name].count(c.id));
        const unsigned id = c.id;
        // Connected after setChecked, so setting the first tick does not rebuild and save the bar.
        // The name and id are captured by value, since the list of controls may have changed by
        // the time the user clicks.
        connect(toggle, &QAction::toggled, this, [this, name, id](bool on) {
            CGuardedApplication::Reporting([&] {
                SetToolBarButtonShown(name, id, on);
                SaveCommandBars();
            });
        });
    }
    choose->addSeparator();
    // Back to the bar's first buttons: drops what was dragged onto it and shows what was hidden.
    connect(choose->addAction(QStringLiteral("&Reset Toolbar")), &QAction::triggered, this, [this, name] {
        CGuardedApplication::Reporting([&] {
            m_barControls[name] = m_defaultControls[name];
            m_hiddenButtons[name].clear();
            RebuildToolBar(name);
            SaveCommandBars();
        });
    });
    QAction* customize = CommandAction(ID_CUSTOMIZE);
    if (customize->text().isEmpty())
        customize->setText(QStringLiteral("Customize..."));
    choose->addAction(customize);
    return menu;
}

// Tries the tooltip, then the menu text without its marks, then the table of fixed captions; the
// result is empty when none of them knows the command.
QString CMainFrame::CommandCaption(unsigned id)
{
    QAction* command = CommandAction(id);
    QString text = command->toolTip();
    // A tooltip that is merely the command's number counts as no tooltip.
    if (text.isEmpty() || text == QString::number(id))
        text = QString::fromStdString(CCustomizeSheet::PlainText(command->text().toStdString()));
    if (text.isEmpty())
        for (const UnstrungCaption& u : kUnstrungCaptions)
            if (u.id == id)
                text = QString::fromLatin1(u.caption);
    return text;
}

QToolBar* CMainFrame::ToolBar(const std::string& name) const
{
    auto it = m_toolBars.find(name);
    return it == m_toolBars.end() ? nullptr : it->second;
}

void CMainFrame::SetStatusText(int pane, const std::string& text)
{
    // Before LoadFrame has made the status bar the text is dropped.
    if (m_statusBar)
        m_statusBar->SetPaneText(pane, text);
}

// --- Panes

void CMainFrame::CreatePanes()
{
    // Made before the docks, as ShowPane and ClosePane use it at the end of this method.
    m_autoHide = new CPaneAutoHide(this);
    connect(m_autoHide, &CPaneAutoHide::RestoreRequested, this, [this](QDockWidget* dock) {
        for (const auto& [id, slot] : m_panes)
            if (slot.dock == dock) {
                const PaneId paneId = id;
                CGuardedApplication::Reporting([&] { ShowPane(paneId); });
                return;
            }
    });
    for (const PanePlace& place : kPanePlaces) {
        auto* dock = new QDockWidget(QString::fromStdString(LoadResString(unsigned(place.id))), this);
        // Qt finds the docks of a saved state by object name: a changed name would cut stored
        // layouts off from their panes.
        dock->setObjectName(QStringLiteral("Pane%1").arg(place.id));
        auto* wrapper = new CPaneWrapper(dock);
        // Holds the place until the pane's dialog is put in, which OnDockingPaneNotify does when
        // the pane first shows.
        auto* empty = new QWidget(wrapper);
        empty->setMinimumSize(60, 40);
        wrapper->SetClient(empty);
        dock->setWidget(wrapper);
        m_panes[place.id].dock = dock;
        // Splits the source pane's place, so the source pane must come earlier in kPanePlaces.
        if (place.id == kQuickHelpPane)
            splitDockWidget(Pane(kSourcePane), dock, Qt::Vertical);
        else
            addDockWidget(place.area, dock);
        const PaneId id = place.id;
        // Also fires when a pane behind another tab comes to the front, so its dialog is created
        // then and not before it is needed.
        connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
            if (visible)
                CGuardedApplication::Reporting([&] { OnDockingPaneNotify(1, id); });
        });
    }
    resizeDocks({Pane(kCompositionPane), Pane(kSourcePane)}, {200, 200}, Qt::Horizontal);
    resizeDocks({Pane(kSourcePane), Pane(kQuickHelpPane)}, {250, 120}, Qt::Vertical);
    // A second pass, so that splitting and sizing are done while the docks are all in place and
    // none has been closed yet.
    for (const PanePlace& place : kPanePlaces) {
        if (place.open)
            ShowPane(place.id);
        else
            ClosePane(place.id);
    }
}

QDockWidget* CMainFrame::Pane(PaneId paneId) const
{
    auto it = m_panes.find(paneId);
    return it == m_panes.end() ? nullptr : it->second.dock;
}

CPaneDialog* CMainFrame::GetPaneDialog(PaneId paneId) const
{
    auto it = m_panes.find(paneId);
    return it == m_panes.end() ? nullptr : it->second.dialog.get();
}

void CMainFrame::ShowPane(PaneId paneId)
{
    QDockWidget* dock = Pane(paneId);
    if (!dock)
        return;
    // The layout is no longer the first start's.
    StopDefaultLayoutCapture();
    m_autoHide->Forget(dock);
    dock->show();
    dock->raise();
    // Called directly as well, because visibilityChanged does not come for a pane that was already
    // visible or while the window itself is not shown.
    OnDockingPaneNotify(1, paneId);
}

void CMainFrame::ClosePane(PaneId paneId)
{
    StopDefaultLayoutCapture();
    if (QDockWidget* dock = Pane(paneId)) {
        m_autoHide->Forget(dock);
        // A pane that closes with the keyboard focus (one of its buttons) leaves it to the view,
        // not to the next control of the window.
        const QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : focusWidget();
        // Found before hide(), which would already move the focus elsewhere. The window's own
        // focus widget stands in when the application has none, as when it is inactive.
        const bool hadFocus = focus && dock->isAncestorOf(focus);
        dock->hide();
        // The view takes the pane's room now, not at the next pass of the event loop: what follows
        // the closing (a zoom to fit) sees the view at its new size.
        if (QLayout* frameLayout = layout())
            frameLayout->activate();
        if (hadFocus && m_viewWidget)
            m_viewWidget->setFocus();
    }
}

// A collapsed pane is hidden too but counts as open, since it can still be reached from the edge
// of the window. A pane without a dock counts as closed.
bool CMainFrame::IsPaneClosed(PaneId paneId) const
{
    QDockWidget* dock = Pane(paneId);
    return !dock || (dock->isHidden() && !m_autoHide->IsCollapsed(dock));
}

void CMainFrame::CollapsePane(PaneId paneId)
{
    if (m_autoHide && m_autoHide->Collapse(Pane(paneId)))
        StopDefaultLayoutCapture();
}

bool CMainFrame::IsPaneCollapsed(PaneId paneId) const
{
    QDockWidget* dock = Pane(paneId);
    return dock && m_autoHide->IsCollapsed(dock);
}

// Puts a pane's dialog into its dock the first time the pane shows. Several paths lead here for
// the same pane, so it must tolerate repeated calls: once the dialog is the wrapper's client
// nothing more happens. The result tells whether the action was the showing one, not whether a
// dialog went in.
BOOL CMainFrame::OnDockingPaneNotify(int action, PaneId paneId)
{
    if (action != 1)
        return FALSE;
    auto it = m_panes.find(paneId);
    if (it == m_panes.end() || !it->second.dock || !it->second.dialog)
        return TRUE;
    auto* wrapper = qobject_cast<CPaneWrapper*>(it->second.dock->widget());
    CPaneDialog* dialog = it->second.dialog.get();
    if (!wrapper || wrapper->Client() == dialog)
        return TRUE;
    // When creation fails the placeholder stays, and the next time the pane shows it is tried
    // again.
    if (!dialog->IsCreated() && !dialog->Create(wrapper))
        return TRUE;
    dialog->setFont(menuBar()->font()); // the command bars' font
    // SetClient hands back the former client, here the placeholder, which is no longer needed.
    delete wrapper->SetClient(dialog);
    return TRUE;
}

// --- Layouts and command bars

bool CMainFrame::SaveLayout(const std::string& name)
{
    const QByteArray state = saveState();
    // The window state keeps a collapsed pane as a hidden one: which panes are collapsed is kept
    // beside it.
    std::string collapsed;
    // Writes the ids joined by commas, or an empty string when none is collapsed, so that an older
    // list under this name does not linger.
    for (PaneId id : kPaneIds)
        if (IsPaneCollapsed(id))
            collapsed += (collapsed.empty() ? "" : ",") + std::to_string(int(id));
    WriteProfileString(kLayoutSection, name + ".Collapsed", collapsed);
    return WriteProfileBinary(kLayoutSection, name, std::vector<unsigned char>(state.begin(), state.end()));
}

bool CMainFrame::LoadLayout(const std::string& name)
{
    const std::vector<unsigned char> data = GetProfileBinary(kLayoutSection, name);
    // Nothing stored: returns before anything is touched, and the present arrangement stays.
    if (data.empty())
        return false;
    // A layout places the panes; which tool bars show is the command bars' own setting.
    std::map<QToolBar*, bool> shown;
    // Noted now because restoreState also shows and hides tool bars; the loop after it puts them
    // back.
    for (const auto& [barName, bar] : m_toolBars)
        shown[bar] = !bar->isHidden();
    if (m_autoHide)
        for (QDockWidget* dock : m_autoHide->Collapsed())
            m_autoHide->Forget(dock);
    const bool ok = restoreState(QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    if (m_autoHide)
        m_autoHide->SyncBars();
    for (const auto& [bar, visible] : shown)
        bar->setVisible(visible);
    if (ok) {
        // A mode's pane belongs to its mode: a layout stored while the mode was on does not
        // bring it back without it.
        for (const auto& [pane, mode] : kModePanes)
            if (QDockWidget* dock = Pane(pane); dock && (!m_document || !m_document->IsModeOn(mode)))
                dock->hide();
        // The panes the layout had collapsed collapse again, those of modes that are off aside.
        const QString collapsed = QString::fromStdString(GetProfileString(kLayoutSection, name + ".Collapsed"));
        for (const QString& part : collapsed.split(u',', Qt::SkipEmptyParts)) {
            // A number without a pane is passed over below, so a damaged list does no more than
            // leave panes uncollapsed.
            const auto it = m_panes.find(PaneId(part.toInt()));
            const bool modeOff = std::any_of(std::begin(kModePanes), std::end(kModePanes), [&](const auto& m) {
                return m.first == PaneId(part.toInt()) && (!m_document || !m_document->IsModeOn(m.second));
            });
            if (!m_autoHide || it == m_panes.end() || !it->second.dock || modeOff)
                continue;
            // The restored state has it hidden, so it is shown first and then collapsed.
            it->second.dock->show();
            m_autoHide->Collapse(it->second.dock);
        }
        // Open and collapsed panes get their dialogs here; restoring alone need not report a pane
        // as newly visible.
        for (PaneId id : kPaneIds)
            if (!IsPaneClosed(id))
                OnDockingPaneNotify(1, id);
    }
    return ok;
}

// The result is not used: without a stored default the panes simply stay.
void CMainFrame::OnResetLayout() { LoadLayout("Default"); }

void CMainFrame::SaveCommandBars()
{
    for (const auto& [name, bar] : m_toolBars) {
        // Three keys per bar, named after it. Hidden commands 3 and 7 are stored as "3,7";
        // LoadCommandBars reads the same three keys, so both must change together.
        WriteProfileInt(kCommandBarsSection, name + ".Visible", bar->isHidden() ? 0 : 1);
        std::string hidden;
        for (unsigned id : m_hiddenButtons[name])
            hidden += (hidden.empty() ? "" : ",") + std::to_string(id);
        WriteProfileString(kCommandBarsSection, name + ".Hidden", hidden);
        WriteProfileString(kCommandBarsSection, name + ".Controls", CBarControl::Format(m_barControls[name]));
    }
}

void CMainFrame::LoadCommandBars()
{
    for (const auto& [name, bar] : m_toolBars) {
        bar->setVisible(GetProfileInt(kCommandBarsSection, name + ".Visible", 1) != 0);
        std::set<unsigned>& hidden = m_hiddenButtons[name];
        hidden.clear();
        const QString list = QString::fromStdString(GetProfileString(kCommandBarsSection, name + ".Hidden"));
        for (const QString& part : list.split(u',', Qt::SkipEmptyParts))
            hidden.insert(part.toUInt());
        // A stored list of controls replaces the resource's; one that holds nothing usable does not.
        const std::string stored = GetProfileString(kCommandBarsSection, name + ".Controls");
        // The check for known commands and the number of pop-ups come from the loaded menu and
        // bars, which is why this runs after them.
        std::vector<CBarControl> controls = CBarControl::ParseList(
            stored, [this](unsigned id) { return IsKnownCommand(id); }, int(m_mainMenu.popups.size()));
        m_barControls[name] = controls.empty() ? m_defaultControls[name] : std::move(controls);
        RebuildToolBar(name);
    }
}

// Changes the bar in memory only; the caller stores the setting.
void CMainFrame::SetToolBarButtonShown(const std::string& name, unsigned id, bool shown)
{
    if (shown)
        m_hiddenButtons[name].erase(id);
    else
        m_hiddenButtons[name].insert(id);
    RebuildToolBar(name);
}

void CMainFrame::OnCustomize()
{
    if (m_toolBars.empty())
        return;
    // One sheet at a time: asked again, the open one comes to the front.
    if (m_customizeSheet) {
        m_customizeSheet->show();
        m_customizeSheet->raise();
        m_customizeSheet->activateWindow();
        return;
    }
    CCustomizeSheet sheet(m_mainMenu, [this](unsigned id) { return CommandAction(id); }, this);
    // Points at an object on the stack, so it is cleared again before this method returns.
    m_customizeSheet = &sheet;
    // Until the sheet closes; a modal window would keep the drags from its list off the bars.
    QEventLoop loop;
    // The local loop keeps this call, and the sheet with it, alive until the user closes the
    // sheet, while the other windows still get their events.
    connect(&sheet, &QDialog::finished, &loop, &QEventLoop::quit);
    sheet.show();
    loop.exec();
    m_customizeSheet = nullptr;
    SaveCommandBars();
}

// The bars and the dock areas have no context menu: Qt's own would offer every pane, the modes'
// panes included, outside their modes.
QMenu* CMainFrame::createPopupMenu() { return nullptr; }

// --- Window events

bool CMainFrame::event(QEvent* e)
{
    // Taken here because QMainWindow would show the tip as a temporary message over the panes. An
    // empty tip, sent when the pointer leaves an item, brings back the idle text.
    if (e->type() == QEvent::StatusTip) {
        if (m_statusBar)
            m_statusBar->ShowPrompt(static_cast<QStatusTipEvent*>(e)->tip().toStdString());
        return true;
    }
    return QMainWindow::event(e);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e)
{
    // Looks at the key without using it up: the event goes on to its receiver.
    if (m_statusBar && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease))
        m_statusBar->UpdateIndicators(static_cast<QKeyEvent*>(e)->nativeModifiers());
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (auto* bar = qobject_cast<QToolBar*>(watched)) {
            bool handled = false;
            // A failure counts as handled: it has been reported, and the drag must not go on to
            // another handler.
            if (!CGuardedApplication::Reporting([&] { handled = HandleBarDrag(bar, e); }) || handled)
                return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        // A tool bar's expand button opens its pop-up (Qt's own would widen the bar).
        auto* button = qobject_cast<QToolButton*>(watched);
        if (!button || (!qobject_cast<CToolBarExpandButton*>(button) &&
                        button->objectName() != QLatin1String(kExtensionButton)))
            break;
        auto* bar = qobject_cast<QToolBar*>(button->parentWidget());
        const auto mine = std::find_if(m_toolBars.begin(), m_toolBars.end(), [bar](const auto& b) { return b.second == bar; });
        if (!bar || mine == m_toolBars.end())
            break;
        // A double click opens the pop-up like a press. Releases and other mouse buttons are
        // swallowed as well, as the button's own handling would otherwise run.
        if (e->type() != QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            QMenu* popup = nullptr;
            if (!CGuardedApplication::Reporting([&] { popup = CreateExpandPopup(mine->first, this); }))
                return true;
            // The button shows checked while its pop-up is open.
            if (button->isCheckable()) {
                button->setChecked(true);
                connect(popup, &QMenu::aboutToHide, button, [button] { button->setChecked(false); });
            }
            const bool horizontal = bar->orientation() == Qt::Horizontal;
            // QRect's bottom and right are the last pixels inside, so one more puts the pop-up
            // just outside: a button 20 pixels high opens it at y = 20.
            const QPoint corner = horizontal ? button->rect().bottomLeft() + QPoint(0, 1)
                                             : button->rect().topRight() + QPoint(1, 0);
            CTransientMenu::PopUpOnce(popup, button->mapToGlobal(corner));
        }
        return true;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // The layout stored from here on is the working one; the default must not be taken from a
    // window that is closing.
    StopDefaultLayoutCapture();
    // A failure while storing the bars, the placement or the layout is reported here; the save
    // question comes all the same.
    CGuardedApplication::Reporting([&] {
        SaveCommandBars();
        const CRect work = WorkArea();
        const Qt::WindowStates state = windowState();
        // Minimised is tested first, because a window minimised from the maximised state carries
        // both flags.
        const int show = state & Qt::WindowMinimized   ? placement::kShowMinimized
                         : state & Qt::WindowMaximized ? placement::kShowMaximized
                                                       : placement::kShowNormal;
        // The rectangle the window has when restored, even if it is maximised now; storing the
        // present one would lose it.
        const QRect normal = normalGeometry();
        placement::Write(show,
                         normal.isValid() && !normal.isEmpty() ? ToCRect(normal) : placement::DefaultNormalRect(work),
                         work);
        // The working layout, which the next start applies.
        SaveLayout("NormalLayout");
    });
    // A failure while asking to save keeps the window open with the user's work.
    bool close = false;
    CGuardedApplication::Reporting([&] { close = !m_document || m_document->SaveModified(); });
    if (!close) {
        e->ignore();
        return;
    }
    e->accept();
}

void CMainFrame::timerEvent(QTimerEvent* e)
{
    // The timers' ids are 0 while they are not running, which matches no running timer.
    if (e->timerId() == m_tutorialTimerId) {
        CGuardedApplication::Reporting([&] { OnTimer(kTutorialTimer); });
        return;
    }
    if (e->timerId() == m_defaultLayoutTimerId) {
        CGuardedApplication::Reporting([&] { StoreDefaultLayout(); });
        return;
    }
    QMainWindow::timerEvent(e);
}

void CMainFrame::OnTimer(unsigned id)
{
    if (id != kTutorialTimer)
        return;
    // Stopped before the tutorial opens, so it opens once even if opening it lets further timer
    // events through.
    if (m_tutorialTimerId) {
        CTimerClock::KillTimer(this, m_tutorialTimerId);
        m_tutorialTimerId = 0;
    }
    if (m_openTutorial)
        m_openTutorial();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    // Accepts anything with URLs; which files are taken is decided in OnDropFiles.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    CGuardedApplication::Reporting([&] {
        std::vector<std::string> files;
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile())
                files.push_back(systempath::FromUrl(url));
        // Taken after the drag has ended, as the view's drops are.
        CBusyGate::RunAfterEvent(this, [this, files = std::move(files), at = mapToGlobal(e->position().toPoint())] {
            // Runs when the drop event no longer exists, hence the file list and the screen point
            // were taken from it beforehand.
            OnDropFiles(files, at);
        });
    });
    e->acceptProposedAction();
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& files, const QPoint& globalPoint)
{
    // A pane is under the point when the point's x lies strictly between the pane window's left
    // and right edges, taken from the left edge of the frame's window rectangle: only x is
    // tested, so a drop anywhere in a pane's column counts.
    const int x = mapFromGlobal(globalPoint).x();
    const int frameLeft = frameGeometry().left();
    auto under = [&](PaneId paneId) {
        CPaneDialog* d = GetPaneDialog(paneId);
        if (!d || !d->IsCreated())
            return false;
        // With the frame's left edge at 100 and the dialog at screen x 900, left is 800; a dialog
        // 200 pixels wide then takes points from 801 to 999.
        const int left = d->mapToGlobal(QPoint(0, 0)).x() - frameLeft;
        return x > left && x < left + d->width();
    };
    const bool overComposition = under(kCompositionPane);
    const bool overSource = !overComposition && under(kSourcePane);
    std::vector<std::string> accepted;
    for (const std::string& f : files)
        if (IsAcceptedImageFile(f))
            accepted.push_back(f);
    if (!m_document || accepted.empty())
        return;
    if (overComposition)
        m_document->SetBackdropFromFiles(accepted);
    else if (overSource)
        m_document->AddSourceFiles(accepted);
}

// --- The document's changes

void CMainFrame::ObserveDocument(CDocumentNotifier* changes)
{
    // Replaces the subscription held before, so the frame follows one document at a time; null
    // leaves it following none.
    m_documentChanges = changes ? changes->Subscribe([this](const CDocumentChange& c) { OnDocumentChange(c); })
                                : CDocumentNotifier::CSubscription();
}

// The last, generic handler takes the kinds of change not named here and does nothing, so a new
// kind is ignored until a handler is added for it.
void CMainFrame::OnDocumentChange(const CDocumentChange& change)
{
    // The panes follow the document themselves; the frame keeps its title and status text and
    // shows and closes the panes of the modes.
    std::visit(Overloaded{
                   [this](const CDocumentChange::CurrentSource& c) {
                       // The index counts from 0 and the text from 1: index 0 shows "Object 1".
                       SetStatusText(1, "Object " + std::to_string(c.index + 1));
                   },
                   [this](const CDocumentChange::EditStatus& c) { SetStatusText(1, c.text); },
                   [this](const CDocumentChange::Title& c) {
                       const std::string app = LoadResString(AFX_IDS_APP_TITLE);
                       setWindowTitle(QString::fromStdString(c.title.empty() ? app : c.title + " - " + app));
                   },
                   [this](const CDocumentChange::Mode& c) { FollowMode(c.mode); },
                   [](const auto&) {},
               },
               change.what);
}

void CMainFrame::FollowMode(ViewMode mode)
{
    // A mode other than the first two leads to the guide pane, so a new mode with a pane of its
    // own needs a case here.
    const PaneId id = mode == ViewMode::StageLights ? kLightsPane : mode == ViewMode::Stereo ? kStereoPane : kGuidePane;
    if (m_document && m_document->IsModeOn(mode)) {
        ShowPane(id);
        return;
    }
    // The stereo and guide panes close only once they have their window.
    CPaneDialog* d = GetPaneDialog(id);
    if (IsPaneClosed(id) || (id != kLightsPane && (!d || !d->IsCreated())))
        return;
    ClosePane(id);
}

// Without a view the result is 0, the same as for a key the view did not use.
int CMainFrame::HandleViewKey(UINT virtualKey) { return m_view ? m_view->HandleKey(virtualKey, 0, 0) : 0; }

void CMainFrame::LoadSample(const std::string& keyword)
{
    // Lower case, so the keyword's spelling makes no difference to the document; without a
    // document the request is dropped.
    if (m_document)
        m_document->LoadSample(QString::fromStdString(keyword).toLower().toStdString());
}
