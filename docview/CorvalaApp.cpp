#include "docview/CorvalaApp.h"

#include "dialogs/SplashWnd.h"
#include "dialogs/TutorialDlg.h"
#include "docview/AboutDlg.h"
#include "docview/AppFrameServices.h"
#include "docview/CorvalaDoc.h"
#include "docview/CorvalaView.h"
#include "docview/FileDialog.h"
#include "docview/KeyPreRouter.h"
#include "frame/MainFrame.h"
#include "imaging/kit/WorkerPool.h"
#include "panes/CompositionPanelDlg.h"
#include "panes/GuideBarDlg.h"
#include "panes/LightsBarDlg.h"
#include "panes/QuickHelpPane.h"
#include "panes/SourcePanelDlg.h"
#include "panes/StereoBarDlg.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/DesktopOpener.h"
#include "platform/qt/DisplaySync.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QStandardPaths>

#include <csignal>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

CCorvalaApp* g_app = nullptr;

// Writes the file only when it is missing or holds other bytes.
bool WriteIfChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

} // namespace

CCorvalaApp::CCorvalaApp()
{
    g_app = this;
    OnCommand(ID_APP_ABOUT, [this](unsigned) { OnAppAbout(); });
    OnCommand(ID_FILE_NEW, [this](unsigned) { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this](unsigned) { OnFileOpen(); });
    OnCommand(ID_FILE_MRU_FILE1, [this](unsigned) { OpenRecentFile(0); });
    OnUpdateCommand(ID_FILE_MRU_FILE1, [this](CCmdUI& ui) { ui.Enable(!m_recentFiles.Entries().empty()); });
    OnCommand(ID_APP_EXIT, [this](unsigned) {
        if (m_pFrame)
            m_pFrame->close();
    });
}

CCorvalaApp::~CCorvalaApp()
{
    if (m_pFrameServices)
        CFrameServices::Install(m_pPreviousServices);
    if (qApp && m_pKeyRouter)
        qApp->removeEventFilter(m_pKeyRouter.get());
    m_pKeyRouter.reset();
    if (m_pFrame) {
        m_pFrame->SetActiveDocument(nullptr, nullptr);
        CTutorialDlg::SetManualOpener({});
        CTutorialDlg::SetSampleLoader({});
    }
    m_pFrame.reset();
    m_pDocument.reset();
    if (g_app == this)
        g_app = nullptr;
}

CCorvalaApp* CCorvalaApp::Get() { return g_app; }

namespace {
std::string g_programFolderForTesting;
} // namespace

std::string CCorvalaApp::GetProgramFolder()
{
    if (!g_programFolderForTesting.empty())
        return g_programFolderForTesting;
    return QCoreApplication::applicationDirPath().toStdString();
}

void CCorvalaApp::SetProgramFolderForTesting(std::string folder) { g_programFolderForTesting = std::move(folder); }

