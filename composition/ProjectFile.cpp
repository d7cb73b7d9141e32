#include "composition/ProjectFile.h"

#include "composition/CompObject.h"
#include "imaging/kit/MemoryBudget.h"
#include "platform/base/Archive.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cstring>

namespace {

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

bool CProjectFile::Read(CArchive& ar, const Progress& progress)
{
    m_stopped = false;
    std::int32_t magic = 0;
    if (ar.BytesLeft() < sizeof magic)
        return false;
    ar >> magic;
    if (magic != kMagic)
        return false;
    const auto half = [&](float start) -> std::function<bool(int, int)> {
        if (!progress)
            return nullptr;
        return [&progress, start](int done, int count) {
            return progress(start + 0.5f * static_cast<float>(done) / static_cast<float>(std::max(count, 1)));
        };
    };
    // The records first, their pictures kept as stored: what the pictures take once decoded is
    // known from the records alone, and a project that cannot fit is refused before any is.
    m_objects.ReadList(ar, nullptr, true);
    CheckPicturesFit();
    m_composition.Serialize(ar);
    if (ar.BytesLeft() != 0)
        throw CArchiveException(CArchiveException::badValue, "bytes after the composition block");
    const auto decoded = half(0.0f);
    const int count = m_objects.GetCount();
    for (int i = 0; i < count; ++i) {
        if (CCompObject* object = m_objects.GetAt(i))
            object->DecodeStoredPicture();
        if (decoded && !decoded(i + 1, count)) {
            m_stopped = true;
            return false;
        }
    }
    ReplaceLostPictures();
    if (!m_composition.RenderDraftStoppable(half(0.5f))) {
        m_stopped = true;
        return false;
    }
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

void CProjectFile::CheckPicturesFit() const
{
    // Each object keeps its picture, or a blank one no larger for a picture that is lost; one
    // picture at a time is also held as it decodes. The backdrop, read next, is a working-size
    // picture held twice while it decodes.
    std::uint64_t kept = 0, passing = 0;
    for (int i = 0; i < m_objects.GetCount(); ++i)
        if (const CCompObject* object = m_objects.GetAt(i)) {
            const CCompObject::PictureCost cost = object->StoredPictureCost();
            kept += cost.kept;
            passing = std::max(passing, cost.passing);
        }
    const std::uint64_t backdrop = static_cast<std::uint64_t>(CComposition::kWorkLongSide) *
                                   static_cast<std::uint64_t>(CComposition::kWorkLongSide) * 8;
    if (!kit::FitsInMemory(kept + std::max(passing, backdrop), 1, kit::AvailableMemory()))
        throw CMemoryException();
}

void CProjectFile::ReplaceLostPictures()
{
    // A blank picture only as large as the backdrop that did decode: a size that nothing in the
    // file backs allocates nothing.
    const std::uint64_t limit =
        std::min<std::uint64_t>(kMaxBlankPixels, static_cast<std::uint64_t>(m_composition.m_nWorkWidth) *
                                                     static_cast<std::uint64_t>(m_composition.m_nWorkHeight));
    for (int i = 0; i < m_objects.GetCount(); ++i) {
        CCompObject* object = m_objects.GetAt(i);
        if (!object || object->m_nLostSourceWidth <= 0 || object->m_nLostSourceHeight <= 0)
            continue;
        const std::uint64_t pixels = static_cast<std::uint64_t>(object->m_nLostSourceWidth) *
                                     static_cast<std::uint64_t>(object->m_nLostSourceHeight);
        if (pixels <= limit)
            object->CreateSource(object->m_nLostSourceWidth, object->m_nLostSourceHeight);
        object->m_nLostSourceWidth = object->m_nLostSourceHeight = 0;
        std::string name = "Object " + std::to_string(i + 1);
        if (!object->m_strFile.empty())
            name += " (" + FileNameOf(object->m_strFile) + ")";
        m_damaged.push_back(name);
    }
    if (m_composition.m_bBackdropLost) {
        m_composition.m_bBackdropLost = false;
        std::string name = "Backdrop";
        if (!m_composition.m_strBackdropFile.empty())
            name += " (" + FileNameOf(m_composition.m_strBackdropFile) + ")";
        m_damaged.push_back(name);
    }
}
