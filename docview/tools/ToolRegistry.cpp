/*
 * Builds one tool object per family in the constructor and enters it in a map under each tool mode
 * it serves, so several modes can lead to the same object and its state. Find and Get answer from
 * that map, while Forget and Commit walk the owning vector and so reach a tool once, however many
 * modes it has. The plain pointers kept beside them point into that vector's objects and live as
 * long as the registry.
 */
#include "docview/tools/ToolRegistry.h"

#include "docview/tools/ArrowTool.h"
#include "docview/tools/ColourPickTool.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/LensFlareTool.h"
#include "docview/tools/LiquifyTool.h"
#include "docview/tools/MaskBrushTool.h"
#include "docview/tools/PanTool.h"
#include "docview/tools/PerspectiveTool.h"
#include "docview/tools/PushPullTool.h"
#include "docview/tools/QuickMaskTool.h"
#include "docview/tools/Rotate3DTool.h"
#include "docview/tools/RotateTool.h"
#include "docview/tools/StageLightsTool.h"
#include "docview/tools/TwoPointTool.h"

CToolRegistry::CToolRegistry(IToolContext& context, ModeEntries entries)
    : m_pNone(std::make_unique<CViewTool>(context, ToolScope::Both))
{
    Add(std::make_unique<CArrowTool>(context), {Arrow});
    // Add hands back the tool under its own type. The pointer stays good when the vector grows,
    // because the vector moves the owners and not the tools.
    m_pPan = &Add(std::make_unique<CPanTool>(context), {Hand});
    Add(std::make_unique<CRotateTool>(context), {Rotate});
    Add(std::make_unique<CPerspectiveTool>(context), {Perspective});
    Add(std::make_unique<CRotate3DTool>(context), {Rotate3D});
    Add(std::make_unique<CStageLightsTool>(context, std::move(entries.stageLights)), {StageLights});
    Add(std::make_unique<CLensFlareTool>(context), {LensFlare});

    m_pMaskBrush = &Add(std::make_unique<CMaskBrushTool>(context, std::move(entries.interactiveAutoMask),
                                                         std::move(entries.hairBrush)),
                        {PaintMask, EraseMask, InteractiveAutoMask, HairBrush});
    m_pCurves = &Add(std::make_unique<CCurveTool>(context), {Curve, Poly, FreehandCurve});
    Add(std::make_unique<CColourPickTool>(context), {FromHue, FloodFill, MagicWand});
    Add(std::make_unique<CQuickMaskTool>(context), {QuickAutoMask});
    m_pTwoPoint = &Add(std::make_unique<CTwoPointTool>(context), {TwoPointAutoMask});
    // The mask brush must have been added before this line: its tip is read through m_pMaskBrush,
    // which is null until then. The :: picks the mode, since the member function PushPull hides it
    // here.
    m_pPushPull = &Add(std::make_unique<CPushPullTool>(context, m_pMaskBrush->Tip()), {::PushPull});
    Add(std::make_unique<CLiquifyTool>(context, std::move(entries.liquify)), {Liquify});
}

CToolRegistry::~CToolRegistry() = default;

CViewTool* CToolRegistry::Find(ToolMode mode) const
{
    const auto it = m_byMode.find(mode);
    return it == m_byMode.end() ? nullptr : it->second;
}

CViewTool& CToolRegistry::Get(ToolMode mode) const
{
    CViewTool* tool = Find(mode);
    return tool ? *tool : *m_pNone;
}

void CToolRegistry::Forget()
{
    // m_pNone is not in m_tools and is passed over here.
    for (const auto& tool : m_tools)
        tool->Forget();
}

void CToolRegistry::Commit()
{
    for (const auto& tool : m_tools)
        tool->Commit();
}
