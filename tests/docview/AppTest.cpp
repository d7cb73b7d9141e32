#include "DocviewFixture.h"

#include "docview/AboutDlg.h"
#include "dialogs/SplashWnd.h"
#include "composition/ObjectList.h"
#include "composition/WaitCursor.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/FrameStatusBar.h"
#include "frame/MainFrame.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/BusyGate.h"
#include "platform/qt/DesktopOpener.h"
#include "platform/qt/TimerClock.h"
#include "tests/support/WaitFor.h"
#include "tests/support/WindowSystemInput.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <filesystem>

namespace {
using AppTest = DocviewFixture;
} // namespace

TEST_F(AppTest, StartUpWithoutFrameMakesAnEmptyProjectAndKeepsTheRawCommandLine)
{
    const std::string project = Path("p.cvl");
    QFile(QString::fromStdString(project)).open(QIODevice::WriteOnly);
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({"/p", dir.path().toStdString(), project}, false));
    ASSERT_NE(app.GetDocument(), nullptr);
    EXPECT_TRUE(app.GetDocument()->IsModified());
    EXPECT_EQ(app.GetDocument()->GetPathName(), "");
    EXPECT_EQ(app.m_bAutoRotateJpeg, 1);
    EXPECT_EQ(GetProfileString("Settings", "path"), CCorvalaApp::GetProgramFolder());
    EXPECT_EQ(app.m_strCommandLine, "/p " + dir.path().toStdString() + " " + project);
}

TEST_F(AppTest, OpenProjectDialogOpensTheChosenProject)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, false));
    CCorvalaDoc& doc = *app.GetDocument();
    const std::string good = Path("good.cvl");
    ASSERT_TRUE(doc.SaveProject(good));

    dialogAnswer = good;
    app.OnFileOpen();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].title, "Load Project file");
    EXPECT_EQ(dialogs[0].filter, "Corvala Project|*.cvl||");
    EXPECT_EQ(dialogs[0].defaultExt, "*.cvl");
    EXPECT_EQ(dialogs[0].fileName, "*.cvl");
    EXPECT_EQ(doc.GetPathName(), good);
    EXPECT_EQ(GetProfileString("Document", "Path"), dir.path().toStdString());
    ASSERT_FALSE(app.GetRecentFileList().Entries().empty());
    EXPECT_EQ(app.GetRecentFileList().Entries()[0], QFileInfo(QString::fromStdString(good)).absoluteFilePath().toStdString());
}

// A file that cannot be opened leaves the project on screen with its modified flag; one that is
// opened and refused (not a project, or cut short) gives its message and a new, empty, untitled
// project follows.
TEST_F(AppTest, AFailedOpenKeepsTheProjectOnlyWhenTheFileCouldNotBeOpened)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, false));
    CCorvalaDoc& doc = *app.GetDocument();
    std::vector<std::uint8_t> rgb(8 * 6 * 3, 90);
    doc.m_composition.SetBackdrop(rgb.data(), 8, 6);
    std::vector<std::uint8_t> source(5 * 3 * 3, 40);
    doc.m_workspace.AddObjectFromRgb(source.data(), 5, 3, "s.png", 1.0, 0);
    const std::string good = Path("good.cvl");
    ASSERT_TRUE(doc.SaveProject(good));
    QFile full(QString::fromStdString(good));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray project = full.readAll();
    auto write = [this](const char* name, const QByteArray& bytes) {
        const std::string path = Path(name);
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const struct {
        const char* what;
        std::string path;
        bool wasModified;
        std::string message; // "": none, and the project stays
    } cases[] = {
        {"missing, unmodified", Path("gone.cvl"), false, ""},
        {"missing, modified", Path("gone.cvl"), true, ""},
        {"not a project", write("magic.cvl", "nonsense"), false, "Error opening file\nThis isn't Corvala Project file"},
        {"cut short", write("short.cvl", project.left(12)), false, "Unexpected file format."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(app.OpenDocumentFile(good), nullptr);
        ASSERT_EQ(doc.m_workspace.GetObjectList().GetCount(), 1);
        doc.SetModifiedFlag(c.wasModified);
        answer = IDNO;
        messages.clear();
        EXPECT_EQ(app.OpenDocumentFile(c.path), nullptr);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty() || messages.back().rfind("Save changes ", 0) == 0);
            EXPECT_EQ(doc.GetPathName(), good);
            EXPECT_EQ(doc.IsModified(), c.wasModified);
            EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 1);
            EXPECT_NE(doc.m_composition.m_pBackdrop, nullptr);
        } else {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back(), c.message);
            EXPECT_EQ(doc.GetPathName(), "");
            EXPECT_EQ(doc.GetTitle(), "Corvala");
            EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 0);
            EXPECT_EQ(doc.m_composition.m_pBackdrop, nullptr);
        }
    }
}

