#include "docview/AppFrameServices.h"

#include "frame/MainFrame.h"

#include <QGuiApplication>

void CAppFrameServices::UpdateObjectParameters()
{
    if (m_frame)
        m_frame->UpdateObjectParameters();
}

void CAppFrameServices::UpdateCompositionPreview()
{
    if (m_frame)
        m_frame->UpdateCompositionPreview();
}

void CAppFrameServices::RebuildSourceThumbnails(const CObjectList& objects)
{
    // The pane reads the list; the frame's forwarder takes it non-const as the pane's call does.
    if (m_frame)
        m_frame->RebuildSourceThumbnails(const_cast<CObjectList*>(&objects));
}

void CAppFrameServices::SelectSourceThumbnail(int index)
{
    if (m_frame)
        m_frame->SelectSourceThumbnail(index);
}

void CAppFrameServices::BeginWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void CAppFrameServices::EndWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
