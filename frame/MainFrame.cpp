#include "frame/MainFrame.h"

#include "controls/PaneDialog.h"
#include "frame/CommandBarTheme.h"
#include "frame/DockingPaneTheme.h"
#include "frame/FramePlacement.h"
#include "frame/FrameStatusBar.h"
#include "frame/ICompositionPane.h"
#include "frame/IFrameDocument.h"
#include "frame/IFrameView.h"
#include "frame/IGuidePane.h"
#include "frame/ILightsPane.h"
#include "frame/IQuickHelpPane.h"
#include "frame/IStereoPane.h"
#include "frame/ISourcePane.h"
#include "frame/MenuResource.h"
#include "frame/PaneCaption.h"
#include "frame/PaneWrapper.h"
#include "frame/ToolbarIcons.h"
#include "platform/base/BusyFlag.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/ActionCommands.h"
#include "platform/qt/PopupMenu.h"
#include "platform/qt/Profile.h"
#include "platform/qt/StringTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

constexpr unsigned kMainMenu = 128;
constexpr unsigned kAccelerators = 128;
constexpr unsigned kStandardBar = 128;
constexpr unsigned kToolsBar = 130;
constexpr unsigned kToolIcons = 136;
const char* const kLayoutSection = "DockingPaneLayouts";
const char* const kCommandBarsSection = "CommandBars";

struct PanePlace {
    int id;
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

CRect ToCRect(const QRect& r) { return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

CRect WorkArea()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return ToCRect(s ? s->availableGeometry() : QRect(0, 0, 1024, 768));
}

struct ToolBarResource {
    std::string name;
    std::vector<unsigned> buttons;
};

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
          return {m_viewTarget, m_docTarget, this, m_appTarget};
      })
{
    m_actionCommands = new CActionCommands(m_router, this);
    for (int id : kPaneIds)
        m_panes[id];
    RegisterCommands();
    // The controls' context menus open through here, so their commands take the frame's routing.
    SetPopupMenuHandler([frame = QPointer<CMainFrame>(this)](unsigned menuId, CPoint screen) {
        QMenu* menu = frame ? frame->CreatePopupMenu(menuId, frame) : nullptr;
        if (!menu)
            return false;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QPoint(screen.x, screen.y));
        return true;
    });
}

CMainFrame::~CMainFrame()
{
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

void CMainFrame::SetPaneDialog(int paneId, std::unique_ptr<CPaneDialog> dialog)
{
    auto it = m_panes.find(paneId);
    if (it == m_panes.end())
        return;
    if (dialog)
        dialog->SetCommandHandler([this](unsigned id) { m_router.Execute(id); });
    it->second.dialog = std::move(dialog);
}

void CMainFrame::SetView(QWidget* view, IFrameView* keys, CCmdTarget* commands)
{
    m_view = keys;
    m_viewTarget = commands;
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
    const placement::FramePlacement p = placement::Read(WorkArea());
    m_startMaximized = p.maximized;
    if (!p.rect.IsRectEmpty())
        m_startRect = QRect(p.rect.left, p.rect.top, p.rect.Width(), p.rect.Height());
}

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
    std::set<unsigned> keyed;
    for (const CAcceleratorTable::Entry& e : m_accelerators.entries)
        keyed.insert(e.id);
    for (unsigned id : keyed) {
        QAction* a = CommandAction(id);
        a->setShortcuts(m_accelerators.KeysOf(id));
        addAction(a); // keys work also for commands that no menu or tool bar shows
    }
    LoadCommandBars();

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
    QCoreApplication::instance()->installEventFilter(this);
    if (GetProfileInt("Settings", "TutorialStart", 1) != 0)
        m_tutorialTimerId = startTimer(kTutorialDelayMs);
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
    setGeometry(m_startRect);
    if (m_startMaximized)
        showMaximized();
    else
        showNormal();
    QTimer::singleShot(0, this, &CMainFrame::KeepOnScreen);
    // The first-start layout is stored now and again once the window manager has given the
    // window its size: taken only now, it would keep the panes' sizes of a window not laid out.
    if (GetProfileInt("Settings", "Layoutsave", 0) == 0) {
        SaveLayout("Default");
        WriteProfileInt("Settings", "Layoutsave", 1);
        m_defaultLayoutTimerId = startTimer(kLayoutSettleMs);
    }
}

