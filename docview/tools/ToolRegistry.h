#pragma once

#include "docview/ViewTools.h"
#include "docview/tools/ViewTool.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CCurveTool;
class CMaskBrushTool;
class CPanTool;
class CPushPullTool;
class CTwoPointTool;

// The view's tools: one object per tool family, found by the tool mode. A mode without a tool
// finds a tool that does nothing. New families are added with Add, giving the modes they serve.
class CToolRegistry {
public:
    // What the tools that enter a mode of their own call to enter it.
    struct ModeEntries {
        std::function<void()> stageLights;
        std::function<void()> interactiveAutoMask;
        std::function<void()> hairBrush;
        std::function<void()> liquify;
    };

    CToolRegistry(IToolContext& context, ModeEntries entries);
    ~CToolRegistry();
    CToolRegistry(const CToolRegistry&) = delete;
    CToolRegistry& operator=(const CToolRegistry&) = delete;

    // Takes the tool and makes it the one of each mode given.
    template <class Tool>
    Tool& Add(std::unique_ptr<Tool> tool, std::initializer_list<ToolMode> modes)
    {
        Tool& added = *tool;
        for (ToolMode mode : modes)
            m_byMode[mode] = &added;
        m_tools.push_back(std::move(tool));
        return added;
    }
    // The tool of the mode; null when the mode has none.
    CViewTool* Find(ToolMode mode) const;
    // The tool of the mode, or the one that does nothing.
    CViewTool& Get(ToolMode mode) const;

    // The families whose state the view shows or hands on whatever the current tool.
    CPanTool& Pan() const { return *m_pPan; }
    CMaskBrushTool& MaskBrush() const { return *m_pMaskBrush; }
    CCurveTool& Curves() const { return *m_pCurves; }
    CPushPullTool& PushPull() const { return *m_pPushPull; }
    CTwoPointTool& TwoPoint() const { return *m_pTwoPoint; }
    // Every tool forgets what it holds of the document's objects.
    void Forget();
    // Every tool commits its work in progress (CViewTool::Commit).
    void Commit();

private:
    std::vector<std::unique_ptr<CViewTool>> m_tools;
    std::map<int, CViewTool*> m_byMode;
    std::unique_ptr<CViewTool> m_pNone;
    CPanTool* m_pPan = nullptr;
    CMaskBrushTool* m_pMaskBrush = nullptr;
    CCurveTool* m_pCurves = nullptr;
    CPushPullTool* m_pPushPull = nullptr;
    CTwoPointTool* m_pTwoPoint = nullptr;
};
