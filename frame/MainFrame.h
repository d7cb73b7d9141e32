#pragma once

#include "frame/AcceleratorTable.h"
#include "frame/BarControl.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/CommandRouter.h"
#include "platform/base/DocumentChange.h"
#include "platform/base/WinDefs.h"
#include "platform/qt/MenuResource.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CActionCommands;
class CDockingPaneTheme;
class CPaneAutoHide;
class CFrameStatusBar;
class CPaneDialog;
class IFrameDocument;
class IFrameView;
class QAction;
class QDockWidget;
class QMenu;
class QToolBar;

// The application's top-level window: menu bar, the "Standard" and "Tools" tool bars, the status
// bar, six docking panes by id, and the view as its client. It owns the pane dialogs and gives
// each its window the first time its pane is shown. The panes follow the document's changes
// themselves; the frame observes them for its title and status text and to show and close the
// panes of the modes (stage lights, stereo, interactive masking) as they begin and end.
class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    enum PaneId : int {
        kCompositionPane = 4000,
        kQuickHelpPane = 4001,
        kSourcePane = 4002,
        kLightsPane = 4003,
        kUnusedPane = 4004,
        kStereoPane = 4005,
        kGuidePane = 4006,
    };
    static constexpr std::array<PaneId, 6> kPaneIds = {kCompositionPane, kQuickHelpPane, kSourcePane,
                                                    kLightsPane, kStereoPane, kGuidePane};
    static constexpr unsigned kTutorialTimer = 0;
    static constexpr int kTutorialDelayMs = 800;
    // How long the first-start window keeps its size before its layout is stored as "Default".
    static constexpr int kLayoutSettleMs = 400;

    CMainFrame();
    ~CMainFrame() override;

    // --- Set up before LoadFrame by whoever builds the frame.
    // The dialog of a pane (the frame owns it); without one the pane stays empty.
    void SetPaneDialog(PaneId paneId, std::unique_ptr<CPaneDialog> dialog);
    void SetView(QWidget* view, IFrameView* keys, CCmdTarget* commands);
    void SetActiveDocument(IFrameDocument* document, CCmdTarget* commands);
    void SetAppCommands(CCmdTarget* app) { m_appTarget = app; }
    void SetTutorialOpener(std::function<void()> open) { m_openTutorial = std::move(open); }
    void SetSplashOpener(std::function<void(QWidget*)> show) { m_showSplash = std::move(show); }

    // Restores the placement and builds the window (status bar, command bars, panes, layouts).
    // Returns false when a step fails.
    bool LoadFrame();
    // Shows the window for the first time, maximised or in its stored placement.
    void ShowFrame();

    // --- Commands and their user-interface items.
    const CCommandRouter& Router() const { return m_router; }
    // The one action of a command id (menus, tool bars and keys share it).
    QAction* CommandAction(unsigned id);
    // A pop-up menu resource as a menu whose items route their commands.
    QMenu* CreatePopupMenu(unsigned resourceId, QWidget* parent);
    QToolBar* ToolBar(const std::string& name) const;
    CFrameStatusBar* StatusBar() const { return m_statusBar; }
    const CAcceleratorTable& Accelerators() const { return m_accelerators; }
    // Sets a status-bar pane's text at once (pane 1 is the program's status text).
    void SetStatusText(int pane, const std::string& text);

    // --- Panes
    QDockWidget* Pane(PaneId paneId) const;
    CPaneDialog* GetPaneDialog(PaneId paneId) const;
    void ShowPane(PaneId paneId);
    void ClosePane(PaneId paneId);
    // A pane collapsed by its pin is hidden but not closed; showing it restores it.
    bool IsPaneClosed(PaneId paneId) const;
    // The pin of a docked pane's caption: the pane collapses to a tab on its dock's edge, and a
    // click on the tab restores it (as ShowPane does).
    void CollapsePane(PaneId paneId);
    bool IsPaneCollapsed(PaneId paneId) const;
    CPaneAutoHide* AutoHide() const { return m_autoHide; }
    // The docking-pane notification: action 1 gives the pane its dialog window.
    BOOL OnDockingPaneNotify(int action, PaneId paneId);

    // --- Layouts, kept in the settings as saved window states.
    bool SaveLayout(const std::string& name);
    bool LoadLayout(const std::string& name);
    void OnResetLayout();
    void OnCustomize();
    void SaveCommandBars();
    void LoadCommandBars();
    // Shows or hides one button of a tool bar (chosen in its expand button's pop-up).
    void SetToolBarButtonShown(const std::string& toolBar, unsigned id, bool shown);
    // The controls of a tool bar, hidden buttons included.
    const std::vector<CBarControl>& BarControls(const std::string& toolBar) const;
    // Puts a control into a tool bar before the control at index (-1: at the end).
    void InsertBarControl(const std::string& toolBar, const CBarControl& control, int index);
    // A control dragged from the Customize sheet, dropped at a point of the bar (its own
    // coordinates): dropped on a new menu's button it joins that menu, elsewhere the bar.
    bool DropOnBar(const std::string& toolBar, const class QMimeData* mime, const QPoint& at);
    // The pop-up of a tool bar's expand button: the buttons that do not fit, the hidden buttons
    // behind an expand item, the choice of buttons shown, and Customize.
    QMenu* CreateExpandPopup(const std::string& toolBar, QWidget* parent);
    // A command's caption in the tool bars' lists: its tooltip, else its menu text.
    QString CommandCaption(unsigned id);

    // --- Dropped files: the pane under the drop point (screen coordinates) decides.
    void OnDropFiles(const std::vector<std::string>& files, const QPoint& globalPoint);

    // --- The document's changes (null stops observing): the title bar (the document's title, then
    // the program's name, "Trip.cvl - Corvala 3D"), the status text, and the panes of the modes,
    // which show while the active document says their mode is on. A mode's pane closes at its end
    // only while it is open (the stereo and guide panes once they have their window).
    void ObserveDocument(CDocumentNotifier* changes);
    void OnDocumentChange(const CDocumentChange& change);
    // Shows the pane of a mode that is on, closes it when the mode is off.
    void FollowMode(ViewMode mode);

    // The view's handling of a key the key pre-router offers it.
    int HandleViewKey(UINT virtualKey);
    // The tutorial's sample pictures.
    void LoadSample(const std::string& keyword);

    bool IsTutorialTimerRunning() const { return m_tutorialTimerId != 0; }
    // Stores the current layout as "Default" when the first start still waits to store it again.
    void StoreDefaultLayout();
    void OnTimer(unsigned id);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    struct PaneSlot {
        QDockWidget* dock = nullptr;
        std::unique_ptr<CPaneDialog> dialog;
    };
    std::map<PaneId, PaneSlot> m_panes;
    CFrameStatusBar* m_statusBar = nullptr;
    CCommandRouter m_router;
    CActionCommands* m_actionCommands = nullptr;
    std::map<unsigned, QAction*> m_actions;
    std::map<std::string, QToolBar*> m_toolBars;
    std::map<std::string, std::vector<CBarControl>> m_barControls;
    std::map<std::string, std::vector<CBarControl>> m_defaultControls;
    // Per bar, the index in m_barControls of each of the bar's actions.
    std::map<std::string, std::vector<int>> m_actionControls;
    CMenuResource m_mainMenu;
    std::set<unsigned> m_knownCommands;
    std::map<std::string, std::set<unsigned>> m_hiddenButtons;
    CAcceleratorTable m_accelerators;
    QPointer<QWidget> m_viewWidget;
    IFrameView* m_view = nullptr;
    CCmdTarget* m_viewTarget = nullptr;
    IFrameDocument* m_document = nullptr;
    CDocumentNotifier::CSubscription m_documentChanges;
    CCmdTarget* m_docTarget = nullptr;
    CCmdTarget* m_appTarget = nullptr;
    std::function<void()> m_openTutorial;
    std::function<void(QWidget*)> m_showSplash;
    int m_tutorialTimerId = 0;
    int m_defaultLayoutTimerId = 0;
    bool m_startMaximized = true;
    bool m_startMinimized = false;
    QRect m_startRect;
    bool m_created = false;
    std::shared_ptr<CDockingPaneTheme> m_dockingTheme;
    CPaneAutoHide* m_autoHide = nullptr; // a child of the frame
    QPointer<QWidget> m_customizeSheet; // while the Customize sheet is open

    void PreCreateWindow();
    // Nothing more is stored as "Default": the user changed the layout, or the window closes.
    void StopDefaultLayoutCapture();
    bool BuildMenuBar();
    void FillMenu(QMenu* menu, const std::vector<CMenuResource::Item>& items, bool ownActions);
    bool BuildToolBar(unsigned resourceId, Qt::ToolBarArea area);
    void RebuildToolBar(const std::string& name);
    bool IsKnownCommand(unsigned id) const { return m_knownCommands.count(id) != 0; }
    // The index in the bar's controls of the control under a point of the bar, and whether the
    // point lies in its second half; -1 when there is none.
    int ControlAt(const std::string& toolBar, const QPoint& at, bool* after) const;
    bool HandleBarDrag(QToolBar* bar, QEvent* event);
    // Gives the commands of a tool-bar resource their icons in the program's colours.
    bool RegisterToolbarIcons(unsigned resourceId);
    // The command-bar and docking-pane themes, the pane captions and the recoloured icons.
    void InstallThemes();
    void CreatePanes();
    void ApplyState(const QByteArray& state);
    void RegisterCommands();
};
