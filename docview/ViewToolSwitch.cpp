#include "docview/ViewToolSwitch.h"

#include "docview/ViewCommandHost.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/TwoPointTool.h"
#include "docview/tools/ViewTool.h"

#include "platform/base/CmdUI.h"

CViewToolSwitch::CViewToolSwitch(IViewCommandHost& view, CToolRegistry& tools) : m_view(view), m_tools(tools)
{
    for (const ToolInfo& tool : kTools) {
        // The mode tools (liquify, lights, auto-masking, hair, flare) are entered by their own modes.
        OnCommand(tool.commandId, [this, mode = tool.mode](unsigned) { SelectTool(mode); });
        OnUpdateCommand(tool.commandId, [this, &tool](CCmdUI& ui) {
            if (m_view.Document())
                UpdateToolCommand(ui, tool);
        });
    }
}

void CViewToolSwitch::UpdateToolCommand(CCmdUI& ui, const ToolInfo& tool) const
{
    if (tool.mode == Liquify) {
        ui.Enable(m_view.IsSource() && !m_view.Document()->IsEditingKnockOut());
        ui.SetCheck(m_view.IsLiquifyOpen() ? 1 : 0);
        return;
    }
    switch (tool.scope) {
    case ToolScope::Both: ui.Enable(true); break;
    case ToolScope::Source: ui.Enable(m_view.IsSource()); break;
    case ToolScope::Composition: ui.Enable(m_view.IsComposition()); break;
    }
    ui.SetCheck(m_view.CurrentTool() == tool.mode ? 1 : 0);
}

void CViewToolSwitch::SelectTool(ToolMode mode)
{
    const ToolInfo* info = FindTool(mode);
    CViewTool* tool = m_tools.Find(mode);
    // A tool without an object does nothing, nor does a tool whose command does nothing in this
    // edit mode; the mode tools are entered by their own commands.
    if (!info || !m_view.Document() || !tool || !tool->TakesCommandIn(m_view.IsSource()) || tool->EnterOwnMode(mode))
        return;
    const CToolChoice choice = tool->Choice(mode);
    LeaveModesFor(choice);
    if (!tool->CanEnter(mode))
        return;
    SetToolAndEditMode(mode);
    if (choice.commitsWork)
        m_tools.Commit();
    if (choice.resetsOutline)
        m_tools.Curves().ResetOutline();
    if (choice.resetsPins)
        m_tools.TwoPoint().Reset();
    tool->OnEnter(mode);
    m_view.SetStatusPrompt(info->prompt);
    m_view.ShowHelpTopic(info->helpPage);
    m_view.Invalidate();
}

// Every tool closes the image browser and leaves liquify keeping its changes (the two are never
// open together); the choice names the other modes the tool leaves.
void CViewToolSwitch::LeaveModesFor(const CToolChoice& choice)
{
    m_view.LeaveLiquify();
    m_view.CloseImageBrowser();
    if (choice.leavesStageLights)
        m_view.LeaveStageLights();
    // Arrow and Hand ask about a pending auto-mask result; the mask tools apply it silently.
    if (choice.autoMask == CToolChoice::AskAutoMask)
        m_view.CloseAutoMasking();
    else if (choice.autoMask == CToolChoice::ApplyAutoMask)
        m_view.ApplyAutoMask();
}

void CViewToolSwitch::TakeTool(ToolMode mode)
{
    m_view.SetTool(mode);
    if (IsMaskTool(mode))
        m_nLastMaskTool = mode;
}

// Arrow edits the composition; Paint Mask chosen there enters source editing.
void CViewToolSwitch::SetToolAndEditMode(ToolMode mode)
{
    TakeTool(mode);
    if (mode == Arrow) {
        m_view.BackToDraft();
        if (m_view.IsSource())
            m_view.Document()->SetEditMode(IViewDocument::EditComposition);
        m_view.SetTool(Arrow);
    } else if (mode == PaintMask && !m_view.IsSource()) {
        // Entering source editing re-selects the last mask tool, PaintMask now, in source editing.
        m_view.Document()->SetEditMode(IViewDocument::EditSource);
        m_view.SetTool(PaintMask);
    }
}
