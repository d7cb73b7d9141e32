/*
 * Defines the tool modes, the cursor ids and one constant table with a row per tool, and looks
 * rows up by mode. CViewToolSwitch loops over the table to register the commands and their enable
 * rules, then fetches a row again on a switch for its prompt and help page. A new tool needs both
 * an enum value and a row: without the row SelectTool returns early and the mode does not count as
 * a mask tool. The array size is written out, so it must grow with the rows.
 */
#pragma once

#include <array>
#include "platform/base/CommandIds.h"

// The view's current tool. There is no value 0.
enum ToolMode : int {
    // Arrow is negative and 0 is unused, so a zero-initialised mode matches no row and FindTool
    // returns null for it.
    Arrow = -1,
    PaintMask = 1,
    EraseMask = 2,
    Hand = 3,
    Rotate = 4,
    Curve = 5,
    Poly = 6,
    FromHue = 7,
    FloodFill = 8,
    MagicWand = 9,
    FreehandCurve = 10,
    Perspective = 11,
    Rotate3D = 12,
    Liquify = 13,
    PushPull = 14,
    StageLights = 15,
    InteractiveAutoMask = 16,
    QuickAutoMask = 17,
    TwoPointAutoMask = 18,
    HairBrush = 19,
    LensFlare = 20,
};

// The view's cursors by resource id (0: the standard arrow).
enum ViewCursor : int {
    // The enum is unscoped, so a tool's IdleCursor can return these values directly as int.
    NoCursor = 0,
    HandCursor = 21809,
    PaintCursor = 275,
    EraseCursor = 193,
    MoveCursor = 442,
    SizeNeSwCursor = 443,
    SizeNsCursor = 439,
    SizeNwSeCursor = 444,
    SizeWeCursor = 440,
    CrossCursor = 21822,
    CloseCurveCursor = 21828,
    HuePickCursor = 21820,
    FillCursor = 136,
    MagicWandCursor = 138,
    RotateCursor = 21804,
    CornerCursor = 21800,
};

// Where a tool's command is enabled.
enum class ToolScope { Both, Source, Composition };

// Rows are held by reference: the update handlers in CViewToolSwitch capture them, so a row has to
// outlive those handlers. The constant table does, a temporary copy would not.
struct ToolInfo {
    ToolMode mode;
    // Registered for two handlers, one that runs the tool and one that enables and checks its
    // command.
    unsigned commandId;
    char key; // plain-letter accelerator, 0 for none
    // Read only for the enabled state. Liquify is decided before the scope is looked at, and
    // SelectTool asks the tool object's TakesCommandIn instead.
    ToolScope scope;
    // SelectTool sets this after the tool's OnEnter, so it replaces a prompt that OnEnter may have
    // set.
    const char* prompt;
    const char* helpPage;
    bool mask; // a mask tool: source editing starts again with the last one taken
};

