#pragma once

#include "docview/RecentFileList.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/WinDefs.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class CCorvalaDoc;
class CCorvalaView;
class CAppFrameServices;
class CFrameServices;
class CKeyPreRouter;
class CMainFrame;
class QAction;

// The application: the start-up sequence, the keys offered to the view before anything else, the
// application's commands (New, Open Project, About, Exit, the recent files), the manual and the
// common data folder. One instance lives in main().
class CCorvalaApp : public QObject, public CCmdTarget {
public:
    CCorvalaApp();
    ~CCorvalaApp() override;
    CCorvalaApp(const CCorvalaApp&) = delete;
    CCorvalaApp& operator=(const CCorvalaApp&) = delete;

    // The running application, or null.
    static CCorvalaApp* Get();

    // The start-up sequence. `args` are the program's arguments without the program name; each
    // is one path. Without a frame (tests) the sequence ends with the document's new project.
    BOOL InitInstance(const std::vector<std::string>& args, bool withFrame = true);
    int ExitInstance();

    // The filter that offers the keys to the view before anything else (null without a frame).
    CKeyPreRouter* KeyRouter() const { return m_pKeyRouter.get(); }
    int DoMessageBox(const std::string& prompt, UINT type);

    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    // Asks to save, then opens the project; the document on failure stays as it was.
    CCorvalaDoc* OpenDocumentFile(const std::string& path);
    void OpenRecentFile(int index);
    void OpenManual();
    // Opens a PDF file with the desktop's application for it; says so when none opens it (once
    // the desktop has answered). A missing file is passed over in silence.
    static void OpenPdfFile(const std::string& path);
    static std::string GetCommonAppDataFolder();
    // The folder of the running executable.
    static std::string GetProgramFolder();
    // Tests: the folder GetProgramFolder gives in place of the executable's (empty: the executable's).
    static void SetProgramFolderForTesting(std::string folder);

    void AddToRecentFileList(const std::string& path);
    const CRecentFileList& GetRecentFileList() const { return m_recentFiles; }

    // The command line as the system passed it: the arguments after the program's name, joined
    // by single spaces.
    std::string RawCommandLine() const;

    // Registers the project type with the desktop (MIME type and .desktop entry below the user's
    // data folder `dataFolder`), writing only files that are missing or differ. Never fails
    // start-up: returns whether everything is in place.
    static bool RegisterShellFileTypes(const std::string& dataFolder, const std::string& executable);

    CCorvalaDoc* GetDocument() const { return m_pDocument.get(); }
    CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
    CCorvalaView* GetView() const { return m_pView; }

    std::vector<std::string> m_commandLine;
    // The raw command line; the view reads it once the window is up, empties it and opens the
    // project it names.
    std::string m_strCommandLine;
    int m_bAutoRotateJpeg = 1;

private:
    // Opens the project once the save question was answered. False when the open fails: a file
    // that could not be opened leaves the document as it was; one opened and refused leaves a
    // new, empty project.
    bool OpenAfterSaveQuestion(const std::string& path);
    // Closes an open menu and paints the main window at once, before long work on this thread.
    void ShowWindowBeforeLongWork();
    void InstallRecentFileMenu();
    void RefreshRecentFileMenu();

    std::unique_ptr<CCorvalaDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pFrame;
    CCorvalaView* m_pView = nullptr; // owned by the frame
    std::unique_ptr<CKeyPreRouter> m_pKeyRouter;
    // What the engines ask of the main window, installed while the application lives.
    std::unique_ptr<CAppFrameServices> m_pFrameServices;
    CFrameServices* m_pPreviousServices = nullptr;
    CRecentFileList m_recentFiles{4};
    std::vector<QAction*> m_recentActions;
};