// A recent project whose open fails leaves the list, whatever made it fail, and takes no other
// entry with it; one that opens moves to the top, and cancelling the save question opens nothing
// and keeps the entry.
TEST_F(AppTest, ARecentFileThatFailsToOpenLeavesTheList)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, false));
    CCorvalaDoc& doc = *app.GetDocument();
    const std::string good = Path("good.cvl");
    ASSERT_TRUE(doc.SaveProject(good));
    auto write = [this](const char* name, const QByteArray& bytes) {
        const std::string path = Path(name);
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    QFile full(QString::fromStdString(good));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray project = full.readAll();
    const struct {
        const char* what;
        std::string path;
        int answer;
        bool stays;
    } cases[] = {
        {"opens", good, IDNO, true},
        {"missing", Path("gone.cvl"), IDNO, false},
        {"not a project", write("magic.cvl", "nonsense"), IDNO, false},
        {"cut short", write("short.cvl", project.left(12)), IDNO, false},
        {"save question cancelled", write("kept.cvl", "nonsense"), IDCANCEL, true},
    };
    const auto absolute = [](const std::string& p) { return QFileInfo(QString::fromStdString(p)).absoluteFilePath().toStdString(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.AddToRecentFileList(c.path);
        ASSERT_EQ(app.GetRecentFileList().Entries()[0], absolute(c.path));
        // A project with work and changes, so that the save question is asked.
        std::vector<std::uint8_t> rgb(8 * 6 * 3, 90);
        doc.m_composition.SetBackdrop(rgb.data(), 8, 6);
        doc.SetModifiedFlag(TRUE);
        answer = c.answer;
        messages.clear();
        app.OpenRecentFile(0);
        EXPECT_EQ(messages.empty() ? "" : messages[0].substr(0, 13), "Save changes ");
        const auto& entries = app.GetRecentFileList().Entries();
        const auto listed = [&entries](const std::string& p) {
            return std::find(entries.begin(), entries.end(), p) != entries.end();
        };
        EXPECT_EQ(listed(absolute(c.path)), c.stays);
        EXPECT_TRUE(listed(absolute(good)));
    }
}

// A project chosen from the recent-file list of the File menu: the menu closes and the window is
// painted before the read starts, not only once the project is open.
TEST_F(AppTest, ARecentProjectIsReadOnlyOnceTheMenuIsClosedAndTheWindowPainted)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CMainFrame& frame = *app.GetMainFrame();
    const std::string project = Path("recent.cvl");
    ASSERT_TRUE(doc.SaveProject(project));
    app.AddToRecentFileList(project);
    doc.SetPathName("", false);
    doc.SetModifiedFlag(FALSE);
    frame.show();
    QApplication::setActiveWindow(&frame);
    QApplication::processEvents();

    QMenu* file = nullptr;
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu() && top->text().remove('&') == "File")
            file = top->menu();
    ASSERT_NE(file, nullptr);
    file->popup(QPoint(0, 0));
    testkit::RunEventsUntil([&] { return file->isVisible(); });

    // The first paint of the window after the choice tells what was on screen during the read.
    struct CFirstPaint : QObject {
        CCorvalaDoc* doc = nullptr;
        QWidget* window = nullptr;
        int paints = 0;
        bool readBefore = false, menuOpen = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window && event->type() == QEvent::Paint && paints++ == 0) {
                // The read marks the project from its start and names it at its end.
                readBefore = doc->IsModified() || !doc->GetPathName().empty();
                menuOpen = QApplication::activePopupWidget() != nullptr;
            }
            return false;
        }
    } watch;
    watch.doc = &doc;
    watch.window = &frame;
    frame.installEventFilter(&watch);
    QTest::keyClick(file, Qt::Key_1); // the first recent project, by its number
    QApplication::processEvents();
    frame.removeEventFilter(&watch);
    EXPECT_EQ(doc.GetPathName(), project);
    EXPECT_GT(watch.paints, 0);
    EXPECT_FALSE(watch.readBefore);
    EXPECT_FALSE(watch.menuOpen);
    EXPECT_FALSE(file->isVisible());
}

