/*
 * Measures and draws single lines of UTF-8 text with FreeType, using fonts found through
 * fontconfig. A font name is resolved to a file and face index, opened once per thread and sized
 * for each line; characters the face lacks go to fallback faces. Measuring and drawing both run
 * through Render, which only adds up advances when it gets no plot callback. The public drawing
 * functions supply a callback that clips each pixel and blends or sets it. Fontconfig lookups
 * share one mutex, while FreeType objects stay with their thread.
 */
#include "imaging/kit/TextRender.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"

#include "platform/base/ColorRef.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace kit {
namespace {

// Held during font lookups and while a folder is added. It is not recursive, so code holding it
// must not call another function here that takes it.
std::mutex g_fontconfigMutex;

// Must run before any other fontconfig use here. Threads arriving together wait until the first
// has finished, so none sees a half-loaded configuration.
void InitFontconfig()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FcInit();
        // The program's free faces of Tahoma and MS Sans Serif live outside fontconfig's folders.
        const char* wine = "/usr/share/wine/fonts";
        // With an error code the test returns false for a missing folder instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_directory(wine, ec))
            FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(wine));
    });
}

// One font file can hold several faces, so the file alone does not identify a face.
struct FontKey {
    std::string file;
    int index = 0;
    bool operator<(const FontKey& o) const { return file != o.file ? file < o.file : index < o.index; }
};

// Finds the best match, not an exact one, so a font that is not installed normally yields a
// substitute. The name is read as a fontconfig pattern, so "Sans:bold" asks for a style as well.
// `key` changes only on success.
bool ResolveFont(const std::string& name, FontKey& key)
{
    InitFontconfig();
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.empty() ? "sans" : name.c_str()));
    if (!pattern)
        return false;
    // Both substitutions must come before the match: they add the configured aliases and fill in
    // the values the name leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    int index = 0;
    const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // `file` points into the match, so it is copied before the match is destroyed.
        key.file = reinterpret_cast<const char*>(file);
        key.index = index;
    }
    FcPatternDestroy(match);
    return ok;
}

// The faces fontconfig offers for a name, best first, each with the characters it covers: where
// the face asked for lacks a character, the first of them that has it draws it.
class FallbackList {
public:
    FallbackList() = default;
    // Each list owns a reference to its character sets and drops it in the destructor; a plain
    // copy would drop them twice.
    FallbackList(const FallbackList&) = delete;
    FallbackList& operator=(const FallbackList&) = delete;
    ~FallbackList()
    {
        for (auto& f : m_fonts)
            FcCharSetDestroy(f.second);
    }

    // Meant to be called once on a new list, since it appends. If fontconfig gives nothing the
    // list stays empty, and Find then returns no faces.
    void Load(const std::string& name)
    {
        InitFontconfig();
        std::lock_guard<std::mutex> lock(g_fontconfigMutex);
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.empty() ? "sans" : name.c_str()));
        if (!pattern)
            return;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // FcTrue trims the list: a face that adds no character to those before it is left out.
        FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
        if (!set)
            return;
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            FcCharSet* charset = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file ||
                FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch || !charset)
                continue;
            FontKey key;
            key.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &key.index);
            // The copy takes a reference of its own, so the character set outlives the font set
            // destroyed below.
            m_fonts.emplace_back(key, FcCharSetCopy(charset));
        }
        FcFontSetDestroy(set);
    }

    // The faces that have the character, best first.
    std::vector<FontKey> Find(char32_t cp) const
    {
        // Returns copies of the keys, so the caller can open font files with the mutex already
        // released.
        std::vector<FontKey> keys;
        std::lock_guard<std::mutex> lock(g_fontconfigMutex);
        for (const auto& f : m_fonts)
            if (FcCharSetHasChar(f.second, static_cast<FcChar32>(cp)))
                keys.push_back(f.first);
        return keys;
    }

private:
    std::vector<std::pair<FontKey, FcCharSet*>> m_fonts;
};

