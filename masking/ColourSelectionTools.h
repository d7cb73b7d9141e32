#pragma once

class CSourceWorkspace;

// The colour selection tools of source editing (hue pick, flood fill of holes, magic wand), the
// live tolerance that re-runs the last selection on the alpha from before it, and the end of a
// hair-brush stroke, on the workspace's current source. Coordinates are tool coordinates (y
// counted from the top).
class CColourSelectionTools {
public:
    // What a live selection re-runs: the three colour tools, or a closed curve outline (which the
    // curve tool begins on the workspace).
    enum Kind { kNone = 0, kHuePick = 1, kFillHoles = 2, kMagicWand = 3, kCurve = 4 };

    explicit CColourSelectionTools(CSourceWorkspace& workspace) : m_workspace(workspace) {}

    int GetTolerance() const { return m_nTolerance; }
    // Stores the tolerance (clamped to 0..100) without re-running anything.
    void SetLiveTolerance(int tolerance);
    // Stores the tolerance, then re-runs the recorded selection; with restore 1 on the alpha
    // saved when the selection began, so the new run replaces the old one. True when a selection
    // ran (the mask may have changed).
    bool ApplyLiveTolerance(int tolerance, int restore);
    // The current source takes a selection: there is one and it is no clone.
    bool IsEditable() const;

    void BeginLiveSelection(Kind kind, int x, int y, int subtract, int extra);
    // Whether the recorded selection subtracts; a re-run uses the value set here.
    int GetLiveSubtract() const { return m_nLiveSubtract; }
    void SetLiveSubtract(int subtract) { m_nLiveSubtract = subtract ? 1 : 0; }
    void RestoreLiveSelectionMask();
    void EndLiveSelection();

    // The selections change the mask and record no undo step: the caller records it first (the
    // document's edit).
    void MaskFromHue(int x, int y, int subtract, int extra);
    void FloodFillHoles(int x, int y, int subtract, int extra);
    void MagicWand(int x, int y, int subtract, int extra);
    void ProcessHairStrokes();

private:
    using ToolFn = void (*)(class CDib32&, int, int, int, int);
    void RunTool(ToolFn tool, int x, int y, int subtract);
    void Refresh();

    CSourceWorkspace& m_workspace;
    int m_nTolerance = 20;
    // The recorded selection's click; its kind and saved alpha are kept by the workspace.
    int m_nLiveX = 0;
    int m_nLiveY = 0;
    int m_nLiveSubtract = 0;
    int m_nLiveExtra = 0;
};
