#include "composition/FrameServices.h"

namespace {

CFrameServices g_none;
CFrameServices* g_installed = nullptr;

} // namespace

CFrameServices& CFrameServices::Get() { return g_installed ? *g_installed : g_none; }

CFrameServices* CFrameServices::Install(CFrameServices* services)
{
    CFrameServices* previous = g_installed;
    g_installed = services;
    return previous;
}
