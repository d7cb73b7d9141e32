// Files dropped on the view become sources.
#include "docview/CorvalaView.h"

#include "frame/DroppedImageFiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

void CCorvalaView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CCorvalaView::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    OnDropFiles(files);
}

void CCorvalaView::OnDropFiles(const std::vector<std::string>& files)
{
    if (!m_pDocument)
        return;
    std::vector<std::string> kept;
    for (const std::string& f : files)
        // A folder named like a picture is no picture.
        if (IsAcceptedImageFile(f) && QFileInfo(QString::fromStdString(f)).isFile())
            kept.push_back(f);
    for (const std::string& f : kept)
        m_pDocument->AddSource(f);
}
