// libFuzzer target for opening a project: the magic number, the object list, the composition
// block, blank pictures for damaged ones and the draft render, as the document's open runs them
// before it takes the project over. Invariants checked on every input:
// - the read touches nothing outside its own models: the global object-id counter and a project
//   already open stay as they were, whatever the input;
// - a project that opens holds only valid ids and finite numbers, and saving it, opening what was
//   saved and saving again gives the same bytes, with no damage reported the second time.
// Seed projects are written at start into the first corpus folder given (see fuzz_project.cmake).
#include "composition/CompObject.h"
#include "composition/ProjectFile.h"
#include "composition/StageLights.h"
#include "fuzz/FuzzSetup.h"
#include "imaging/kit/MemoryBudget.h"
#include "platform/base/Archive.h"
#include "platform/base/MemoryException.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kCounter = 4242;
// The memory the reader may count on: an input stands for a machine with little free, so that one
// whose stored pictures add up to more is refused before any is decoded (each input then costs
// what its pictures do, not seconds of decoding and rendering).
constexpr std::uint64_t kAvailableMemory = 64ull << 20;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

int LastObjectId()
{
    const int next = NextObjectId();
    SetLastObjectId(next - 1);
    return next - 1;
}

std::vector<std::uint8_t> Write(CProjectFile& project)
{
    CArchive ar;
    CProjectFile::Write(ar, project.GetObjects(), project.GetComposition());
    return ar.Data();
}

// Reads the bytes into the project: 1 opened, 0 not a project, -1 damaged or out of memory.
int Open(CProjectFile& project, const std::vector<std::uint8_t>& bytes)
{
    try {
        CArchive ar(bytes);
        return project.Read(ar) ? 1 : 0;
    } catch (const CArchiveException&) {
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    return -1;
}

void CheckValues(CProjectFile& project)
{
    std::set<int> ids;
    CObjectList& list = project.GetObjects();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CCompObject* o = list.GetAt(i);
        if (o->m_nId <= 0 || o->m_nId > CObjectList::kMaxObjectId || !ids.insert(o->m_nId).second)
            Broken("object id");
        double values[] = {o->m_dDraftCoef, o->m_dOffsetX, o->m_dOffsetY, o->m_dSizeX,  o->m_dSizeY,
                           o->m_dAngle,     o->m_dRot3DX,  o->m_dRot3DY,  o->m_dRot3DZ, o->m_adjust.m_dGamma[0],
                           o->m_adjust.m_dGamma[1],  o->m_adjust.m_dGamma[2]};
        for (double v : values)
            if (!std::isfinite(v))
                Broken("object value not finite");
        for (const auto& c : o->m_corners)
            if (!std::isfinite(c.x) || !std::isfinite(c.y))
                Broken("3D corner not finite");
    }
    const CComposition& c = project.GetComposition();
    double values[] = {c.m_dExportScale,
                       c.m_backdropAdjust.m_dGamma[0],
                       c.m_backdropAdjust.m_dGamma[1],
                       c.m_backdropAdjust.m_dGamma[2],
                       c.m_dFlareX,
                       c.m_dFlareY,
                       c.m_dFlareSize};
    for (double v : values)
        if (!std::isfinite(v))
            Broken("composition value not finite");
}

// Small projects of every kind of content, written into the corpus folder.
void AddPicture(CDib32& image, int width, int height, int seed)
{
    image.Create(width, height);
    std::uint8_t* p = image.GetBits();
    for (int i = 0; i < width * height; ++i) {
        p[4 * i + 0] = static_cast<std::uint8_t>(i * 7 + seed);
        p[4 * i + 1] = static_cast<std::uint8_t>(i * 3);
        p[4 * i + 2] = static_cast<std::uint8_t>(seed * 40);
        p[4 * i + 3] = static_cast<std::uint8_t>((i % width) < width / 2 ? 255 : 0);
    }
}

std::vector<std::vector<std::uint8_t>> SeedProjects()
{
    std::vector<std::vector<std::uint8_t>> seeds;
    for (int kind = 0; kind < 5; ++kind) {
        CProjectFile project;
        CComposition& composition = project.GetComposition();
        CObjectList& list = project.GetObjects();
        if (kind >= 1) {
            std::vector<std::uint8_t> rgb(24 * 16 * 3);
            for (std::size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = static_cast<std::uint8_t>(i * 5);
            composition.SetBackdrop(rgb.data(), 24, 16);
            composition.m_strBackdropFile = "/photos/back.jpg";
        }
        for (int n = 0; kind >= 2 && n < kind - 1; ++n) {
            CCompObject* o = list.FindObjectById(list.AddNewObject());
            AddPicture(o->m_source, 8, 6, n);
            o->m_strFile = "/photos/source" + std::to_string(n) + ".jpg";
            o->m_dAngle = 15.0 * n;
            o->m_adjust.m_nBrightness = 10 * n;
        }
        if (kind >= 3) {
            CCompObject* clone = list.FindObjectById(list.AddNewObject());
            clone->m_nCloneOf = list.GetAt(0)->m_nId;
            list.GetAt(0)->EnsureKnockOutMask(24, 16);
            composition.CreateStageLights();
            composition.m_dFlareX = composition.m_dFlareY = 0.5;
            composition.m_dFlareSize = 0.1;
        }
        if (kind >= 4) {
            CCompObject* o = list.GetAt(1);
            o->BeginLiquify();
            o->m_corners[3] = {1.2, 0.9};
            o->m_strText = "text";
        }
        composition.RenderDraft();
        CArchive ar;
        CProjectFile::Write(ar, list, composition);
        seeds.push_back(ar.Data());
    }
    return seeds;
}

std::unique_ptr<CProjectFile> g_previous;
std::vector<std::uint8_t> g_previousBytes;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetUp();
    kit::SetAvailableMemoryForTesting(kAvailableMemory);
    const auto seeds = SeedProjects();
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        if (arg.empty() || arg[0] == '-')
            continue;
        std::error_code error;
        std::filesystem::create_directories(arg, error);
        if (!std::filesystem::is_directory(arg, error))
            continue;
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            std::ofstream out(std::filesystem::path(arg) / ("seed-" + std::to_string(s) + ".cvl"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[s].data()), static_cast<std::streamsize>(seeds[s].size()));
        }
        break;
    }
    g_previous = std::make_unique<CProjectFile>();
    if (Open(*g_previous, seeds.back()) != 1)
        Broken("seed project does not open");
    g_previousBytes = Write(*g_previous);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetLastObjectId(kCounter);
    const std::vector<std::uint8_t> bytes(data, data + size);
    int result = 0;
    std::vector<std::uint8_t> first;
    {
        CProjectFile project;
        result = Open(project, bytes);
        if (LastObjectId() != kCounter)
            Broken("the read moved the object-id counter");
        if (result == 1) {
            CheckValues(project);
            first = Write(project);
        }
    }
    if (result == 1) {
        CProjectFile again;
        if (Open(again, first) != 1)
            Broken("a saved project does not open");
        if (again.GetLostPictureCount() != 0)
            Broken("a saved project has damaged pictures");
        if (Write(again) != first)
            Broken("save, open, save changed the bytes");
    }
    if (Write(*g_previous) != g_previousBytes)
        Broken("the project already open changed");
    return 0;
}
