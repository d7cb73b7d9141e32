// Files dropped on the view: the browser object takes them.
#include "docview/CorvalaView.h"

#include "platform/qt/BusyGate.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/SystemPath.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

void CCorvalaView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CCorvalaView::dropEvent(QDropEvent* event)
{
    // Called from the toolkit's drag-and-drop code: a failure is reported here.
    CGuardedApplication::Reporting([&] {
        std::vector<std::string> files;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                files.push_back(systempath::FromUrl(url));
        event->acceptProposedAction();
        // The drag ends when this returns (its source is told the files were taken); adding them
        // may take seconds and let another drag in, so it comes after, before anything that
        // arrives meanwhile.
        CBusyGate::RunAfterEvent(this, [this, files = std::move(files)] { OnDropFiles(files); });
    });
}