void CMainFrame::StoreDefaultLayout()
{
    if (!m_defaultLayoutTimerId)
        return;
    StopDefaultLayoutCapture();
    SaveLayout("Default");
}

void CMainFrame::StopDefaultLayoutCapture()
{
    if (m_defaultLayoutTimerId)
        killTimer(m_defaultLayoutTimerId);
    m_defaultLayoutTimerId = 0;
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Still being sized: the first-start layout waits until the size holds.
    if (m_defaultLayoutTimerId) {
        killTimer(m_defaultLayoutTimerId);
        m_defaultLayoutTimerId = startTimer(kLayoutSettleMs);
    }
}

void CMainFrame::FillMenu(QMenu* menu, const std::vector<CMenuResource::Item>& items, bool ownActions)
{
    m_actionCommands->WatchMenu(menu);
    for (const CMenuResource::Item& item : items) {
        const QString text = QString::fromStdString(item.text);
        if (item.separator) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            FillMenu(menu->addMenu(text), item.children, ownActions);
        } else if (ownActions) {
            // A pop-up menu's item keeps its own text; the command is the same as elsewhere.
            auto* a = new QAction(text, menu);
            m_actionCommands->Bind(a, item.id);
            menu->addAction(a);
        } else {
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
    return true;
}

QMenu* CMainFrame::CreatePopupMenu(unsigned resourceId, QWidget* parent)
{
    CMenuResource res;
    if (!CMenuResource::Load(resourceId, res) || res.popups.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    FillMenu(menu, res.popups.front().children, true);
    return menu;
}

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
    int index = 0;
    for (unsigned id : res.buttons) {
        if (id == 0)
            continue;
        QAction* a = CommandAction(id);
        a->setIcon(toolbar_icons::IconAt(strip, index++));
    }
    m_toolBars[res.name] = bar;
    m_toolBarButtons[res.name] = res.buttons;
    addToolBar(area, bar);
    RebuildToolBar(res.name);
    return true;
}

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
    m_dockingTheme = std::make_shared<CDockingPaneTheme>(CThemeColorTable::Shared());
    commandBars->SetDockingPaneTheme(m_dockingTheme);
    QApplication::setStyle(commandBars);
    QApplication::setPalette(commandBars->standardPalette());
    for (int id : kPaneIds)
        if (QDockWidget* dock = Pane(id))
            dock->setTitleBarWidget(new CPaneCaption(dock, m_dockingTheme));
}

void CMainFrame::RebuildToolBar(const std::string& name)
{
    QToolBar* bar = ToolBar(name);
    if (!bar)
        return;
    for (QAction* a : bar->actions())
        if (a->isSeparator())
            delete a;
    bar->clear();
    const std::set<unsigned>& hidden = m_hiddenButtons[name];
    bool pendingSeparator = false;
    for (unsigned id : m_toolBarButtons[name]) {
        if (id == 0) {
            pendingSeparator = !bar->actions().isEmpty();
        } else if (!hidden.count(id)) {
            if (pendingSeparator)
                bar->addSeparator();
            pendingSeparator = false;
            bar->addAction(CommandAction(id));
        }
    }
}

QToolBar* CMainFrame::ToolBar(const std::string& name) const
{
    auto it = m_toolBars.find(name);
    return it == m_toolBars.end() ? nullptr : it->second;
}

void CMainFrame::SetStatusText(int pane, const std::string& text)
{
    if (m_statusBar)
        m_statusBar->SetPaneText(pane, text);
}

// --- Panes

void CMainFrame::CreatePanes()
{
    for (const PanePlace& place : kPanePlaces) {
        auto* dock = new QDockWidget(QString::fromStdString(LoadResString(unsigned(place.id))), this);
        dock->setObjectName(QStringLiteral("Pane%1").arg(place.id));
        auto* wrapper = new CPaneWrapper(dock);
        auto* empty = new QWidget(wrapper);
        empty->setMinimumSize(60, 40);
        wrapper->SetClient(empty);
        dock->setWidget(wrapper);
        m_panes[place.id].dock = dock;
        if (place.id == kQuickHelpPane)
            splitDockWidget(Pane(kSourcePane), dock, Qt::Vertical);
        else
            addDockWidget(place.area, dock);
        const int id = place.id;
        connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
            if (visible)
                OnDockingPaneNotify(1, id);
        });
    }
    resizeDocks({Pane(kCompositionPane), Pane(kSourcePane)}, {200, 200}, Qt::Horizontal);
    resizeDocks({Pane(kSourcePane), Pane(kQuickHelpPane)}, {250, 120}, Qt::Vertical);
    for (const PanePlace& place : kPanePlaces) {
        if (place.open)
            ShowPane(place.id);
        else
            ClosePane(place.id);
    }
}