TEST_F(AppTest, DesktopRegistrationWritesOnlyWhatChanged)
{
    const std::string data = Path("share");
    ASSERT_TRUE(CCorvalaApp::RegisterShellFileTypes(data, "/opt/corvala/corvala"));
    const QString desktop = dir.filePath("share/applications/corvala.desktop");
    const QString mime = dir.filePath("share/mime/packages/corvala.xml");
    ASSERT_TRUE(QFile::exists(desktop));
    ASSERT_TRUE(QFile::exists(mime));
    const QDateTime stamp = QFileInfo(mime).lastModified();
    QFile::remove(desktop);
    ASSERT_TRUE(CCorvalaApp::RegisterShellFileTypes(data, "/opt/corvala/corvala"));
    EXPECT_TRUE(QFile::exists(desktop));
    EXPECT_EQ(QFileInfo(mime).lastModified(), stamp);
    EXPECT_FALSE(CCorvalaApp::RegisterShellFileTypes("", "/x"));
}


TEST_F(AppTest, EnginesReachTheProgramsWaitCursorWhileTheAppLives)
{
    CFrameServices* before = &CFrameServices::Get();
    {
        CCorvalaApp app;
        ASSERT_TRUE(app.InitInstance({}, false));
        {
            CWaitCursor wait;
            ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(&CFrameServices::Get(), before);
}

TEST_F(AppTest, TitleBarNamesTheProjectOnceSavedOrOpenedButNotFromTheCommandLine)
{
    const std::string project = Path("trip.cvl");
    {
        CCorvalaApp maker;
        ASSERT_TRUE(maker.InitInstance({}, false));
        ASSERT_TRUE(maker.GetDocument()->SaveProject(project));
    }
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({project}, true));
    CMainFrame& frame = *app.GetMainFrame();
    CCorvalaDoc& doc = *app.GetDocument();
    EXPECT_EQ(frame.windowTitle(), "Corvala - Corvala 3D");

    // The project named on the command line opens, untitled.
    CTimerClock::Advance(CCorvalaView::kCommandLineDelayMs);
    EXPECT_EQ(frame.windowTitle(), "Corvala - Corvala 3D");

    const std::string saved = Path("beach day.cvl");
    ASSERT_TRUE(doc.DoSave(saved));
    EXPECT_EQ(frame.windowTitle(), "beach day.cvl - Corvala 3D");

    doc.SetModifiedFlag(FALSE);
    app.OnFileNew();
    EXPECT_EQ(frame.windowTitle(), "Corvala - Corvala 3D");

    dialogAnswer = project;
    app.OnFileOpen();
    EXPECT_EQ(frame.windowTitle(), "trip.cvl - Corvala 3D");
}

// The tool commands show their prompt; the document's tool requests (an export's end, Open)
// set the tool alone and leave the prompt as it was.
TEST_F(AppTest, ToolCommandsShowTheirPromptTheDocumentsToolRequestsDoNot)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CCorvalaView& view = *app.GetView();
    CFrameStatusBar& status = *app.GetMainFrame()->StatusBar();
    auto promptOf = [](ToolMode mode) { return std::string(FindTool(mode)->prompt); };

    ASSERT_TRUE(app.GetMainFrame()->Router().Execute(ID_TOOL_ROTATE));
    ASSERT_EQ(view.GetTool(), Rotate);
    EXPECT_EQ(status.GetPaneText(1), promptOf(Rotate));
    doc.SetViewTool(Arrow); // what an export does when it ends
    EXPECT_EQ(view.GetTool(), Arrow);
    EXPECT_EQ(status.GetPaneText(1), promptOf(Rotate));

    const std::string project = Path("p.cvl");
    ASSERT_TRUE(doc.SaveProject(project));
    view.SetTool(Rotate);
    doc.SetModifiedFlag(FALSE);
    ASSERT_NE(app.OpenDocumentFile(project), nullptr);
    EXPECT_EQ(view.GetTool(), Arrow);
    ASSERT_TRUE(app.GetMainFrame()->Router().Execute(ID_TOOL_ARROW));
    EXPECT_EQ(status.GetPaneText(1), promptOf(Arrow));
}

