#pragma once

// The sliders the source pane shows for a tool.
enum class SourcePanelMode : int { Brush = 0, LiveTolerance = 1, LiveCurvature = 2, PushPullSize = 4, NoSliders = 5 };

// The part of the tool options that changed (the payload of the document's ToolOptions change).
enum class ToolOptionsPart { Brush, PushPullSize, LiveCurvature, Panel };

// The options of the mask tools, owned by the document: the tools read them, the source pane's
// sliders show and set them. The document's setters write them and publish what changed.
struct CToolOptions {
    // The mask brush: diameter in source pixels, softness 0..50, opacity in percent.
    int brushSize = 80;
    double brushSoftness = 0.0;
    int brushOpacity = 100;
    int pushPullSize = 60;
    // The curve tools' dial, 0..100 (50 = straight).
    int liveCurvature = 50;
    // The sliders the source pane shows, and the value of its one slider (the tolerance, the
    // curvature or the push/pull size).
    SourcePanelMode panelMode = SourcePanelMode::Brush;
    int panelValue = 0;
};