// Every tool with its command id, key, the edit modes it works in, status-bar prompt, quick-help page
// and whether it edits the mask. The tool objects that handle their input are in docview/tools.
inline constexpr std::array<ToolInfo, 21> kTools = {{
    {Arrow, ID_TOOL_ARROW, 'V', ToolScope::Both, "Select and Manipulate Objects, Double-Click: Edit mask", "arrowtool", false},
    {PaintMask, ID_TOOL_PAINT_MASK, 'B', ToolScope::Both, "Draw to Paint Mask, Hold (SHIFT) to Erase Mask",
     "paintmask", true},
    {EraseMask, ID_TOOL_ERASE_MASK, 'E', ToolScope::Source, "Draw to Erase Mask", "erasemask", true},
    {Hand, ID_TOOL_HAND, 0, ToolScope::Both, "Click to move the view", "hand", false},
    {Rotate, ID_TOOL_ROTATE, 'R', ToolScope::Composition, "Click to rotate selected object", "rotate", false},
    {Curve, ID_TOOL_CURVE, 'C', ToolScope::Source, "Click to add first point to the curve", "curve", true},
    {Poly, ID_TOOL_POLY, 'L', ToolScope::Source, "Click to add first point to the poly", "poly", true},
    {FromHue, ID_TOOL_FROM_HUE, 'I', ToolScope::Source,
     "Click to pick color range; Hold (SHIFT) to Subtract; Use the Live Tolerance dial to adjust the last "
     "operation;  (ESC) - Cancel",
     "colorpick", true},
    {FloodFill, ID_TOOL_FLOOD_FILL, 0, ToolScope::Source,
     "Click on image to Flood Fill Holes in the mask; (SHIFT) to Subtract, Use the Live Tolerance dial to adjust "
     "the last operation; (ESC) - Cancel",
     "floodfill", true},
    {MagicWand, ID_TOOL_MAGIC_WAND, 'W', ToolScope::Source,
     "Click on image to create mask from color region; (SHIFT) to Subtract, Use the Live Tolerance dial to adjust "
     "the last operation;  (ESC) - Cancel",
     "magicwand", true},
    {FreehandCurve, ID_TOOL_FREEHAND_CURVE, 'P', ToolScope::Source,
     "Click to add first point and freely draw the shape", "pencil", true},
    {Perspective, ID_TOOL_PERSPECTIVE, 0, ToolScope::Composition, "Click on corners to change perspective",
     "perspective", false},
    {Rotate3D, ID_TOOL_ROTATE_3D, 'K', ToolScope::Composition,
     "Click and rotate in 3D; (SHIFT) - around Green axis; (CTRL) - around Red axis; (SHIFT+CTRL) - around Blue "
     "axis",
     "rotate3d", false},
    {Liquify, ID_LIQUIFY, 0, ToolScope::Source,
     "Use the Liquify Tools to push pixels around. Press Apply (Enter) when you are finished or Cancel (Esc).",
     "liquify", false},
    {PushPull, ID_TOOL_PUSH_PULL, 'H', ToolScope::Source, "Push and Pull mask. SHIFT - extra slow; CTRL - extra fast",
     "push", true},
    {StageLights, ID_TOOL_STAGE_LIGHTS, 0, ToolScope::Composition, "Add Stage Lights to the scene", "stagelights", false},
    {InteractiveAutoMask, ID_TOOL_INTERACTIVE_AUTO_MASK, 0, ToolScope::Source,
     "Mark background, object and press Calculate - repeat if necessary to refine", "interactmask", true},
    {QuickAutoMask, ID_TOOL_QUICK_AUTO_MASK, 0, ToolScope::Source, "Draw rectangle around the object", "quickmask", true},
    {TwoPointAutoMask, ID_TOOL_TWO_POINT_AUTO_MASK, 0, ToolScope::Source, "Place First Green Pin outside the object",
     "quickmaskab", true},
    {HairBrush, ID_TOOL_HAIR_BRUSH, 0, ToolScope::Source, "Draw to Paint Hair Mask, release to process hair.",
     "painthair", true},
    {LensFlare, ID_TOOL_LENS_FLARE, 0, ToolScope::Composition, "Click and drag to place lens flare; DEL - remove",
     "flare", false},
}};

// Returns the row of the mode from a linear scan. The pointer leads into the constant table, so
// callers may keep it and must not free it.
inline const ToolInfo* FindTool(ToolMode mode)
{
    // The loop variable must stay a reference: with a copy, the returned address would dangle as
    // soon as the function ends.
    for (const ToolInfo& t : kTools)
        if (t.mode == mode)
            return &t;
    // Reached for a mode without a row, such as 0, so callers test the result before using it.
    return nullptr;
}

// Decides what CViewToolSwitch::TakeTool remembers: taking Curve makes it the last mask tool,
// while taking Hand or Liquify leaves the earlier one in place.
inline bool IsMaskTool(ToolMode mode)
{
    const ToolInfo* tool = FindTool(mode);
    return tool && tool->mask;
}
