#pragma once

#include "imaging/GrayBuffer.h"
#include "masking/BrushField.h"

#include <memory>

class CDib32;
class CMaskPlanes;

// The push/pull brush: dragging across a mask edge smears the mask (the alpha byte of a 32-bit
// image) along the drag as if pushed with a soft round brush; colour bytes stay as they are.
// A displacement field accumulates the pushes of one drag and every touched alpha value is
// recomputed from the alpha saved at the press, so repeated pushing resamples the mask once.
// Each step also refreshes the view's display image (the source with the mask tinted red, or
// blue).
//
// Positions handed in are image pixels with y counted from the top; inside, rows count from
// the bottom as the image's memory rows do.
class CMaskPushPull {
public:
    CMaskPushPull();
    virtual ~CMaskPushPull();
    CMaskPushPull(const CMaskPushPull&) = delete;
    CMaskPushPull& operator=(const CMaskPushPull&) = delete;

    // Takes the image whose alpha is edited and the display image (neither owned), saves the
    // alpha and allocates a zero field of the image's size. An image without pixels leaves the
    // brush detached.
    void Attach(CDib32* image, CDib32* display, int blueTint);
    // Brush radius, held to 2 .. 250. Sizes below 4 push with strength 0.9.
    void SetSize(int size);
    void SetStrength(double strength);
    int GetSize() const { return m_size; }
    double GetStrengthInUse() const { return m_strengthInUse; }

    // A press: the start of a drag. When an image is given it becomes the edited image and its
    // alpha is saved again. The planes (not owned, may be null) are asked for the selection
    // limit and the kept mask at every step of the drag; they must outlive the drag (Release or
    // the next BeginStroke drops them).
    void BeginStroke(int x, int y, CDib32* image, const CMaskPlanes* planes);
    // Pushes along the line from the press point to (x, y).
    void ContinueStroke(int x, int y);
    void EndStroke(int x, int y);
    // At the release: zeroes the field and frees the saved alpha.
    void ResetField();
    // Frees everything; Attach is needed again.
    void Release();

    // The pushes along one segment (memory rows); returns the number of brush applications.
    int StrokeSegment(int x1, int y1, int x0, int y0);
    // One brush application centred at (cx, cy) (memory rows) with vector (vx, vy).
    void WarpStep(int cx, int cy, double vx, double vy);
    void SampleField(double x, double y, double& dx, double& dy) const;
    int SampleSavedAlpha(double x, double y) const;
    // Rewrites the display over [left, right) x [top, bottom) (memory rows); all zeros means
    // the whole image.
    void RefreshDisplay(int left, int top, int right, int bottom);

    const brush::Cell* GetField() const { return m_field.get(); }
    int GetFieldWidth() const { return m_fieldWidth; }
    int GetFieldHeight() const { return m_fieldHeight; }
    const double* GetFalloff() const { return m_falloff; }

private:
    bool ImageMatchesField() const;
    void AllocateField(int width, int height);
    // The limit and kept planes when both exist and match the image's size; nulls otherwise.
    void FetchPlanes(const CGrayBuffer*& limit, const CGrayBuffer*& kept) const;

    int m_size = 30;
    double m_strengthInUse = 0.8;
    double m_strengthSet = 0.8;
    const CMaskPlanes* m_planes = nullptr;
    CDib32* m_image = nullptr;
    CDib32* m_display = nullptr;
    CGrayBuffer m_savedAlpha;
    int m_blueTint = 0;
    std::unique_ptr<brush::Cell[]> m_field;
    int m_fieldWidth = 0;
    int m_fieldHeight = 0;
    std::unique_ptr<brush::Cell[]> m_scratch;
    int m_startX = 0;
    int m_startY = 0;
    double m_falloff[brush::kFalloffEntries];
};
