/*
 * Turns one picture file into a thumbnail that fits a given box, or into a grey error tile when no
 * usable picture comes out. The file is decoded into a scratch image, which is shrunk or copied
 * into the result and then freed. Exceptions during decoding or resizing end here as a tile, while
 * a cancelled decode is reported to the caller instead.
 */
#include "browser/ThumbnailMaker.h"

#include "imaging/ImageFile.h"
#include "imaging/kit/Paint.h"
#include "imaging/kit/TextRender.h"

#include <algorithm>

namespace thumbnails {

namespace {
std::function<void()>& StartHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void SetStartHook(std::function<void()> hook) { StartHook() = std::move(hook); }

std::string Extension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

bool MakeThumbnail(const std::string& path, int boxW, int boxH, CImageFile& scratch, CImageFile& result)
{
    if (StartHook())
        StartHook()();
    bool ok = false, empty = false;
    try {
        scratch.SetPreviewSize(boxW, boxH);
        const int type = CImageFile::FileTypeFromExtension(Extension(path));
        const int loaded = scratch.Load(path, type, 0);
        // Tested before the size checks, because a cancelled load would otherwise fall through to
        // the error tile and pass for a corrupt file.
        if (loaded == kKitErrCancelled) {
            scratch.FreePixels();
            result.FreePixels();
            return false;
        }
        // Loaded with no size: the tile with its text centred. A failed load gets the tile with
        // its text at the top left, whatever pixels the decoder left.
        const int w = scratch.GetWidth(), h = scratch.GetHeight();
        if (loaded == CImageFile::kOk && (w <= 0 || h <= 0 || !scratch.GetBits())) {
            empty = true;
        } else if (loaded == CImageFile::kOk) {
            if (w > boxW || h > boxH) {
                // The larger ratio decides, so both sides fit: 1000 x 500 in a 100 x 100 box gives
                // factor 10 and 100 x 50. A very flat 5000 x 10 gives factor 50 and a height of 0,
                // which is raised to 1.
                const float factor = std::max(static_cast<float>(w) / boxW, static_cast<float>(h) / boxH);
                const CSize size(std::max(1, static_cast<int>(w / factor)), std::max(1, static_cast<int>(h / factor)));
                ok = result.ResampleFrom(size, scratch) == CImageFile::kOk;
            } else {
                ok = result.CopyFrom(scratch) == CImageFile::kOk;
            }
        }
    } catch (...) {
        // A picture that makes the decoder give up (or run out of memory) gets the tile below.
        ok = false;
    }
    scratch.FreePixels();
    if (!ok || !result.GetBits()) {
        // Making the tile can throw as well; the result is then left without pixels although the
        // function still returns true.
        try {
            MakeErrorTile(boxW, boxH, empty, result);
        } catch (...) {
            result.FreePixels();
        }
    }
    return true;
}

void MakeErrorTile(int w, int h, bool centredText, CImageFile& tile)
{
    if (tile.Create(w, h, 24) != CImageFile::kOk)
        return;
    tile.FillSolid(0x808080);
    const std::size_t row = tile.GetRowBytes();
    kit::DrawLineOnImage(tile.GetBits(), w, h, 3, row, 0, 0, w, h, 255);
    kit::DrawLineOnImage(tile.GetBits(), w, h, 3, row, w, 0, 0, h, 255);
    if (!centredText) {
        tile.DrawText("File Corrupted", "Arial", 12, 10, 0, 0xFFFFFF);
        return;
    }
    int tw = 0, th = 0;
    // If the text cannot be measured, the tile keeps just its crossed lines.
    if (kit::GetTextLineSize("File Corrupted", "Arial", 12, tw, th))
        kit::DrawTextOnImage(tile.GetBits(), w, h, 3, row, "File Corrupted", "Arial", 12, (w - tw) / 2, (h - th) / 2,
                             w, h, 0xFFFFFF, true);
}

} // namespace thumbnails
