// libFuzzer target for the renders: a small composition whose backdrop and objects carry every
// setting the panes give an object (blend depth, opacity, ambient light, focus with each blur
// mode, shadow and its offset, the smudge and halo fixes with and without feathering, colour
// adjustments, size, turn, flips, 3D corners and perspective, clones and shadow clones, knock-out
// masks, liquify, hiding, the stereo depth and tilts), with their pictures written as small files,
// rendered as a draft, at full resolution and unblended. The input's bytes choose the settings
// (missing bytes count as 0). Invariants checked on every input:
// - no render writes or reads outside its buffers (the sanitizers watch);
// - the full-resolution render of files that are all there succeeds;
// - every picture is the same bytes whether the passes run whole on one thread or cut into chunks
//   of a few rows (in order on one thread, and on three), so a pass that splits its rows over the
//   workers cannot touch rows of another chunk unseen.
// Seed inputs are written at start into the first corpus folder given, or into the folder named by
// CORVALA_FUZZ_SEEDS (the replay program gives the target no folder).
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "fuzz/FuzzSetup.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The input's bytes in order; 0 once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    int Next()
    {
        if (m_at >= m_size)
            return 0;
        return m_data[m_at++];
    }
    int Signed() { return static_cast<std::int8_t>(static_cast<std::uint8_t>(Next())); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

fs::path Folder()
{
    static const fs::path folder = fs::temp_directory_path() / ("corvala_fuzz_render_" + std::to_string(getpid()));
    return folder;
}

// A picture with a different value in every channel of every pixel, as top-down red, green, blue.
std::vector<std::uint8_t> Pattern(int width, int height, int seed)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1) + seed * 31);
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1) + seed * 17);
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 13 + seed * 5) & 0xFF);
        }
    return rgb;
}

