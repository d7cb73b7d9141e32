#pragma once

class IViewCommandHost;

// The stage-lights mode of composition editing: entering it creates the lights, shows their pane
// and renders the lit backdrop after the zoom is fitted; leaving it closes the pane, and lights
// that are all switched off go with it.
class CViewStageLights {
public:
    explicit CViewStageLights(IViewCommandHost& view) : m_view(view) {}

    void OnStageLights();
    // Renders the lights onto the backdrop and re-blends.
    void RenderStageLights();
    // Closes the stage-lights pane; lights that are all switched off go with it.
    void LeaveStageLights();
    // Removes every light with the composition's re-blend and takes the Arrow tool.
    void RemoveAllLights();

private:
    IViewCommandHost& m_view;
};
