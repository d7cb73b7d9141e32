/*
 * Hands entry into the tool over to the constructor's callback.
 */
#include "docview/tools/LiquifyTool.h"

bool CLiquifyTool::EnterOwnMode(ToolMode)
{
    m_enterMode();
    return true;
}