// FreeType objects are not shared between threads: each thread keeps its own library and faces.
class ThreadFonts {
public:
    ~ThreadFonts()
    {
        // Faces go before the library, because closing the library frees its remaining faces and a
        // later FT_Done_Face would touch freed memory. Null entries stand for files that failed to
        // open.
        for (auto& kv : m_faces)
            if (kv.second)
                FT_Done_Face(kv.second);
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    // Returns a face whose size is whatever its last user set, so callers must size it. A null
    // name counts as an empty one. Only successful lookups are remembered; a failed name is looked
    // up again next time.
    FT_Face Face(const char* name)
    {
        const std::string fontName = name ? name : "";
        auto named = m_byName.find(fontName);
        FontKey key;
        if (named != m_byName.end()) {
            key = named->second;
        } else {
            if (!ResolveFont(fontName, key))
                return nullptr;
            m_byName[fontName] = key;
        }
        return Open(key);
    }

    // The face that draws `cp` for the font named when the font's own face lacks it: the first of
    // fontconfig's fallbacks that has it and draws at the size asked for (sized so), else null.
    FT_Face Fallback(const std::string& name, char32_t cp, const std::function<bool(FT_Face)>& size)
    {
        auto& list = m_fallbacks[name];
        // Sorting all fonts is slow, so the list is made when a character is first missing and
        // then kept for this name.
        if (!list) {
            list = std::make_unique<FallbackList>();
            list->Load(name);
        }
        // The opened face is asked again whether it has the character, as fontconfig's record may
        // differ from what FreeType finds. Sizing comes last because it changes a face that others
        // on this thread share.
        for (const FontKey& key : list->Find(cp))
            if (FT_Face face = Open(key); face && FT_Get_Char_Index(face, cp) != 0 && size(face))
                return face;
        return nullptr;
    }

private:
    FT_Face Open(const FontKey& key)
    {
        // The library is created at the first open. After a failure the pointer is null again, so
        // the next call makes a new attempt.
        if (!m_library && FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return nullptr;
        }
        auto it = m_faces.find(key);
        if (it != m_faces.end())
            return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(m_library, key.file.c_str(), key.index, &face) != 0)
            face = nullptr;
        // A failure is stored as null too, so a broken file is not opened again for every
        // character.
        m_faces[key] = face;
        return face;
    }

    FT_Library m_library = nullptr;
    std::map<std::string, FontKey> m_byName;
    // Owns the faces; the pointers handed out are borrowed and must not be freed by callers.
    std::map<FontKey, FT_Face> m_faces;
    std::map<std::string, std::unique_ptr<FallbackList>> m_fallbacks;
};

// Faces obtained here belong to the calling thread and end with it, so they must not be handed to
// another thread.
ThreadFonts& Fonts()
{
    thread_local ThreadFonts fonts;
    return fonts;
}

// Sizes a face for `size` pixels; false when it cannot be.
bool SizeFace(FT_Face face, int size, TextSize sizeKind)
{
    // The sign is dropped and the range limited: -16 gives 16, 0 gives 1, and 5000 gives 2000.
    const int pixels = std::clamp(size < 0 ? -size : size, 1, 2000);
    if (sizeKind == TextSize::Cell && FT_IS_SCALABLE(face)) {
        // The face's ascender plus descender scaled to the pixels asked for.
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        // FreeType takes sizes in 1/64 pixel: 16 pixels become 1024.
        request.height = static_cast<FT_Long>(pixels) << 6;
        return FT_Request_Size(face, &request) == 0;
    }
    // Bitmap-only faces come here even for a cell size. They succeed only if the font has a strike
    // of that size. Width 0 means the same as the height.
    return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0;
}

FT_Face FaceFor(const char* name, int size, TextSize sizeKind)
{
    FT_Face face = Fonts().Face(name);
    return face && SizeFace(face, size, sizeKind) ? face : nullptr;
}

