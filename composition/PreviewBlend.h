#pragma once

#include "imaging/PlaneBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDib32;
class CImagePyramid;

// The multi-scale blend of the colour dialogs' live preview: an object's pixels over the backdrop
// through Laplacian pyramids, the object's alpha pyramid weighting each band, the coarse bands
// drawn towards the backdrop by the ambient level. The result inside the object's rectangle goes
// back into the object's image, opaque.
//
// Blend works out only what the object can change: at each level the window its pixels reach
// through the REDUCE and EXPAND filters, and of the collapse only what the object's rectangle
// needs. Everything else is the backdrop's own pyramid, kept between previews while the backdrop
// stays the same. The bytes are those of BlendWhole, which works on the whole image.
class CPreviewBlend {
public:
    // Where the object lies: its pixel (c, r) is the work image's pixel (left + c, top + r) (rows
    // in memory order); columns c0 .. c1 - 1 and rows r0 .. r1 - 1 of it are inside the image.
    struct Placement {
        int left, top;
        int c0, c1, r0, r1;
    };

    CPreviewBlend();
    ~CPreviewBlend();
    CPreviewBlend(const CPreviewBlend&) = delete;
    CPreviewBlend& operator=(const CPreviewBlend&) = delete;

    // backdrop: packed 3-byte pixels, width × height. object: 4-byte pixels, alpha in byte 3.
    // depth: levels of the pyramids; opacity and ambient 0..1.
    void Blend(const std::uint8_t* backdrop, int width, int height, CDib32& object, const Placement& at, int depth,
               double opacity, double ambient);
    static void BlendWhole(const std::uint8_t* backdrop, int width, int height, CDib32& object, const Placement& at,
                           int depth, double opacity, double ambient);
    // Frees the kept pyramids.
    void Clear();

    // The work image of a whole-image preview: the backdrop with alpha 0, the object's pixels
    // inside its rectangle.
    static void MakeWorkImage(const std::uint8_t* backdrop, int width, int height, const CDib32& object,
                              const Placement& at, CDib32& work);
    // The object's rectangle taken back from the work image, opaque.
    static void TakeRectangle(const CDib32& work, CDib32& object, const Placement& at);

private:
    bool HoldsBackdrop(const std::uint8_t* backdrop, int width, int height, int depth) const;
    void KeepBackdrop(const std::uint8_t* backdrop, int width, int height, int depth);

    std::vector<std::uint8_t> m_backdrop;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 0;
    std::vector<std::unique_ptr<CPlaneBuffer>> m_gaussian; // the backdrop's Gaussian levels
    std::unique_ptr<CImagePyramid> m_bands;                 // and its Laplacian pyramid
    struct Scratch;
    std::unique_ptr<Scratch> m_scratch;
};
