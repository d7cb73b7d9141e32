#include "composition/ProjectFile.h"

#include "composition/CompObject.h"
#include "imaging/kit/MemoryBudget.h"
#include "platform/base/Archive.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

CProjectFile::CProjectFile() { m_composition.m_pObjects = &m_objects; }

CProjectFile::~CProjectFile()
{
    // The composition goes first and must not reach for objects it does not hold.
    m_composition.m_pObjects = nullptr;
}

bool CProjectFile::BeginsWithMagic(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < sizeof kMagic)
        return false;
    // Little-endian, as the archive stores integers.
    const std::uint32_t v = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                            std::uint32_t(data[3]) << 24;
    return static_cast<std::int32_t>(v) == kMagic;
}

bool CProjectFile::Read(CArchive& ar)
{
    std::int32_t magic = 0;
    if (ar.BytesLeft() < sizeof magic)
        return false;
    ar >> magic;
    if (magic != kMagic)
        return false;
    // The records first, their pictures kept as stored, then the composition block (its backdrop
    // at most a working-size picture): what the pictures and the draft render take is known from
    // them alone, and a project that cannot fit is refused before any object's picture is
    // decoded. What follows the composition block is not read.
    m_objects.ReadList(ar, true);
    m_composition.Serialize(ar);
    CheckPicturesFit();
    for (int i = 0; i < m_objects.GetCount(); ++i)
        if (CCompObject* object = m_objects.GetAt(i))
            object->DecodeStoredPicture();
    ReplaceLostPictures();
    m_composition.RenderDraft();
    return true;
}

void CProjectFile::Write(CArchive& ar, CObjectList& objects, CComposition& composition)
{
    // The pictures (each object's source, the backdrop last) are encoded first, one after
    // another, each deflated in bands of rows on the whole worker pool (a large picture takes
    // every core, however few the pictures); the records are then written in order with them.
    std::vector<CCompObject*> sources;
    for (int i = 0; i < objects.GetCount(); ++i)
        if (CCompObject* object = objects.GetAt(i))
            sources.push_back(object);
    std::vector<std::vector<std::uint8_t>> pngs(sources.size());
    std::vector<std::uint8_t> backdrop;
    for (std::size_t k = 0; k < sources.size(); ++k)
        sources[k]->EncodeSourcePng(pngs[k]);
    composition.EncodeBackdropPng(backdrop);
    ar << kMagic;
    objects.WriteList(ar, pngs);
    composition.WriteBlock(ar, backdrop);
}

namespace {

// Bytes of a 32-bit picture of width x height, in double: estimates of pictures no file could
// hold must not wrap around.
double PictureBytes(double width, double height) { return std::max(width, 1.0) * std::max(height, 1.0) * 4.0; }

} // namespace

void CProjectFile::CheckPicturesFit() const
{
    // Each object keeps its picture, or a blank one no larger for a picture that is lost; one
    // picture at a time is also held as it decodes. The draft render that follows keeps each
    // visible object's rendered picture (its source turned and scaled by its placement, a clone
    // from its clone source's picture) and, one object at a time, the turned picture and the
    // rescale's half-way picture; the canvas holds its pictures and the blend's planes.
    double kept = 0.0, passing = 0.0;
    const int count = m_objects.GetCount();
    for (int i = 0; i < count; ++i) {
        const CCompObject* object = m_objects.GetAt(i);
        if (!object)
            continue;
        const CCompObject::PictureCost cost = object->StoredPictureCost();
        kept += static_cast<double>(cost.kept);
        passing = std::max(passing, static_cast<double>(cost.passing));
        if (object->m_bHide)
            continue;
        int width = 0, height = 0;
        object->GetStoredPictureSize(width, height);
        if ((width <= 0 || height <= 0) && object->IsClone())
            if (const CCompObject* source = m_objects.FindObjectById(object->m_nCloneOf))
                source->GetStoredPictureSize(width, height);
        if (width <= 0 || height <= 0)
            continue;
        double w = width, h = height;
        double turned = 0.0;
        if (object->m_dAngle != 0.0) {
            const double a = object->m_dAngle * kPi / 180.0;
            const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
            const double tw = w * c + h * s + 2.0, th = w * s + h * c + 2.0;
            w = tw;
            h = th;
            turned = PictureBytes(w, h);
        }
        const double scaledWidth = std::trunc(w * object->m_dSizeX), scaledHeight = std::trunc(h * object->m_dSizeY);
        kept += PictureBytes(scaledWidth, scaledHeight);
        passing = std::max(passing, turned + PictureBytes(scaledWidth, h));
    }
    const double canvas = static_cast<double>(m_composition.m_nWorkWidth) *
                          static_cast<double>(m_composition.m_nWorkHeight) * kCanvasBytesPerPixel;
    const double needed = kept + passing + canvas;
    // A margin stays free for what the program does next (the views, the first edits).
    const double usable = static_cast<double>(kit::AvailableMemory()) * (1.0 - kMemoryMargin);
    if (!(needed <= usable))
        throw CMemoryException();
}

void CProjectFile::ReplaceLostPictures()
{
    // A lost picture comes back blank at its stored size: the memory check has counted it. Its
    // zeros are not written: however large its record claims it to be, the blank takes memory
    // only where it is drawn on.
    for (int i = 0; i < m_objects.GetCount(); ++i) {
        CCompObject* object = m_objects.GetAt(i);
        if (!object || object->m_nLostSourceWidth <= 0 || object->m_nLostSourceHeight <= 0)
            continue;
        object->m_source.CreateBlank(object->m_nLostSourceWidth, object->m_nLostSourceHeight);
        object->m_nLostSourceWidth = object->m_nLostSourceHeight = 0;
        // The map read with it applies to the blank as to any picture read.
        object->ReapplyLiquifyAfterLoad();
        ++m_nLostPictures;
    }
    // A lost backdrop is already blank at its stored size.
    if (m_composition.m_bBackdropLost) {
        m_composition.m_bBackdropLost = false;
        ++m_nLostPictures;
    }
}