// Decodes the next UTF-8 code point; invalid bytes stand for themselves.
char32_t NextCodePoint(const unsigned char*& p)
{
    // The caller must not be at the terminating zero. Example: E2 82 AC has two extra bytes; cp
    // goes from 0x02 to 0x82 and then to 0x20AC.
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
    if (extra == 0)
        return c;
    for (int i = 0; i < extra; ++i) {
        // The bad byte is not consumed and is decoded on its own next. The terminating zero fails
        // this test as well, so a sequence cut off at the end never reads past the string.
        if ((*p & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

// The face each character of a line is drawn with: the font's own where it has the character,
// else the font system's fallback for it, sized alike; the font's own when no face has it.
class LineFaces {
public:
    // Good for one line only: the faces are shared by the thread, and the next line may set them
    // to another size.
    LineFaces(const char* fontName, FT_Face primary, int size, TextSize sizeKind)
        : m_name(fontName ? fontName : ""), m_primary(primary), m_size(size), m_sizeKind(sizeKind)
    {
    }

    // Every face is sized when first taken for the line: all draw at the line's size.
    FT_Face For(char32_t cp)
    {
        // Control characters never search for a fallback; the line's own face handles them.
        if (cp < 0x20 || FT_Get_Char_Index(m_primary, cp) != 0)
            return m_primary;
        auto known = m_byChar.find(cp);
        if (known != m_byChar.end())
            return known->second;
        FT_Face face = Fonts().Fallback(m_name, cp, [this](FT_Face f) { return SizeFace(f, m_size, m_sizeKind); });
        // The own face is remembered for a character no font has, which spares repeating the whole
        // search.
        if (!face)
            face = m_primary;
        m_byChar[cp] = face;
        return face;
    }

private:
    std::string m_name;
    FT_Face m_primary;
    int m_size;
    TextSize m_sizeKind;
    std::map<char32_t, FT_Face> m_byChar;
};

// Calls `plot(x, y, coverage)` for every covered pixel of the line, pen starting at (left, top).
// Without `plot` the line is only measured, from the glyph advances; a measure stops once the
// advance passes `stopBeyond` (when above 0).
bool Render(const char* text, const char* fontName, int size, TextSize sizeKind, int left, int top,
            const std::function<void(int, int, int)>& plot, int* advanceOut, int* heightOut, int stopBeyond = 0)
{
    FT_Face face = FaceFor(fontName, size, sizeKind);
    if (!face)
        return false;
    const FT_Size_Metrics& metrics = face->size->metrics;
    // Distance from the line's top to the baseline, in whole pixels; `top` is the top of the line,
    // not the baseline.
    const int ascender = static_cast<int>(metrics.ascender >> 6);
    // A cell size measures the cell (no line gap); an em size the line spacing.
    const int lineHeight = static_cast<int>(
        (sizeKind == TextSize::Cell ? metrics.ascender - metrics.descender : metrics.height) >> 6);
    LineFaces faces(fontName, face, size, sizeKind);
    // A measure loads each character once: a line repeats few of them.
    std::map<char32_t, FT_Pos> advances;
    // The pen runs in 1/64 pixel, so fractions of advances add up instead of being lost at each
    // glyph.
    long penX = static_cast<long>(left) << 6;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const char32_t cp = NextCodePoint(p);
        if (!plot) {
            auto known = advances.find(cp);
            if (known == advances.end()) {
                FT_Face f = faces.For(cp);
                // A glyph that fails to load counts as width 0, as in the drawing branch, which
                // skips it without moving the pen. Measured and drawn widths thus agree.
                known = advances.emplace(cp, FT_Load_Char(f, cp, FT_LOAD_DEFAULT) == 0 ? f->glyph->advance.x : 0).first;
            }
            penX += known->second;
            // The width reported after stopping is the advance reached, not that of the full text:
            // with a limit of 100 and 8-pixel glyphs the measure ends at 104.
            if (stopBeyond > 0 && (penX >> 6) - left > stopBeyond)
                break;
            continue;
        }
        FT_Face f = faces.For(cp);
        if (FT_Load_Char(f, cp, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = f->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int gx = static_cast<int>(penX >> 6) + g->bitmap_left;
        // bitmap_top counts upwards from the baseline while y grows downwards: top 10, ascender 12
        // and bitmap_top 9 give row 13.
        const int gy = top + ascender - g->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            // Rows are `pitch` bytes apart, not `width`: they may be padded, and a mono row holds
            // eight pixels a byte.
            const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
            for (unsigned c = 0; c < bm.width; ++c) {
                // Bitmaps in other pixel modes keep coverage 0: nothing is plotted, but the pen
                // still moves on.
                int coverage = 0;
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                    coverage = src[c];
                else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    coverage = (src[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0;
                if (coverage)
                    plot(gx + static_cast<int>(c), gy + static_cast<int>(r), coverage);
            }
        }
        penX += g->advance.x;
    }
    if (advanceOut)
        *advanceOut = static_cast<int>((penX >> 6) - left);
    if (heightOut)
        *heightOut = lineHeight;
    return true;
}

} // namespace

// Affects names looked up from now on. A thread that has already resolved a name keeps the face it
// found.
bool RegisterFontFolder(const std::string& folder)
{
    InitFontconfig();
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    return FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.c_str())) == FcTrue;
}

bool GetTextLineSize(const char* text, const char* fontName, int size, int& width, int& height, TextSize sizeKind,
                     int stopBeyond)
{
    width = height = 0;
    if (!text)
        return false;
    // The empty callback selects measuring. If no face can be found or sized, width and height
    // stay 0.
    return Render(text, fontName, size, sizeKind, 0, 0, nullptr, &width, &height, stopBeyond);
}

int DrawTextOnImage(std::uint8_t* block, int width, int height, int bytesPerPixel, std::size_t row,
                    const char* text, const char* fontName, int size, int left, int top, int right, int bottom,
                    std::uint32_t value, bool smooth, TextSize sizeKind)
{
    if (!block || !text || width <= 0 || height <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4))
        return Fail(kKitErrArgument);
    // The clip box is cut to the picture. If nothing is left, the drawing changes no pixel and is
    // not an error.
    const int clipL = std::max(left, 0), clipT = std::max(top, 0);
    const int clipR = std::min(right, width), clipB = std::min(bottom, height);
    std::uint32_t background = 0;
    // Without transparency the line's box is painted before the glyphs, so it must be measured
    // first. The box is clipped like the text.
    if (!GetTextTransparency(&background)) {
        int w = 0, h = 0;
        if (GetTextLineSize(text, fontName, size, w, h, sizeKind)) {
            for (int y = std::max(top, clipT); y < std::min(top + h, clipB); ++y)
                for (int x = std::max(left, clipL); x < std::min(left + w, clipR); ++x) {
                    std::uint8_t* d = block + row * y + static_cast<std::size_t>(x) * bytesPerPixel;
                    if (bytesPerPixel == 1) {
                        d[0] = 0;
                    } else {
                        d[0] = static_cast<std::uint8_t>(GetRValue(background));
                        d[1] = static_cast<std::uint8_t>(GetGValue(background));
                        d[2] = static_cast<std::uint8_t>(GetBValue(background));
                    }
                }
        }
    }
    const int color[3] = {GetRValue(value), GetGValue(value), GetBValue(value)};
    auto plot = [&](int x, int y, int coverage) {
        // This test must come before the address is formed: glyphs may start left of or above the
        // picture, where x or y is negative.
        if (x < clipL || y < clipT || x >= clipR || y >= clipB)
            return;
        std::uint8_t* d = block + row * y + static_cast<std::size_t>(x) * bytesPerPixel;
        // A one-byte pixel cannot be mixed towards a colour, so half coverage decides, and the low
        // byte of `value` is stored as it is.
        if (bytesPerPixel == 1) {
            if (coverage >= 128)
                d[0] = static_cast<std::uint8_t>(value & 0xFF);
            return;
        }
        if (!smooth) {
            if (coverage >= 128)
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<std::uint8_t>(color[c]);
            return;
        }
        // Weighted mean, with 127 added for rounding: black at coverage 64 over 255 gives (255 *
        // 191 + 127) / 255 = 191. A fourth byte per pixel is left alone.
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<std::uint8_t>((d[c] * (255 - coverage) + color[c] * coverage + 127) / 255);
    };
    if (!Render(text, fontName, size, sizeKind, left, top, plot, nullptr, nullptr))
        return Fail(kKitErrUnsupported);
    return Fail(kKitOk);
}

// Sets or clears single bits with a half-coverage threshold. Sizes are em sizes, and the
// background is not painted whatever the transparency setting.
int DrawTextOn1Bit(std::uint8_t* block, int width, int height, std::size_t row, const char* text,
                   const char* fontName, int size, int left, int top, int right, int bottom, int bit)
{
    if (!block || !text || width <= 0 || height <= 0)
        return Fail(kKitErrArgument);
    const int clipL = std::max(left, 0), clipT = std::max(top, 0);
    const int clipR = std::min(right, width), clipB = std::min(bottom, height);
    auto plot = [&](int x, int y, int coverage) {
        if (x < clipL || y < clipT || x >= clipR || y >= clipB || coverage < 128)
            return;
        std::uint8_t& b = block[row * y + static_cast<std::size_t>(x >> 3)];
        // The leftmost pixel is the highest bit: x = 10 is in byte 1 with mask 0x80 >> 2 = 0x20.
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
        b = bit ? (b | mask) : (b & ~mask);
    };
    if (!Render(text, fontName, size, TextSize::Em, left, top, plot, nullptr, nullptr))
        return Fail(kKitErrUnsupported);
    return Fail(kKitOk);
}

} // namespace kit
