#pragma once

#include "imaging/Dib32.h"
#include "platform/base/Point.h"
#include "platform/base/Random15.h"
#include "platform/base/Rect.h"

#include <cstdint>
#include <functional>

class CArchive;
class CDC;

// One stage lamp. Positions are image-relative: x from 0 (left) to 1 (right), y from 0 (top) to
// 1 (bottom), z the height above the image plane. Colours are 0..1 in the order red, green,
// blue, alpha.
struct StageLight {
    enum Type { studio = 0, natural = 1, nearLight = 2, farLight = 3, blackHole = 4 };

    double position[3];
    double second[3]; // stored with the light, not used by the shading
    double target[3]; // the point the lamp aims at; z sets the spread of the highlight
    double colour[4];
    double intensity;
    int on;
    double diffuse;
    double highlight;
    double falloff; // exponent of the highlight, 0..150 on the lights bar
    int type;
};

// Stage lights: up to ten coloured lamps and an ambient level relighting the backdrop as a flat
// stage. Keeps an unlit copy of the backdrop, renders the lit picture from it, renders swatches
// for the lights bar, draws the lights' handles and moves a light when a handle is dragged.
class CStageLights {
public:
    static constexpr int kLightCount = 10;
    // Bytes of the lights record: ambient, ten lights of 144 bytes, a closing int.
    static constexpr int kRecordBytes = 8 + kLightCount * 144 + 4;

    // Found flag and index or count, as RemoveLight and HasActiveLight report them.
    struct FindResult {
        int found;
        int value;
    };

    CStageLights();
    virtual ~CStageLights();
    CStageLights(const CStageLights&) = delete;
    CStageLights& operator=(const CStageLights&) = delete;

    // Light 0 on at (0.7, 0.7, 1) aiming at (0.4, 0.4, 0.25); the other nine off at random
    // places around the centre; ambient 0.2; light 0 selected.
    void RandomizeLights();

    // Switches on the first switched-off record (keeping its settings); 0 when all ten are on.
    int AddLight();
    // Switches off the n-th switched-on record: {1, n}, or {0, number of switched-on records}.
    FindResult RemoveLight(int n);
    // {1, index of the first switched-on record}, or {0, 10}.
    FindResult HasActiveLight() const;
    // Record index of the n-th switched-on record, which becomes the selected light; -1
    // (selection unchanged) when there are fewer.
    int SelectNthActiveLight(int n);
    // The record for 0..9, otherwise null.
    StageLight* GetLight(int index);
    const StageLight* GetLight(int index) const;
    // Copies the shading settings and target height of a record to the selected one.
    void CopyLightSettings(int sourceIndex);

    double GetAmbient() const { return m_ambient; }
    // Clamped to 0..1.
    void SetAmbient(double ambient);
    int GetSelectedLight() const { return m_selected; }
    int GetDragMode() const { return m_dragMode; }
    int IsMoved() const { return m_moved; }
    const CDib32& GetUnlit() const { return m_unlit; }

    // Lights a packed bottom-up blue, green, red buffer in place. The first call, and any call
    // with another size, takes the buffer as the unlit image.
    void Render(std::uint8_t* pixels, int width, int height);
    // Lights a packed bottom-up blue, green, red, alpha buffer in place from a copy of itself;
    // alpha bytes and the stored unlit image are left alone. With `afterRuns`, the rows are lit in
    // runs and it hears the rows done after each run, on this thread (it may throw to stop).
    void RenderFullResolution(std::uint8_t* pixels, int width, int height,
                              const std::function<void(int rows)>& afterRuns = {});
    // Lights a packed top-down red, green, blue buffer in place.
    void RenderTopDown(std::uint8_t* pixels, int width, int height);
    // Fills a packed top-down red, green, blue buffer with light `index` alone over a flat grey
    // surface of the given level (0..255).
    void RenderLightPreview(std::uint8_t* pixels, int width, int height, int index, int grey);

    // Packed bottom-up blue, green, red buffers, exchanged with the unlit image when the sizes
    // are equal (SetUnlit takes any size).
    void RestoreUnlit(std::uint8_t* pixels, int width, int height) const;
    void SwapUnlit(std::uint8_t* pixels, int width, int height);
    void SetUnlit(const std::uint8_t* pixels, int width, int height);

