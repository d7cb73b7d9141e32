// Starts Corvala: the application, the program's fonts and message box, the document and the
// main window.
#include "dialogs/MessageDialog.h"
#include "docview/CorvalaApp.h"
#include "imaging/kit/BufferPool.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/ToolkitWorkers.h"

#include <QTimer>

#include <chrono>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    CGuardedApplication app(argc, argv);
    StartToolkitWorkers();
    RegisterProgramFonts();
    CMessageDialog::InstallAsMessageBox();
    // Each argument is one path, kept as the system's bytes (a name need not be UTF-8); the view
    // opens the project it names once the window is up.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    CCorvalaApp corvala;
    if (!corvala.InitInstance(args))
        return 1;
    // The engines keep their big freed blocks for the next render; half a minute without one
    // gives them back to the system.
    QTimer trim;
    QObject::connect(&trim, &QTimer::timeout,
                     [] { CBufferPool::Instance().TrimIfIdle(std::chrono::seconds(30)); });
    trim.start(10000);
    const int result = app.exec();
    corvala.ExitInstance();
    return result;
}