// The manual when no application opens PDF files: the desktop's launcher says it could not open
// it, and the program says so. A missing manual launches nothing and says nothing.
TEST_F(AppTest, TheManualWithoutAPdfApplicationSaysSo)
{
    const std::string launched = Path("launched");
    const std::string launcher = Path("launch");
    QFile script(QString::fromStdString(launcher));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\ntouch '" + launched + "'\nexit 3\n").c_str());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString previous = CDesktopOpener::SetFileLauncher(QString::fromStdString(launcher));

    QFile(QString::fromStdString(Path("corvala.pdf"))).open(QIODevice::WriteOnly);
    CCorvalaApp::OpenPdfFile(Path("corvala.pdf"));
    testkit::RunEventsUntil([&] { return !messages.empty(); });
    EXPECT_EQ(messages, std::vector<std::string>{
                            "No application!\nThere is no application installed to open PDF file. You need Adobe reader."});
    EXPECT_EQ(messageTypes, std::vector<UINT>{MB_OK});
    EXPECT_TRUE(QFile::exists(QString::fromStdString(launched)));

    messages.clear();
    QFile::remove(QString::fromStdString(launched));
    CCorvalaApp::OpenPdfFile(Path("missing.pdf"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(launched)));
    CDesktopOpener::SetFileLauncher(previous);
}

// A project whose name is not UTF-8 (byte 0xE9, "é" in Latin-1) opens from the command line, by
// its own bytes, and goes into the recent list under them.
TEST_F(AppTest, AProjectNamedInAnotherEncodingOpensFromTheCommandLine)
{
    const std::string project = QFile::encodeName(dir.path()).toStdString() + "/caf\xe9.cvl";
    {
        CCorvalaApp maker;
        ASSERT_TRUE(maker.InitInstance({}, false));
        std::vector<std::uint8_t> rgb(12 * 5 * 3, 70);
        maker.GetDocument()->m_composition.SetBackdrop(rgb.data(), 12, 5);
        ASSERT_TRUE(maker.GetDocument()->SaveProject(project));
    }
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({project}, true));
    CTimerClock::Advance(CCorvalaView::kCommandLineDelayMs);
    const CDib32& backdrop = app.GetDocument()->m_composition.m_main;
    ASSERT_TRUE(backdrop.IsValid());
    EXPECT_EQ(backdrop.GetWidth(), 12);
    EXPECT_EQ(backdrop.GetHeight(), 5);
    EXPECT_TRUE(messages.empty());

    app.AddToRecentFileList(project);
    EXPECT_EQ(app.GetRecentFileList().Entries()[0], project);
    std::filesystem::remove(project); // the temporary folder's own removal cannot name it
}

