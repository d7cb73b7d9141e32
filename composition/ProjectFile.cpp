#include "composition/ProjectFile.h"

#include "composition/CompObject.h"
#include "platform/base/Archive.h"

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
    if (!m_objects.ReadList(ar, half(0.0f))) {
        m_stopped = true;
        return false;
    }
    m_composition.Serialize(ar);
    if (ar.BytesLeft() != 0)
        throw CArchiveException(CArchiveException::badValue, "bytes after the composition block");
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