BOOL CCorvalaApp::InitInstance(const std::vector<std::string>& args, bool withFrame)
{
    // A write past the file-size limit then fails with its error (EFBIG), which the failed save or
    // export reports, instead of the signal ending the program with the user's work.
    std::signal(SIGXFSZ, SIG_IGN);
    // Settings go to "Veltrane"/"Corvala".
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvala"));
    m_recentFiles.ReadList();
    // The imaging kit starts its worker threads on first use; starting it here keeps the first
    // picture from paying for it. The help pages need no set-up (QTextBrowser).
    CWorkerPool::Instance();
    m_bAutoRotateJpeg = GetProfileInt("Settings", "AutoRotateJPEG", 1);
    WriteProfileString("Settings", "path", GetProgramFolder());

    m_pDocument = std::make_unique<CCorvalaDoc>();
    m_pDocument->SetApp(this);
    m_pDocument->SetTitle("Corvala");
    if (withFrame) {
        m_pFrame = std::make_unique<CMainFrame>();
        // The pane dialogs; each gets its window the first time its pane shows.
        m_pFrame->SetPaneDialog(CMainFrame::kCompositionPane, std::make_unique<CCompositionPanelDlg>());
        // The masking-guide bar: its window is made when interactive auto-masking first shows it.
        m_pFrame->SetPaneDialog(CMainFrame::kGuidePane, std::make_unique<CGuideBarDlg>());
        m_pFrame->SetPaneDialog(CMainFrame::kSourcePane, std::make_unique<CSourcePanelDlg>());
        m_pFrame->ObserveDocument(&m_pDocument->Changes());
        m_pFrame->SetAppCommands(this);
        m_pFrame->SetActiveDocument(m_pDocument.get(), m_pDocument.get());
        auto quickHelp = std::make_unique<CQuickHelpPane>();
        quickHelp->SetManualOpener([this] { OpenManual(); });
        m_pFrame->SetPaneDialog(CMainFrame::kQuickHelpPane, std::move(quickHelp));
        // Stage lights: the presets installed beside the program, and the user's own.
        m_pFrame->SetPaneDialog(CMainFrame::kLightsPane,
                                std::make_unique<CLightsBarDlg>(
                                    std::filesystem::path(GetProgramFolder()) / "lights",
                                    std::filesystem::path(QStandardPaths::writableLocation(
                                                              QStandardPaths::GenericDataLocation)
                                                              .toStdString()) /
                                        "Veltrane" / "Corvala" / "lights"));
        m_pFrame->SetPaneDialog(CMainFrame::kStereoPane, std::make_unique<CStereoBarDlg>());
        CSplashWnd::EnableSplash(TRUE);
        m_pFrame->SetSplashOpener([](QWidget* frame) { CSplashWnd::ShowSplashScreen(frame); });
        m_pFrame->SetTutorialOpener([this] { CTutorialDlg::ShowTutorial(m_pFrame.get()); });
        CTutorialDlg::SetManualOpener([this] { OpenManual(); });
        CTutorialDlg::SetSampleLoader([this](const std::string& keyword) { m_pFrame->LoadSample(keyword); });
        // Each pane observes the document itself, after the frame (which shows the panes of the
        // modes), and has it from the start.
        for (CMainFrame::PaneId id : CMainFrame::kPaneIds)
            if (CPaneDialog* pane = m_pFrame->GetPaneDialog(id))
                pane->SetDocument(m_pDocument.get());
    }
    m_pFrameServices = std::make_unique<CAppFrameServices>(*m_pDocument);
    m_pPreviousServices = CFrameServices::Install(m_pFrameServices.get());

    RegisterShellFileTypes(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString(),
                           QCoreApplication::applicationFilePath().toStdString());
    // The command line as it came (the arguments joined by spaces); the view opens the project it
    // names once the window is up. The framework itself never acts on it.
    m_commandLine = args;
    m_strCommandLine = RawCommandLine();

    // The framework always starts with a new, empty project; the project named on the command
    // line is opened later by the view.
    if (!m_pDocument->OnNewDocument())
        return FALSE;
    if (!withFrame)
        return TRUE;
    if (!m_pFrame->LoadFrame())
        return FALSE;
    m_pDocument->UpdateFrameTitle();
    m_pView = new CCorvalaView;
    m_pView->SetDocument(m_pDocument.get());
    m_pView->SetPopupMenuMaker([frame = m_pFrame.get()](unsigned id) { return frame->CreatePopupMenu(id, frame); });
    m_pView->Browser().SetCommandLine(&m_strCommandLine);
    m_pFrame->SetView(m_pView, m_pView, m_pView);
    InstallRecentFileMenu();
    m_pKeyRouter = std::make_unique<CKeyPreRouter>(
        m_pFrame.get(), [frame = m_pFrame.get()](UINT key) { return frame->HandleViewKey(key); });
    qApp->installEventFilter(m_pKeyRouter.get());
    m_pFrame->ShowFrame();
    m_pView->OnInitialUpdate();
    return TRUE;
}

// The document stays as it is; the imaging kit's workers end with the process, once the windows
// (and the image browser's loader, which decodes on them) are gone.
int CCorvalaApp::ExitInstance() { return 0; }

std::string CCorvalaApp::RawCommandLine() const
{
    std::string line;
    for (std::size_t i = 0; i < m_commandLine.size(); ++i)
        line += (i ? " " : "") + m_commandLine[i];
    return line;
}

// ---- Keys and message boxes ----

int CCorvalaApp::DoMessageBox(const std::string& prompt, UINT type) { return AfxMessageBox(prompt, type); }

// ---- Commands ----

void CCorvalaApp::OnAppAbout()
{
    CAboutDlg about(m_pFrame.get());
    about.DoModal();
}

void CCorvalaApp::OnFileNew()
{
    if (!m_pDocument || !m_pDocument->SaveModified())
        return;
    m_pDocument->SetTitle("Corvala");
    m_pDocument->OnNewDocument();
    m_pDocument->UpdateAllViews();
}

CCorvalaDoc* CCorvalaApp::OpenDocumentFile(const std::string& path)
{
    if (!m_pDocument || !m_pDocument->SaveModified())
        return nullptr;
    return OpenAfterSaveQuestion(path) ? m_pDocument.get() : nullptr;
}

bool CCorvalaApp::OpenAfterSaveQuestion(const std::string& path)
{
    ShowWindowBeforeLongWork();
    const BOOL wasModified = m_pDocument->IsModified();
    m_pDocument->SetModifiedFlag(FALSE);
    if (!m_pDocument->OnOpenDocument(path)) {
        if (!m_pDocument->IsModified()) {
            // The file could not be opened: the project on screen stays as it was.
            m_pDocument->SetModifiedFlag(wasModified);
        } else {
            // The file was opened and refused: a new, empty project follows.
            m_pDocument->SetTitle("Corvala");
            m_pDocument->OnNewDocument();
            m_pDocument->UpdateAllViews();
        }
        return false;
    }
    m_pDocument->SetPathName(path, true);
    return true;
}

