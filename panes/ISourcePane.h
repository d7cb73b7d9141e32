/*
 * Abstract calls without state, letting a caller refresh the pane's thumbnails, brush values and
 * mode buttons without depending on the class that implements them.
 */
#pragma once

class CObjectList;

// What the main frame's forwarders call on the source pane's dialog.
class ISourcePane {
public:
    // Virtual, so deleting through this interface runs the implementing class's destructor.
    virtual ~ISourcePane() = default;
    virtual int RebuildThumbnails(CObjectList* objects) = 0;
    virtual void RedrawThumbnails(CObjectList* objects, int currentOnly) = 0;
    virtual void SelectThumbnail(int index) = 0;
    virtual void ShowBrushSettings(int size, int softness, int opacity) = 0;
    virtual void SetLiveSliderPos(int value) = 0;
    virtual void SetMode(int mode, int value) = 0;
    virtual void UpdateCurveModeButtons() = 0;
    virtual void UpdateEditModeButtons(int clone) = 0;
    virtual int ResetHideMaskButton() = 0;
};
