#pragma once

#include "composition/CellResampler.h"
#include "imaging/Dib32.h"

#include <cstdint>
#include <vector>

class CArchive;

// The liquify map of a composition object: one displacement cell per source pixel (row-major,
// memory row order, so row 0 is the bottom of the picture) and a copy of the unwarped source.
// The object's source holds the warped picture; the map can rebuild it from the original at any
// size. Only blue, green and red move: the alpha byte (the mask) is never warped.
class CDisplacementMap {
public:
    CDisplacementMap() = default;
    virtual ~CDisplacementMap();
    CDisplacementMap(const CDisplacementMap&) = delete;
    CDisplacementMap& operator=(const CDisplacementMap&) = delete;

    bool HasCells() const { return !m_cells.empty(); }
    DisplacementCell* GetCells() { return m_cells.empty() ? nullptr : m_cells.data(); }
    const DisplacementCell* GetCells() const { return m_cells.empty() ? nullptr : m_cells.data(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    CDib32& GetOriginal() { return m_original; }
    const CDib32& GetOriginal() const { return m_original; }

    void Init(int width, int height, const CDib32& image);
    int IsActive() const;
    void CopyCellsFrom(const CDisplacementMap* other);
    void Warp(std::uint8_t* pixels, int width, int height) const;
    void ResampleCells(DisplacementCell* out, int newWidth, int newHeight) const;
    // Resamples the cells to the original's size when they differ (the source was replaced).
    void FitCellsToOriginal();
    void Rebase(CDib32& image);
    void Remove(CDib32& image);
    void SwapWithOriginal(CDib32& image);
    void Serialize(CArchive& ar);

    // Bilinear cell value at (x, y); (0, 0) outside 0 <= x < width - 1, 0 <= y < height - 1.
    static void SampleCell(const DisplacementCell* cells, int width, int height, double x, double y, double& dx,
                           double& dy);
    // Bicubic (a = -1) blue, green, red at (x, y), clamped into the block; out[3] = 255.
    static void BicubicSample(const std::uint8_t* pixels, int width, int height, double x, double y,
                              std::uint8_t out[4]);

private:
    // Warps the block in place through cells of exactly its size.
    static void WarpWith(const DisplacementCell* cells, std::uint8_t* pixels, int width, int height);

    std::vector<DisplacementCell> m_cells;
    int m_width = 0;
    int m_height = 0;
    CDib32 m_original;
};
