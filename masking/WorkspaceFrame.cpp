/*
 * Get falls back to one shared do-nothing frame, so callers can call through it without testing
 * for null.
 */
#include "masking/WorkspaceFrame.h"

namespace {

CWorkspaceFrame g_none;
CWorkspaceFrame* g_installed = nullptr;

} // namespace

CWorkspaceFrame& CWorkspaceFrame::Get() { return g_installed ? *g_installed : g_none; }

CWorkspaceFrame* CWorkspaceFrame::Install(CWorkspaceFrame* frame)
{
    CWorkspaceFrame* previous = g_installed;
    g_installed = frame;
    return previous;
}
