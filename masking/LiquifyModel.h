#pragma once

#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "masking/BrushField.h"
#include "platform/base/ColorRef.h"

#include <cstdint>
#include <memory>

// What the liquify window shows and does, without the window: the window's own displacement
// cells, the liquify tools, the freeze mask, the warped preview, zoom and scrolling, and the
// mouse handling. The widget forwards its size, mouse and scroll input here, paints the display
// image at the zoom and offsets, and repaints after every input.
//
// Tool positions are cells: source pixels with rows counted from the bottom, as the images'
// memory rows are. Window positions are the widget's pixels.
class CLiquifyModel {
public:
    enum Tool {
        kMagnify = 0,
        kMinify = 1,
        kMove = 2,
        kRevert = 3,
        kRotateCW = 4,
        kRotateCCW = 5,
        kAddFreeze = 6,
        kEraseFreeze = 7,
    };
    enum ViewMode { kToolMode = 0, kZoomInMode = 1, kZoomOutMode = 2 };
    // Cursor resource ids.
    enum Cursor {
        kCursorBrush = 21822,
        kCursorMinify = 21823,
        kCursorMagnify = 21806,
        kCursorZoomIn = 1000,
        kCursorZoomOut = 21799,
    };
    // Width of the scroll bars beside the picture.
    static constexpr int kBarSize = 13;

    struct ScrollBar {
        int max = 0;      // range 0 .. max
        int position = 0;
        bool visible = false;
    };

    CLiquifyModel();
    ~CLiquifyModel();
    CLiquifyModel(const CLiquifyModel&) = delete;
    CLiquifyModel& operator=(const CLiquifyModel&) = delete;

    // The source shown, set once when the dialog opens. Pixel blocks are 32-bit, memory row
    // order; initial cells (may be null) hold width x height cells.
    void SetBlankSource(int width, int height, COLORREF colour);
    void SetMaskSource(const std::uint8_t* pixels, int width, int height, const brush::Cell* cells);
    void SetColourSource(const std::uint8_t* pixels, int width, int height, const brush::Cell* cells);

    void SetTool(int tool);
    int GetTool() const { return m_tool; }
    // 100 in the zoom-in mode, 200 in the zoom-out mode, else the tool.
    int GetToolState() const;
    int GetViewMode() const { return m_viewMode; }
    // 0: zoom-in mode, 1: zoom-out mode, 2: actual size.
    void ZoomCommand(int command);
    void ZoomToFit();
    // Holds the zoom to 0.01 .. 40, rounded to tenths, about the window's centre.
    void SetZoom(double zoom);

    // The brush radius, held to 1 .. 250 (the scratch block's reach).
    void SetBrushSize(int size);
    int GetBrushSize() const { return m_brushSize; }
    void SetBrushStrength(double strength);
    double GetBrushStrength() const { return m_brushStrength; }

    // Copies the cells into out (width x height cells).
    void GetDisplacement(brush::Cell* out) const;
    const brush::Cell* GetCells() const { return m_cells.get(); }
    int GetCellsWidth() const { return m_cellsWidth; }
    int GetCellsHeight() const { return m_cellsHeight; }

    // The window's size as it is created: kept for the layout, nothing fitted. A source set
    // before the window had a size is centred in it now, as setting it would have done.
    void SetClientSize(int clientWidth, int clientHeight);
    // The window's new size: fits the picture about the point that was at the window's centre and
    // updates the scroll bars.
    void OnSize(int clientWidth, int clientHeight);
    // A scroll code (SB_LINEUP ...) for the horizontal (true) or vertical bar.
    void OnScroll(bool horizontal, int code, int position);
    const ScrollBar& GetHorzBar() const { return m_horz; }
    const ScrollBar& GetVertBar() const { return m_vert; }

    // Mouse input in window pixels. A drag holds the mouse until its button is released; a press
    // of the other button during a drag takes the drag over from its point (the right button as
    // Revert, until it is released).
    void OnLeftDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLeftUp(int x, int y);
    void OnRightDown(int x, int y);
    void OnRightUp(int x, int y);
    bool IsDragging() const { return m_dragging; }
    // The zoom-in drag rectangle (window pixels, as dragged) while it is drawn.
    bool GetZoomRect(int& left, int& top, int& right, int& bottom) const;
    int GetCursorId() const;

