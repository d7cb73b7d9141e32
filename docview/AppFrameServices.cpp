/*
 * Passes each pane request straight to the document; only the wait cursor is handled here.
 */
#include "docview/AppFrameServices.h"

#include "docview/CorvalaDoc.h"

#include <QCursor>
#include <QGuiApplication>

void CAppFrameServices::UpdateObjectParameters() { m_document.ObjectParametersChanged(); }

void CAppFrameServices::UpdateCompositionPreview() { m_document.CompositionPreviewChanged(); }

void CAppFrameServices::RebuildSourceThumbnails(const CObjectList& objects) { m_document.SourcesChanged(objects); }

void CAppFrameServices::SelectSourceThumbnail(int index) { m_document.SelectThumbnail(index); }

// Qt stacks override cursors, so calls may nest, and each needs its own EndWaitCursor before the
// earlier cursor returns.
void CAppFrameServices::BeginWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void CAppFrameServices::EndWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