    // The lights record. Loading reads into a temporary and takes it only when it is valid
    // (types 0..4, on flags 0 or 1, every number finite); otherwise CArchiveException(badValue)
    // and the lights stay as they were.
    void Serialize(CArchive& ar);

    // Handles in the view: the image (of the unlit image's size) drawn at origin (ox, oy) scaled
    // by zoom.
    void DrawGizmos(CDC& dc, int ox, int oy, double zoom);
    CPoint GetSelectedLightScreenPos(int ox, int oy, double zoom) const;
    // Finds the handle under a view point, selects its light and sets the drag mode; returns
    // the light's ordinal among the switched-on lights, or -1.
    int HitTestGizmo(int x, int y);
    // Image pixel positions of a light's highlight point and target point (rounded); false for
    // an index outside 0..9 or when there is no image.
    bool GetLightHandlePositions(int index, CPoint& highlight, CPoint& target) const;
    // Moves light `index` so that its highlight lies at the image point (height kept).
    void MoveLightTo(int index, int x, int y);
    // Moves the selected light by the drag mode, the mouse at image point (x, y).
    void DragGizmo(int x, int y);

    // Where DrawGizmos last drew a light's handles (empty for an index outside 0..9).
    CRect GetHighlightHandle(int index) const;
    CRect GetTargetHandle(int index) const;

    // Whether a render shades whole rows with terms precomputed per column, row and light (the
    // default; its vector form follows the program's vector switch) or every pixel through the
    // per-pixel functions. Both give the same bytes; the choice lets tests compare them.
    static void SetRowShadingEnabled(bool enabled);

    // Colours (0..1) and vectors of the shading.
    struct Colour {
        double r, g, b, a;
    };
    struct Vec3 {
        double x, y, z;
    };

private:
    struct PointD {
        double x, y;
    };

    // The image being sampled during a render: packed bottom-up 4-byte pixels.
    void SetSample(const std::uint8_t* pixels, int width, int height);
    void ClearSample();
    Colour Sample(double sx, double sy) const;
    Colour ShadePixel(const Vec3& p) const;
    Colour ShadeSingle(const Vec3& p, int index) const;
    Colour ShadeLight(int index, const Vec3& p, const Vec3& target, const Vec3& normal, const Vec3& position,
                      const Colour& c, const Colour& lc) const;

    // Where a render writes: packed rows of 3 or 4 bytes a pixel (a fourth byte is left alone),
    // bottom-up or top-down, blue first or red first.
    struct OutputLayout {
        std::uint8_t* pixels;
        int bytesPerPixel;
        bool bottomUp;
        bool redFirst;
    };
    // Shades every pixel of a sample image of the same size (packed bottom-up 4-byte pixels)
    // into the output, rows split across the worker pool; singleLight >= 0 shows that light alone.
    void ShadeInto(const std::uint8_t* sample, int width, int height, const OutputLayout& out,
                   int singleLight = -1);
    // The rows form of ShadeInto for all switched-on lights; false (nothing written) when the
    // per-pixel loop must be used.
    bool ShadeRowsInto(const std::uint8_t* sample, int width, int height, const OutputLayout& out);

    // Handle geometry in image pixels of the unlit image's size.
    PointD Project(const Vec3& mirroredTarget, const Vec3& q) const;
    void Unproject(const Vec3& mirroredTarget, Vec3& position, double u, double v) const;
    PointD HighlightPoint(const StageLight& light) const;
    PointD TargetPoint(const StageLight& light) const;

    CDib32 m_unlit;
    Colour m_outside{0, 0, 0, 0};
    int m_moved = 0;
    const std::uint8_t* m_samplePixels = nullptr;
    int m_sampleWidth = 0;
    int m_sampleHeight = 0;
    CRect m_targetHandles[kLightCount];
    CRect m_highlightHandles[kLightCount];
    int m_dragMode = 0;
    Vec3 m_normal{0, 0, 1};
    StageLight* m_lights = nullptr;
    double m_ambient = 0.2;
    int m_selected = 0;
    CRandom15 m_random;
};