// The view opens what the whole command line names: one argument naming a project (spaces in
// its name included) opens it; a switch before it names no file, and the empty project stays
// without a message. Leaving the program keeps the document with the view.
TEST_F(AppTest, TheViewOpensTheProjectTheWholeCommandLineNames)
{
    const std::string project = Path("my trip.cvl");
    {
        CCorvalaApp maker;
        ASSERT_TRUE(maker.InitInstance({}, false));
        std::vector<std::uint8_t> rgb(14 * 6 * 3, 90);
        maker.GetDocument()->m_composition.SetBackdrop(rgb.data(), 14, 6);
        ASSERT_TRUE(maker.GetDocument()->SaveProject(project));
    }
    const struct {
        std::vector<std::string> args;
        bool opens;
    } cases[] = {{{project}, true}, {{"--new", project}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        CCorvalaApp app;
        ASSERT_TRUE(app.InitInstance(c.args, true));
        CTimerClock::Advance(CCorvalaView::kCommandLineDelayMs);
        EXPECT_EQ(app.GetDocument()->m_composition.m_main.IsValid() != 0, c.opens);
        EXPECT_EQ(app.m_strCommandLine, "");
        EXPECT_TRUE(messages.empty());
        app.ExitInstance();
        EXPECT_EQ(app.GetView()->GetDocument(), app.GetDocument());
    }
}

// Start-up with the window: the view's first update starts only the timer of the command-line
// project; nothing else is scheduled on the view.
TEST_F(AppTest, StartUpSchedulesOnlyTheCommandLineProject)
{
    const std::string project = Path("p.cvl");
    QFile(QString::fromStdString(project)).open(QIODevice::WriteOnly);
    for (const bool named : {false, true}) {
        CCorvalaApp app;
        ASSERT_TRUE(app.InitInstance(named ? std::vector<std::string>{project} : std::vector<std::string>{}, true));
        const CCorvalaView& view = *app.GetView();
        EXPECT_EQ(view.IsTimerRunning(CCorvalaView::kCommandLineTimer), named);
        for (UINT_PTR id : {CCorvalaView::kNoticeTimer, CCorvalaView::kFitTimer, CCorvalaView::kLightsFitTimer,
                            CCorvalaView::kAnaglyphTimer})
            EXPECT_FALSE(view.IsTimerRunning(id)) << "timer " << id << (named ? ", project named" : "");
    }
}

// The splash takes no input of its own: files dragged over it are refused, as soon as it shows and
// while long work runs (where what an enabled window takes is held), and none is added afterwards.
TEST_F(AppTest, TheSplashRefusesFilesDroppedOnIt)
{
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    for (const char* name : {"back.png", "kept.png", "dropped.png"})
        ASSERT_TRUE(picture.save(QString::fromStdString(Path(name))));
    const std::string project = Path("p.cvl");
    {
        CCorvalaApp maker;
        ASSERT_TRUE(maker.InitInstance({}, false));
        ASSERT_TRUE(maker.GetDocument()->SetBackdrop(Path("back.png")));
        ASSERT_EQ(maker.GetDocument()->AddSource(Path("kept.png")), 1);
        ASSERT_TRUE(maker.GetDocument()->SaveProject(project));
    }
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({project}, true));
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    CMainFrame& frame = *app.GetMainFrame();
    frame.setGeometry(frame.screen()->availableGeometry());
    QCoreApplication::processEvents();
    const QPoint centre = splash->mapToGlobal(splash->rect().center());
    ASSERT_TRUE(app.GetView()->rect().contains(app.GetView()->mapFromGlobal(centre)));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("dropped.png")))});
    EXPECT_FALSE(testkit::DragAndDrop(splash->windowHandle(), files, splash->rect().center()));
    {
        const CBusyGate::Scope work;
        EXPECT_FALSE(testkit::DragAndDrop(splash->windowHandle(), files, splash->rect().center()));
        EXPECT_EQ(CBusyGate::HeldCount(), 0);
    }
    CTimerClock::Advance(CCorvalaView::kCommandLineDelayMs);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    std::vector<std::string> sources;
    const CObjectList& objects = app.GetDocument()->m_workspace.GetObjectList();
    for (int i = 0; i < objects.GetCount(); ++i)
        sources.push_back(QFileInfo(QString::fromStdString(objects.GetAt(i)->m_strFile)).fileName().toStdString());
    EXPECT_EQ(sources, (std::vector<std::string>{"kept.png"}));
    EXPECT_TRUE(messages.empty());
    CTimerClock::Advance(CSplashWnd::kShowMs);
}