bool WriteFile(const fs::path& path, int width, int height, int seed)
{
    KitPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = 24;
    if (picture.Allocate() != kKitOk)
        return false;
    const std::vector<std::uint8_t> rgb = Pattern(width, height, seed);
    std::copy(rgb.begin(), rgb.end(), picture.pixels.get());
    std::vector<std::uint8_t> png;
    if (kit::WritePng(picture, png) != kKitOk)
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

// The mask (alpha) of a source by kind: opaque, an ellipse, the left half, one pixel, a
// checkerboard, soft stripes.
std::uint8_t MaskAt(int kind, int x, int y, int w, int h)
{
    switch (kind % 6) {
    case 0: return 255;
    case 1: {
        const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
        return dx * dx + dy * dy < 1.0 ? 255 : 0;
    }
    case 2: return x < (w + 1) / 2 ? 255 : 0;
    case 3: return x == w / 2 && y == h / 2 ? 255 : 0;
    case 4: return (x + y) % 2 ? 255 : 0;
    default: return static_cast<std::uint8_t>((x * 64 + y * 16) & 0xFF);
    }
}

// Corners of the 3D transform: moved from the unit square by the bytes, so as to bend, turn,
// mirror or fold the picture.
void SetCorners(CCompObject& object, Bytes& in)
{
    const int kind = in.Next();
    if (kind % 4 == 0)
        return;
    for (auto& c : object.m_corners) {
        c.x += in.Signed() / 64.0;
        c.y += in.Signed() / 64.0;
    }
    if (kind % 4 == 3)
        std::swap(object.m_corners[0], object.m_corners[3]); // folded over itself
}

struct Render {
    bool fullOk = false;
    std::vector<std::uint8_t> draft, full, unblended;
};

std::vector<std::uint8_t> Pixels(const CDib32& image)
{
    if (!image.IsValid())
        return {};
    const std::uint8_t* bits = image.GetBits();
    std::vector<std::uint8_t> bytes(bits, bits + static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 4);
    bytes.push_back(static_cast<std::uint8_t>(image.GetWidth()));
    bytes.push_back(static_cast<std::uint8_t>(image.GetHeight()));
    return bytes;
}

// Builds the composition the bytes describe, writes its files and renders it.
Render BuildAndRender(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    int workWidth = 3 + in.Next() % 40;
    int workHeight = 3 + in.Next() % 40;
    const int backdropScale = 1 + in.Next() % 3;
    const int flags = in.Next();
    if (flags & 0x80) {
        // A picture large enough for the passes' bands and reporting runs.
        workWidth *= 7;
        workHeight *= 7;
    }
    const int count = 1 + in.Next() % 4;

    CObjectList list;
    CComposition composition;
    composition.m_pObjects = &list;
    const std::vector<std::uint8_t> draft = Pattern(workWidth, workHeight, 1);
    composition.SetBackdrop(draft.data(), workWidth, workHeight);
    const fs::path backdropFile = Folder() / "backdrop.png";
    if (!WriteFile(backdropFile, workWidth * backdropScale, workHeight * backdropScale, 1))
        Broken("cannot write the backdrop file");
    composition.m_strBackdropFile = backdropFile.string();
    if (flags & 1)
        composition.m_backdropAdjust.m_nBrightness = 20;
    if (flags & 2)
        composition.m_backdropAdjust.m_nHue = 40;
    if (flags & 4) {
        composition.m_nStereoDepth = in.Signed() / 4;
        composition.m_nStereoTiltH = in.Signed() / 8;
        composition.m_nStereoTiltV = in.Signed() / 8;
        composition.BeginStereoMode();
    }

    static const double kAngles[] = {0.0, 90.0, 180.0, 270.0, 7.0, -33.0, 45.0, 1.0};
    std::vector<CCompObject*> made;
    for (int i = 0; i < count; ++i) {
        CCompObject& o = *list.FindObjectById(list.AddNewObject());
        const int grow = flags & 0x80 ? 6 : 1;
        const int w = 1 + in.Next() % 28 * grow, h = 1 + in.Next() % 28 * grow;
        const int mask = in.Next();
        const int fileScale = in.Next() % 4; // 0: no linked file
        const int cloneKind = i > 0 ? in.Next() % 3 : 0;
        CCompObject* of = i > 0 ? made[static_cast<std::size_t>(in.Next()) % made.size()] : nullptr;
        if (cloneKind != 0 && of && of->m_nCloneOf == 0 && of->m_nShadowCloneOf == 0) {
            // A clone draws its original's source; a shadow clone is the clone's darkened silhouette.
            o.m_nCloneOf = of->m_nId;
            if (cloneKind == 2)
                o.m_nShadowCloneOf = of->m_nId;
            else
                o.m_strFile = of->m_strFile;
            o.m_dDraftCoef = of->m_dDraftCoef;
        } else {
            o.m_source.Create(w, h);
            const std::vector<std::uint8_t> rgb = Pattern(w, h, i + 2);
            o.m_source.SetFromRgbTopDown(rgb.data(), w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    o.m_source.GetBits()[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = MaskAt(mask, x, y, w, h);
            if (fileScale > 0) {
                const fs::path file = Folder() / ("object" + std::to_string(i) + ".png");
                if (!WriteFile(file, w * fileScale, h * fileScale, i + 2))
                    Broken("cannot write an object file");
                o.m_strFile = file.string();
                o.m_dDraftCoef = fileScale;
            }
            if (mask & 0x40) {
                // Liquified: every cell pushed a little, so the warp moves every pixel.
                o.BeginLiquify();
                if (o.m_pLiquify && o.m_pLiquify->HasCells()) {
                    DisplacementCell* cells = o.m_pLiquify->GetCells();
                    for (int k = 0; k < w * h; ++k)
                        cells[k] = {static_cast<float>((k % 5) - 2) * 0.7f, static_cast<float>((k % 3) - 1) * 0.9f};
                    o.ApplyLiquify();
                }
            }
        }
        o.m_dOffsetX = in.Signed() / 64.0 + 0.3;
        o.m_dOffsetY = in.Signed() / 64.0 + 0.3;
        o.m_dSizeX = 0.05 + in.Next() / 48.0;
        o.m_dSizeY = (in.Next() & 1) ? o.m_dSizeX : 0.05 + in.Next() / 48.0;
        const int turn = in.Next();
        o.m_dAngle = turn < 8 * 16 ? kAngles[turn % 8] : (turn - 128) * 1.37;
        const int bits = in.Next();
        o.m_bFlipH = bits & 1;
        o.m_bFlipV = (bits >> 1) & 1;
        o.m_bHide = (bits >> 2) & 1 && (bits >> 3) & 1;
        o.m_bFeatherFix = (bits >> 4) & 1;
        o.m_nBlendDepth = in.Next() % 18 - 1;
        o.m_nOpacity = in.Next() % 101;
        o.m_nAmbient = in.Next() % 101;
        o.m_nFocus = std::clamp(in.Signed(), -100, 100);
        o.m_nBlurMode = in.Next() % 5;
        o.m_nSmudgeFix = in.Next() % 6;
        o.m_nShadow = in.Next() % 101;
        o.m_nShadowOffset = in.Signed();
        const int adjust = in.Next();
        if (adjust & 1)
            o.m_adjust.m_nBrightness = 30;
        if (adjust & 2)
            o.m_adjust.m_nContrast = -20;
        if (adjust & 4)
            o.m_adjust.m_nHue = 90;
        if (adjust & 8)
            o.m_adjust.m_dGamma[1] = 1.6;
        if (adjust & 16)
            o.m_adjust.m_bColorize = 1, o.m_adjust.m_nSaturation = 50;
        const int knockOut = in.Next() % 4;
        if (knockOut != 0) {
            o.EnsureKnockOutMask(workWidth, workHeight);
            std::uint8_t* k = o.m_knockOut.GetBits();
            for (int y = 0; y < workHeight; ++y)
                for (int x = 0; x < workWidth; ++x)
                    k[static_cast<std::size_t>(y) * workWidth + x] =
                        knockOut == 1 ? 255 : knockOut == 2 ? static_cast<std::uint8_t>(x < workWidth / 2 ? 255 : 0)
                                                            : static_cast<std::uint8_t>((x * 37 + y * 11) & 0xFF);
        }
        SetCorners(o, in);
        o.m_nStereoDepth = in.Signed() / 8;
        o.m_nStereoTiltH = in.Signed() / 16;
        o.m_nStereoTiltV = in.Signed() / 16;
        made.push_back(&o);
    }
    if (!list.GetCount())
        return {};
    // The draft once with the first object selected, then twice with the last: the second time the
    // layers below it come from the render cache.
    Render result;
    composition.SelectById(list.GetAt(0)->m_nId);
    composition.RenderDraft();
    composition.SelectById(list.GetAt(list.GetCount() - 1)->m_nId);
    composition.RenderDraft();
    composition.RenderDraft();
    result.draft = Pixels(composition.m_main);
    result.fullOk = composition.RenderFullResolution(nullptr, nullptr);
    result.full = Pixels(composition.m_main);
    composition.RenderUnblended();
    result.unblended = Pixels(composition.m_main);
    return result;
}

// Settings of one object for the seeds, in input order (see BuildAndRender).
struct Seed {
    std::vector<std::uint8_t> bytes;
    void Add(std::initializer_list<int> values)
    {
        for (int v : values)
            bytes.push_back(static_cast<std::uint8_t>(v));
    }
};

// size w, h; mask; file scale; [clone kind, of]; offset x, y; size x, same?, (size y); turn; bits;
// depth; opacity; ambient; focus; blur mode; smudge fix; shadow; shadow offset; adjust; knock-out;
// corners kind (+ 8 signed); stereo depth, tilt h, tilt v.
std::vector<std::vector<std::uint8_t>> SeedInputs()
{
    std::vector<std::vector<std::uint8_t>> seeds;
    const auto plainObject = [](Seed& s, int blurMode, int focus, int smudge, int bits, int corners, int shadow) {
        s.Add({9, 6, 1, 2, 0, 0, 24, 1, 128 + 10, bits, 11, 90, 40, focus, blurMode, smudge, shadow, 20, 0, 0,
               corners});
        if (corners % 4)
            s.Add({8, -6 & 0xFF, 3, 4, -5 & 0xFF, 2, 7, -9 & 0xFF});
        s.Add({16, 16, 16});
    };
    // Each blur mode with a blur, then a sharpen.
    for (int mode = 0; mode < 5; ++mode) {
        Seed s;
        s.Add({13, 9, 2, 0, 0});
        plainObject(s, mode, -60 & 0xFF, 0, 0, 0, 0);
        seeds.push_back(s.bytes);
    }
    // Each smudge and halo fix, feathered and not.
    for (int fix = 1; fix < 6; ++fix) {
        Seed s;
        s.Add({17, 11, 3, 0, 0});
        plainObject(s, 0, 0, fix, fix % 2 ? 16 : 0, 0, 0);
        seeds.push_back(s.bytes);
    }
    // A floor shadow, flips, 3D corners (bent, folded), colour adjustments and a knock-out mask.
    {
        Seed s;
        s.Add({21, 14, 2, 1 | 2, 0});
        s.Add({7, 11, 1 | 0x40, 3, 250, 230, 30, 1, 5, 3, 9, 100, 0, 30, 1, 5, 60, 70, 31, 3, 1});
        s.Add({8, -6 & 0xFF, 3, 4, -5 & 0xFF, 2, 7, -9 & 0xFF, 0, 0, 0});
        seeds.push_back(s.bytes);
    }
    {
        Seed s;
        s.Add({19, 12, 3, 0, 0});
        s.Add({12, 5, 5, 2, 10, 40, 60, 0, 40, 6, 1 | 2, 14, 100, 100, 20, 2, 4, 80, -40 & 0xFF, 16 + 8, 2, 3});
        s.Add({40, -60 & 0xFF, -50 & 0xFF, 30, 20, -20 & 0xFF, -30 & 0xFF, 50, 0, 0, 0});
        seeds.push_back(s.bytes);
    }
    // An object, its clone and its shadow clone, each with its own focus and fix; stereo with tilts.
    {
        Seed s;
        s.Add({23, 15, 2, 4, 2});
        s.Add({10, 8, 1, 2, 0, 0, 40, 1, 4, 1, 12, 100, 0, -30 & 0xFF, 1, 5, 0, 0, 0, 0, 0, 8, 2, 2});
        s.Add({10, 8, 1, 2, 1, 0, 20, 10, 60, 1, 5, 0, 12, 80, 0, 20, 0, 3, 40, 10, 4, 3, 1});
        s.Add({40, -60 & 0xFF, 10, 10, -10 & 0xFF, -10 & 0xFF, 0, 0, 4, 2, 1});
        s.Add({10, 8, 1, 2, 2, 0, 0, 30, 40, 1, 0, 3, 9, 60, 0, 30, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0});
        seeds.push_back(s.bytes);
    }
    // A large enlargement of a tiny original, turned, and an object entirely off the picture.
    {
        Seed s;
        s.Add({5, 4, 3, 0, 1});
        s.Add({2, 3, 0, 3, -19 & 0xFF, -19 & 0xFF, 255, 1, 133, 3, 17, 100, 100, -100 & 0xFF, 3, 4, 100, 127, 31, 3,
               1, 127, 127, -128 & 0xFF, 127, -128 & 0xFF, 127, 127, 127, 0, 0, 0});
        s.Add({4, 4, 0, 1, 127, 127, 60, 1, 2, 0, 1, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        seeds.push_back(s.bytes);
    }
    return seeds;
}

int g_threads = 3;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetUp();
    std::error_code error;
    fs::create_directories(Folder(), error);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(Folder(), ignored);
    });
    const auto seeds = SeedInputs();
    std::vector<std::string> args((*argv) + 1, (*argv) + *argc);
    if (const char* folder = std::getenv("CORVALA_FUZZ_SEEDS"))
        args.insert(args.begin(), folder);
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] == '-')
            continue;
        fs::create_directories(arg, error);
        if (!fs::is_directory(arg, error))
            continue;
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            std::ofstream out(fs::path(arg) / ("seed-" + std::to_string(s) + ".bin"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[s].data()), static_cast<std::streamsize>(seeds[s].size()));
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // On one thread as the passes run whole, then with every pass cut into chunks of a few rows:
    // on one thread (in order) and on three.
    const int chunk = 1 + static_cast<int>(size % 4);
    Render whole, cut, spread;
    const auto restore = [] {
        CWorkerPool::SetChunkForTesting(0);
        CWorkerPool::Instance().Start(1);
    };
    try {
        CWorkerPool::Instance().Start(1);
        whole = BuildAndRender(data, size);
        CWorkerPool::SetChunkForTesting(chunk);
        cut = BuildAndRender(data, size);
        CWorkerPool::Instance().Start(g_threads);
        spread = BuildAndRender(data, size);
        restore();
    } catch (const CMemoryException&) {
        restore();
        return 0;
    } catch (const std::bad_alloc&) {
        restore();
        return 0;
    }
    if (!whole.draft.empty() && !whole.fullOk)
        Broken("the full-resolution render failed with every file there");
    for (const Render* other : {&cut, &spread}) {
        if (whole.draft != other->draft)
            Broken("the draft depends on how the rows are split");
        if (whole.full != other->full)
            Broken("the full-resolution picture depends on how the rows are split");
        if (whole.unblended != other->unblended)
            Broken("the unblended picture depends on how the rows are split");
    }
    return 0;
}
