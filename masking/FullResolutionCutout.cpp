/*
 * Joins two pictures of the current object: the working source, stretched to file size, supplies
 * the alpha, and the linked file, decoded again, overwrites the three colour bytes. The file is
 * loaded and checked before `out` is touched, so a failed load leaves the caller's image alone.
 */
#include "masking/FullResolutionCutout.h"

#include "composition/CompObject.h"
#include "imaging/Dib32.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/WorkerPool.h"
#include "masking/SourceWorkspace.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace maskops {

namespace {

bool IsPngName(const std::string& name)
{
    // Shorter names must leave here, since size() - 4 would wrap around.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".png";
}

} // namespace

void GetFullResolutionCutout(CSourceWorkspace& workspace, CDib32& out)
{
    CCompObject* object = workspace.GetCurrentObject();
    if (!object)
        return;
    CImageFile file;
    int w = 0, h = 0;
    if (!object->m_strFile.empty()) {
        // PNG files are taken as they are stored (their alpha dropped); others follow the
        // object's automatic EXIF rotation.
        file.m_autoRotate = IsPngName(object->m_strFile) ? false : object->m_bAutoRotate != 0;
        if (file.Load(object->m_strFile, CImageFile::kUnknown) != 0 || !file.GetBits() || file.GetWidth() < 1 ||
            file.GetHeight() < 1 || file.GetBitsPerPixel() != 24)
            return;
        w = file.GetWidth();
        h = file.GetHeight();
    }
    const CDib32* source = &object->m_source;
    // A clone may hold no pixels itself; the object it refers to then lends its source, while the
    // file name and rotation still come from the clone.
    if (!source->IsValid() && object->IsClone()) {
        if (const CCompObject* cloneSource = workspace.GetObjectList().FindObjectById(object->m_nCloneOf))
            source = &cloneSource->m_source;
    }
    out.Copy(*source);
    // Without a linked file w and h are still 0, and the plain copy is the result.
    if (w == 0 || h == 0 || !out.IsValid())
        return;
    out.Resize(w, h);
    if (out.GetWidth() != w || out.GetHeight() != h)
        return;
    // The file is top-down red, green, blue; the cutout bottom-up blue, green, red, alpha.
    const std::size_t fileRow = file.GetRowBytes();
    CWorkerPool::Instance().ParallelFor(h, 16, [&](int y0, int y1) {
        for (int r = y0; r < y1; ++r) {
            const std::uint8_t* s = file.GetBits() + static_cast<std::size_t>(r) * fileRow;
            // With h = 100, file row 0 lands in row 99. Byte 3 is left alone, which keeps the
            // scaled mask, and each r writes its own row, so bands need no locking.
            std::uint8_t* d = out.GetBits() + static_cast<std::size_t>(h - 1 - r) * w * 4;
            for (int x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    });
}

} // namespace maskops
