#include "docview/AppFrameServices.h"

#include <QCursor>
#include <QGuiApplication>

void CAppFrameServices::UpdateObjectParameters() { m_changes.Publish({CDocumentChange::ObjectParameters}); }

void CAppFrameServices::UpdateCompositionPreview() { m_changes.Publish({CDocumentChange::CompositionPreview}); }

void CAppFrameServices::RebuildSourceThumbnails(const CObjectList& objects)
{
    m_changes.Publish({.kind = CDocumentChange::Sources, .objects = &objects});
}

void CAppFrameServices::SelectSourceThumbnail(int index)
{
    m_changes.Publish({.kind = CDocumentChange::ThumbnailSelection, .value = index});
}

void CAppFrameServices::BeginWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void CAppFrameServices::EndWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