    // Conversions; see the .cpp for the rounding.
    void WindowToCell(int x, int y, int& cx, int& cy) const;
    void WindowToImage(int x, int y, int& ix, int& iy) const;
    // Puts image point (ix, iy) (rows from the top) at the window's centre at the current zoom.
    void ZoomAbout(int ix, int iy);

    // One brush application of tools 0 .. 5 at cell (cx, cy) with step vector (vx, vy).
    void ApplyBrush(int cx, int cy, double vx, double vy);
    // Move-tool pushes from the last point to (x1, y1) (cells).
    void MoveSegment(int x1, int y1);
    // Freeze-mask stamps from the last point to (x1, y1) (cells).
    void FreezeSegment(int x1, int y1);
    // Rewrites the whole display from the source and the cells.
    void RenderPreview();
    // Source bytes sampled bilinearly at (x, y), neighbours clamped into the image.
    void SampleSource(double x, double y, std::uint8_t out[4]) const;

    // For painting: the window rectangle [dl, dr) x [dt, db) over which the source rectangle
    // [sl, sr) x [st, sb) (rows from the top) is stretched so that the clip rectangle is covered,
    // widened to 10-source-pixel blocks. False when the clip misses the picture.
    bool StretchRects(int clipLeft, int clipTop, int clipRight, int clipBottom, int& dl, int& dt, int& dr, int& db,
                      int& sl, int& st, int& sr, int& sb) const;

    double GetZoom() const { return m_zoom; }
    int GetOffsetX() const { return m_offsetX; }
    int GetOffsetY() const { return m_offsetY; }
    int GetImageWidth() const { return m_imageWidth; }
    int GetImageHeight() const { return m_imageHeight; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    bool IsColourSource() const { return m_colourSource != 0; }
    const CDib32& GetDisplay() const { return m_display; }
    const CDib32& GetSource() const { return m_source; }
    const CGrayBuffer& GetFreezeMask() const { return m_freeze; }
    CGrayBuffer& GetFreezeMask() { return m_freeze; }
    void SetLastPoint(int cx, int cy)
    {
        m_lastX = cx;
        m_lastY = cy;
    }

private:
    void SourceSet(const brush::Cell* cells);
    // Offsets that centre the picture at the current zoom, and the scroll bars for them.
    void CentreSource();
    // Zoom to fit about image point (ix, iy) (see ZoomAbout).
    void FitAbout(int ix, int iy);
    void UpdateScrollBars();
    bool FreezeMatches() const;
    // Writes display pixel (x, y) from the source at the pixel plus (dx, dy), alpha 0, tinted
    // where frozen.
    void PreviewPixel(int x, int y, double dx, double dy);
    void TintPixel(std::uint8_t* pixel, int freezeByte) const;
    void ZoomInRelease();

    int m_brushSize = 30;
    double m_brushStrength = 0.8;
    int m_tool = kMove;
    std::unique_ptr<brush::Cell[]> m_cells;
    std::unique_ptr<brush::Cell[]> m_scratch;
    int m_lastX = 0;
    int m_lastY = 0;
    double m_falloff[brush::kFalloffEntries];
    int m_cellsWidth = 0;
    int m_cellsHeight = 0;
    int m_colourSource = 0;
    CGrayBuffer m_freeze;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    double m_zoom = 1.0;
    int m_offsetX = 0;
    int m_offsetY = 0;
    // A source was set while the window had no size: it is centred once the size comes.
    bool m_centrePending = false;
    CDib32 m_display;
    CDib32 m_source;
    int m_viewMode = kToolMode;
    int m_savedTool = kMove;
    int m_dragLeft = 0, m_dragTop = 0, m_dragRight = 0, m_dragBottom = 0;
    bool m_dragging = false;
    bool m_leftPressed = false;
    bool m_rightPressed = false;
    ScrollBar m_horz;
    ScrollBar m_vert;
};