QDockWidget* CMainFrame::Pane(int paneId) const
{
    auto it = m_panes.find(paneId);
    return it == m_panes.end() ? nullptr : it->second.dock;
}

CPaneDialog* CMainFrame::GetPaneDialog(int paneId) const
{
    auto it = m_panes.find(paneId);
    return it == m_panes.end() ? nullptr : it->second.dialog.get();
}

void CMainFrame::ShowPane(int paneId)
{
    QDockWidget* dock = Pane(paneId);
    if (!dock)
        return;
    // The layout is no longer the first start's.
    StopDefaultLayoutCapture();
    dock->show();
    dock->raise();
    OnDockingPaneNotify(1, paneId);
}

void CMainFrame::ClosePane(int paneId)
{
    StopDefaultLayoutCapture();
    if (QDockWidget* dock = Pane(paneId))
        dock->hide();
}

bool CMainFrame::IsPaneClosed(int paneId) const
{
    QDockWidget* dock = Pane(paneId);
    return !dock || dock->isHidden();
}

BOOL CMainFrame::OnDockingPaneNotify(int action, int paneId)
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
    if (!dialog->IsCreated() && !dialog->Create(wrapper))
        return TRUE;
    dialog->setFont(menuBar()->font()); // the command bars' font
    delete wrapper->SetClient(dialog);
    return TRUE;
}

template <class T> T* CMainFrame::PaneAs(int paneId) const
{
    CPaneDialog* dialog = GetPaneDialog(paneId);
    return dialog && dialog->IsCreated() ? dynamic_cast<T*>(dialog) : nullptr;
}

// --- Layouts and command bars

bool CMainFrame::SaveLayout(const std::string& name)
{
    const QByteArray state = saveState();
    return WriteProfileBinary(kLayoutSection, name, std::vector<unsigned char>(state.begin(), state.end()));
}

bool CMainFrame::LoadLayout(const std::string& name)
{
    const std::vector<unsigned char> data = GetProfileBinary(kLayoutSection, name);
    if (data.empty())
        return false;
    // A layout places the panes; which tool bars show is the command bars' own setting.
    std::map<QToolBar*, bool> shown;
    for (const auto& [barName, bar] : m_toolBars)
        shown[bar] = !bar->isHidden();
    const bool ok = restoreState(QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    for (const auto& [bar, visible] : shown)
        bar->setVisible(visible);
    if (ok) {
        for (int id : kPaneIds)
            if (!IsPaneClosed(id))
                OnDockingPaneNotify(1, id);
    }
    return ok;
}

void CMainFrame::OnResetLayout() { LoadLayout("Default"); }

void CMainFrame::SaveCommandBars()
{
    for (const auto& [name, bar] : m_toolBars) {
        WriteProfileInt(kCommandBarsSection, name + ".Visible", bar->isHidden() ? 0 : 1);
        std::string hidden;
        for (unsigned id : m_hiddenButtons[name])
            hidden += (hidden.empty() ? "" : ",") + std::to_string(id);
        WriteProfileString(kCommandBarsSection, name + ".Hidden", hidden);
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
        RebuildToolBar(name);
    }
}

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
    // The tool bars and their buttons, each with a box that shows or hides it.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Customize"));
    auto* tree = new QTreeWidget(&dialog);
    tree->setHeaderHidden(true);
    for (const auto& [name, bar] : m_toolBars) {
        auto* top = new QTreeWidgetItem(tree, {QString::fromStdString(name)});
        top->setFlags(top->flags() | Qt::ItemIsUserCheckable);
        top->setCheckState(0, bar->isHidden() ? Qt::Unchecked : Qt::Checked);
        for (unsigned id : m_toolBarButtons[name]) {
            if (id == 0)
                continue;
            QAction* a = CommandAction(id);
            QString text = a->toolTip();
            if (text.isEmpty())
                text = QString::number(id);
            auto* item = new QTreeWidgetItem(top, {text});
            item->setIcon(0, a->icon());
            item->setData(0, Qt::UserRole, id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, m_hiddenButtons[name].count(id) ? Qt::Unchecked : Qt::Checked);
        }
    }
    tree->expandAll();
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        const bool on = item->checkState(0) == Qt::Checked;
        if (!item->parent()) {
            if (QToolBar* bar = ToolBar(item->text(0).toStdString()))
                bar->setVisible(on);
        } else {
            SetToolBarButtonShown(item->parent()->text(0).toStdString(), item->data(0, Qt::UserRole).toUInt(), on);
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    dialog.resize(280, 420);
    dialog.exec();
    SaveCommandBars();
}

QMenu* CMainFrame::createPopupMenu()
{
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    QAction* customize = CommandAction(ID_CUSTOMIZE);
    if (customize->text().isEmpty())
        customize->setText(QStringLiteral("Customize..."));
    menu->addAction(customize);
    return menu;
}

// --- Window events

bool CMainFrame::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        if (m_statusBar)
            m_statusBar->ShowPrompt(static_cast<QStatusTipEvent*>(e)->tip().toStdString());
        return true;
    }
    return QMainWindow::event(e);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (m_statusBar && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease))
        m_statusBar->UpdateIndicators(static_cast<QKeyEvent*>(e)->nativeModifiers());
    return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    SaveCommandBars();
    StopDefaultLayoutCapture();
    const CRect work = WorkArea();
    const bool maximized = windowState() & Qt::WindowMaximized;
    const QRect normal = normalGeometry();
    placement::Write(maximized,
                     normal.isValid() && !normal.isEmpty() ? ToCRect(normal) : placement::DefaultNormalRect(work),
                     work);
    // The working layout, which the next start applies.
    SaveLayout("NormalLayout");
    if (m_document && !m_document->SaveModified()) {
        e->ignore();
        return;
    }
    e->accept();
}

