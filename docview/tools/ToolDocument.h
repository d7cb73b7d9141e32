#pragma once

#include "docview/ViewTools.h"
#include "platform/base/DocumentChange.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <string>

class CComposition;
class CSourceWorkspace;
class CViewTool;
class IViewDocument;

// What a tool reads and edits of the document, and the edits it has the view make for it (those
// that re-blend, select by a view point or run a command). The view implements it.
class IToolDocument {
public:
    virtual ~IToolDocument() = default;

    // ---- The document (null when there is none)
    virtual IViewDocument* Document() const = 0;
    virtual CComposition* Composition() const = 0;
    virtual CSourceWorkspace* Workspace() const = 0;
    virtual bool IsSource() const = 0;
    virtual ToolMode CurrentTool() const = 0;
    virtual CViewTool& CurrentToolObject() const = 0;
    // True when the selection path limits the mask operations.
    virtual bool HasActiveSelection() const = 0;

    // ---- Edits made through the view
    virtual void ReblendWithProgress(CRect viewRect, const std::string& caption) = 0;
    virtual void SelectAtViewPoint(CPoint point) = 0;
    virtual void ReselectAtViewPoint(CPoint point) = 0;
    virtual void MoveSelectedToViewPoint(CPoint point) = 0;
    virtual void SetFullResolution(int on) = 0;
    // Turns the selected object's 3D angles into its quad corners and re-blends.
    virtual void Apply3DRotation() = 0;
    virtual void RenderStageLights() = 0;
    virtual void RunCommand(unsigned id) = 0;
    // Drops the pending live step's own mask.
    virtual void ResetLiveEffect() = 0;
};
