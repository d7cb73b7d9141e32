#pragma once

#include "docview/ViewTools.h"
#include "platform/base/CmdTarget.h"

class CToolRegistry;
class IViewCommandHost;
struct CToolChoice;

// The tool commands of the view (menu, tool bar, keys) and their enable and check rules, and the
// tool switch they run: the view's modes the new tool leaves, the work in progress committed, the
// tool and the edit mode taken, and the mask tool source editing comes back to.
class CViewToolSwitch : public CCmdTarget {
public:
    CViewToolSwitch(IViewCommandHost& view, CToolRegistry& tools);

    // Runs the tool command of the id (as the menu, the tool bar or the key would).
    void SelectTool(ToolMode mode);
    // Takes the tool as it stands, without the command's steps; a mask tool is remembered.
    void TakeTool(ToolMode mode);
    // The mask tool source editing comes back to.
    ToolMode GetLastMaskTool() const { return m_nLastMaskTool; }
    void SetLastMaskTool(ToolMode mode) { m_nLastMaskTool = mode; }

private:
    // The steps of a tool switch: the view's modes the tool leaves, then the tool and edit mode set.
    void LeaveModesFor(const CToolChoice& choice);
    void SetToolAndEditMode(ToolMode mode);
    void UpdateToolCommand(CCmdUI& ui, const ToolInfo& tool) const;

    IViewCommandHost& m_view;
    CToolRegistry& m_tools;
    ToolMode m_nLastMaskTool = PaintMask;
};