void CMainFrame::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Restored from maximised or minimised: the window manager places it first, then it is
    // checked (twice, as some managers apply the normal geometry in two steps).
    if (e->type() == QEvent::WindowStateChange && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized |
                                                                       Qt::WindowFullScreen))) {
        QTimer::singleShot(0, this, &CMainFrame::KeepOnScreen);
        QTimer::singleShot(300, this, &CMainFrame::KeepOnScreen);
    }
}

void CMainFrame::KeepOnScreen()
{
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    const QRect outer = frameGeometry(); // with the title bar
    const QRect inner = geometry();
    const int extraW = outer.width() - inner.width();
    const int extraH = outer.height() - inner.height();
    QSize size = inner.size();
    size.setWidth(std::min(size.width(), work.width() - extraW));
    size.setHeight(std::min(size.height(), work.height() - extraH));
    if (size != inner.size()) {
        resize(size);
        size = geometry().size(); // never below the window's minimum size
    }
    const int left = std::max(work.left(), std::min(outer.left(), work.right() + 1 - (size.width() + extraW)));
    const int top = std::max(work.top(), std::min(outer.top(), work.bottom() + 1 - (size.height() + extraH)));
    if (QPoint(left, top) != outer.topLeft())
        move(left, top); // move() places the outer frame
}

void CMainFrame::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_tutorialTimerId) {
        OnTimer(kTutorialTimer);
        return;
    }
    if (e->timerId() == m_defaultLayoutTimerId) {
        StoreDefaultLayout();
        return;
    }
    QMainWindow::timerEvent(e);
}

void CMainFrame::OnTimer(unsigned id)
{
    if (id != kTutorialTimer)
        return;
    // A render in progress: the tutorial waits for the next tick.
    if (CBusyFlag::IsSet())
        return;
    if (m_tutorialTimerId) {
        killTimer(m_tutorialTimerId);
        m_tutorialTimerId = 0;
    }
    if (m_openTutorial)
        m_openTutorial();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    std::vector<std::string> files;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    OnDropFiles(files, mapToGlobal(e->position().toPoint()));
    e->acceptProposedAction();
}