void CCorvalaApp::ShowWindowBeforeLongWork()
{
    // The menu that chose the project (the recent-file list) closes, and the window is painted as
    // it stands, before a read that holds the window for seconds: nothing stays on screen of what
    // was over it.
    CDisplaySync::ShowWindowNow(m_pFrame.get());
}

void CCorvalaApp::OnFileOpen()
{
    filedialog::Request request;
    request.defaultExt = "*.cvl";
    request.fileName = "*.cvl";
    request.mustExist = true;
    request.filter = "Corvala Project|*.cvl||";
    request.title = "Load Project file";
    request.folder = GetProfileString("Document", "Path", "");
    const std::optional<std::string> chosen = filedialog::Run(request);
    if (!chosen)
        return;
    OpenDocumentFile(*chosen);
    WriteProfileString("Document", "Path", filedialog::FolderOf(*chosen));
}

void CCorvalaApp::OpenRecentFile(int index)
{
    const auto& entries = m_recentFiles.Entries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return;
    const std::string path = entries[static_cast<std::size_t>(index)];
    // Cancelling the save question opens nothing: the entry stays.
    if (!m_pDocument || !m_pDocument->SaveModified())
        return;
    // An entry whose open fails, for whatever reason, leaves the list.
    if (!OpenAfterSaveQuestion(path)) {
        const auto& now = m_recentFiles.Entries();
        if (index < static_cast<int>(now.size()) && now[static_cast<std::size_t>(index)] == path)
            m_recentFiles.Remove(index);
    }
    RefreshRecentFileMenu();
}

void CCorvalaApp::AddToRecentFileList(const std::string& path)
{
    // Made absolute on the path's bytes: a name that is not UTF-8 stays the file's name.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    m_recentFiles.Add(ec ? path : absolute.lexically_normal().string());
    RefreshRecentFileMenu();
}

void CCorvalaApp::InstallRecentFileMenu()
{
    if (!m_pFrame || !m_pFrame->menuBar())
        return;
    for (QAction* top : m_pFrame->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        for (QAction* action : menu->actions()) {
            if (action->data().toUInt() != ID_FILE_MRU_FILE1)
                continue;
            m_recentActions = {action};
            QAction* before = nullptr;
            const auto all = menu->actions();
            const qsizetype at = all.indexOf(action);
            if (at + 1 < all.size())
                before = all[at + 1];
            for (int i = 1; i < m_recentFiles.GetSize(); ++i) {
                auto* extra = new QAction(menu);
                QObject::connect(extra, &QAction::triggered, this, [this, i] {
                    CGuardedApplication::Reporting([&] { OpenRecentFile(i); });
                });
                menu->insertAction(before, extra);
                m_recentActions.push_back(extra);
            }
            RefreshRecentFileMenu();
            return;
        }
    }
}

void CCorvalaApp::RefreshRecentFileMenu()
{
    const auto& entries = m_recentFiles.Entries();
    for (std::size_t i = 0; i < m_recentActions.size(); ++i) {
        QAction* action = m_recentActions[i];
        if (i < entries.size()) {
            const QString name = QFileInfo(QString::fromStdString(entries[i])).fileName();
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
            action->setVisible(true);
        } else {
            action->setText(QStringLiteral("Recent File"));
            action->setVisible(i == 0);
        }
    }
}

// ---- Manual and folders ----

void CCorvalaApp::OpenManual()
{
    OpenPdfFile(QDir(QString::fromStdString(GetProgramFolder())).filePath(QStringLiteral("corvala.pdf")).toStdString());
}

void CCorvalaApp::OpenPdfFile(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file))
        return;
    CDesktopOpener::OpenFile(file, [](bool opened) {
        if (!opened)
            AfxMessageBox("No application!\nThere is no application installed to open PDF file. You need Adobe reader.",
                          MB_OK);
    });
}

std::string CCorvalaApp::GetCommonAppDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? std::string() : base.toStdString();
}

bool CCorvalaApp::RegisterShellFileTypes(const std::string& dataFolder, const std::string& executable)
{
    if (dataFolder.empty())
        return false;
    const QDir data(QString::fromStdString(dataFolder));
    const QByteArray mime = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                            "  <mime-type type=\"application/x-corvala-project\">\n"
                            "    <comment>Corvala Document</comment>\n"
                            "    <glob pattern=\"*.cvl\"/>\n"
                            "  </mime-type>\n"
                            "</mime-info>\n";
    QByteArray exec = QString::fromStdString(executable).toUtf8();
    exec.replace("\\", "\\\\").replace("\"", "\\\"");
    const QByteArray desktop = "[Desktop Entry]\nType=Application\nName=Corvala 3D\nExec=\"" + exec +
                               "\" %f\nMimeType=application/x-corvala-project;\nTerminal=false\n"
                               "Categories=Graphics;\n";
    const bool mimeOk = WriteIfChanged(data.filePath(QStringLiteral("mime/packages/corvala.xml")), mime);
    const bool desktopOk = WriteIfChanged(data.filePath(QStringLiteral("applications/corvala.desktop")), desktop);
    return mimeOk && desktopOk;
}