bool CMainFrame::IsAcceptedImageFile(const std::string& path)
{
    const QString ext = QString::fromStdString(path).right(4).toLower();
    for (const char* accepted : {".jpg", ".png", ".bmp", ".tif", ".tga", ".pcx"})
        if (ext == QLatin1String(accepted))
            return true;
    return false;
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& files, const QPoint& globalPoint)
{
    // The pane under the point: its window is hit-tested in its own coordinates.
    auto under = [&](int paneId) {
        CPaneDialog* d = GetPaneDialog(paneId);
        return d && d->IsCreated() && d->isVisible() && d->rect().contains(d->mapFromGlobal(globalPoint));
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

// --- Forwarders

void CMainFrame::ObserveDocument(IPaneDocument* document)
{
    m_observed = document;
    m_documentChanges = document ? document->Changes().Subscribe([this](const CDocumentChange& c) {
        OnDocumentChange(c);
    })
                                 : CDocumentNotifier::CSubscription();
}

void CMainFrame::OnDocumentChange(const CDocumentChange& change)
{
    // The forwarders take the list non-const, as the panes' calls do; the panes only read it.
    CObjectList* objects = const_cast<CObjectList*>(change.objects);
    switch (change.kind) {
    case CDocumentChange::Sources: RebuildSourceThumbnails(objects); break;
    case CDocumentChange::SourceThumbnails: RedrawSourceThumbnails(objects, change.value); break;
    case CDocumentChange::CurrentSource: SetStatusText(1, "Object " + std::to_string(change.value + 1)); break;
    case CDocumentChange::EditMode: UpdateEditModeButtons(change.value, change.extra); break;
    case CDocumentChange::EditStatus: SetStatusText(1, change.text); break;
    case CDocumentChange::ToolPanel: SetSourcePanelMode(change.value, change.extra); break;
    case CDocumentChange::CurveModes: UpdateCurveModeButtons(); break;
    case CDocumentChange::Selection: UpdateKnockOutButtons(change.value, 0); break;
    case CDocumentChange::ObjectParameters: UpdateObjectParameters(); break;
    case CDocumentChange::CompositionPreview: UpdateCompositionPreview(); break;
    case CDocumentChange::Lights: RebuildLightList(); break;
    case CDocumentChange::StageLightsEnded: ShowStageLightsPane(FALSE); break;
    case CDocumentChange::Stereo: UpdateStereoBar(); break;
    case CDocumentChange::StereoEnded: ShowStereoPane(FALSE); break;
    case CDocumentChange::AutoMaskEnded: ShowAutoMaskPane(FALSE); break;
    case CDocumentChange::RenderProgress: break; // the view draws its own progress bar
    case CDocumentChange::HelpPage: ShowHelpPage(change.text); break;
    case CDocumentChange::Title: SetDocumentTitle(change.text); break;
    case CDocumentChange::Attached: SetDocument(m_observed); break;
    case CDocumentChange::Detached: SetDocument(nullptr); break;
    case CDocumentChange::ThumbnailSelection: SelectSourceThumbnail(change.value); break;
    // The view's own changes.
    case CDocumentChange::Updated:
    case CDocumentChange::Notice:
    case CDocumentChange::EditModeSwitching:
    case CDocumentChange::ViewTool:
    case CDocumentChange::ObjectIdsForgotten: break;
    }
}

void CMainFrame::SetDocumentTitle(const std::string& title)
{
    const std::string app = LoadResString(AFX_IDS_APP_TITLE);
    setWindowTitle(QString::fromStdString(title.empty() ? app : title + " - " + app));
}

void CMainFrame::SetDocument(IPaneDocument* document)
{
    for (int id : {kCompositionPane, kSourcePane, kLightsPane, kStereoPane, kGuidePane})
        if (CPaneDialog* d = GetPaneDialog(id))
            d->SetDocument(document);
}

void CMainFrame::ShowHelpPage(const std::string& page)
{
    if (IsPaneClosed(kQuickHelpPane))
        return;
    if (auto* p = PaneAs<IQuickHelpPane>(kQuickHelpPane))
        p->ShowPage(page);
}

int CMainFrame::RebuildSourceThumbnails(CObjectList* objects)
{
    auto* p = PaneAs<ISourcePane>(kSourcePane);
    return p ? p->RebuildThumbnails(objects) : 0;
}

void CMainFrame::RedrawSourceThumbnails(CObjectList* objects, int currentOnly)
{
    if (auto* p = PaneAs<ISourcePane>(kSourcePane))
        p->RedrawThumbnails(objects, currentOnly);
}

void CMainFrame::UpdateCompositionPreview()
{
    if (auto* p = PaneAs<ICompositionPane>(kCompositionPane))
        p->UpdatePreview();
}

void CMainFrame::SelectSourceThumbnail(int index)
{
    if (auto* p = PaneAs<ISourcePane>(kSourcePane))
        p->SelectThumbnail(index);
}

void CMainFrame::UpdateObjectParameters()
{
    if (auto* p = PaneAs<ICompositionPane>(kCompositionPane))
        p->UpdateObjectParameters();
    UpdateStereoBar();
}

void CMainFrame::ShowBrushSettings(int size, double softness, int opacity)
{
    if (auto* p = PaneAs<ISourcePane>(kSourcePane))
        p->ShowBrushSettings(size, static_cast<int>(softness * 3.0), opacity);
}

void CMainFrame::SetLiveSliderPos(int value)
{
    if (auto* p = PaneAs<ISourcePane>(kSourcePane))
        p->SetLiveSliderPos(value);
}

void CMainFrame::SetSourcePanelMode(int mode, int value)
{
    if (auto* p = PaneAs<ISourcePane>(kSourcePane))
        p->SetMode(mode, value);
}

void CMainFrame::UpdateKnockOutButtons(int hasKnockOut, int)
{
    if (auto* p = PaneAs<ICompositionPane>(kCompositionPane))
        p->UpdateKnockOutButtons(hasKnockOut);
}

void CMainFrame::UpdateCurveModeButtons()
{
    if (auto* p = PaneAs<ISourcePane>(kSourcePane))
        p->UpdateCurveModeButtons();
}

void CMainFrame::UpdateEditModeButtons(int, int clone)
{
    if (auto* p = PaneAs<ICompositionPane>(kCompositionPane))
        p->UpdateEditModeButtons();
    if (auto* p = PaneAs<ISourcePane>(kSourcePane))
        p->UpdateEditModeButtons(clone);
}

int CMainFrame::ResetHideMaskButton()
{
    auto* p = PaneAs<ISourcePane>(kSourcePane);
    return p ? p->ResetHideMaskButton() : 0;
}

BOOL CMainFrame::ShowStageLightsPane(BOOL show)
{
    if (show) {
        ShowPane(kLightsPane);
        return FALSE;
    }
    if (IsPaneClosed(kLightsPane))
        return FALSE;
    ClosePane(kLightsPane);
    return TRUE;
}

BOOL CMainFrame::ShowStereoPane(BOOL show)
{
    if (show) {
        ShowPane(kStereoPane);
        return FALSE;
    }
    CPaneDialog* d = GetPaneDialog(kStereoPane);
    if (!d || !d->IsCreated() || IsPaneClosed(kStereoPane))
        return FALSE;
    ClosePane(kStereoPane);
    return TRUE;
}

BOOL CMainFrame::ShowAutoMaskPane(BOOL show)
{
    if (show) {
        ShowPane(kGuidePane);
        if (auto* p = PaneAs<IGuidePane>(kGuidePane))
            p->RefreshButtons();
        return FALSE;
    }
    CPaneDialog* d = GetPaneDialog(kGuidePane);
    if (!d || !d->IsCreated() || IsPaneClosed(kGuidePane))
        return FALSE;
    ClosePane(kGuidePane);
    return TRUE;
}

void CMainFrame::UpdateStereoBar()
{
    if (auto* p = PaneAs<IStereoPane>(kStereoPane))
        p->UpdateStereoValues();
}

void CMainFrame::RebuildLightList()
{
    if (auto* p = PaneAs<ILightsPane>(kLightsPane))
        p->RebuildLightList();
}

void CMainFrame::SelectLight(int index)
{
    if (auto* p = PaneAs<ILightsPane>(kLightsPane))
        p->SelectLight(index);
}

void CMainFrame::UpdateLightPreview()
{
    if (auto* p = PaneAs<ILightsPane>(kLightsPane))
        p->UpdateLightPreview();
}

int CMainFrame::HandleViewKey(UINT virtualKey) { return m_view ? m_view->HandleKey(virtualKey, 0, 0) : 0; }

void CMainFrame::LoadSample(const std::string& keyword)
{
    if (m_document)
        m_document->LoadSample(QString::fromStdString(keyword).toLower().toStdString());
}
