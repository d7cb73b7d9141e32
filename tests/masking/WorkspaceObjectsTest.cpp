#include "masking/SourceWorkspace.h"

#include "masking/TextCoverage.h"
#include "imaging/kit/MemoryBudget.h"
#include "tests/masking/WorkspaceTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using namespace wstest;

TEST_F(WorkspaceTest, ClonePlacementAndCloneOfAClone)
{
    const int q = AddWhite(8, 8);
    CCompObject* source = Find(q);
    source->m_dOffsetX = 0.4;
    source->m_dOffsetY = 0.6;
    source->m_dSizeX = 0.7;
    source->m_dAngle = 12.5;
    source->m_nOpacity = 44;
    source->m_nShadow = 5; // not carried over
    frame.rebuilds = 0;

    const int clone = ws.CreateClone(q);
    ASSERT_NE(clone, 0);
    const CCompObject* c = Find(clone);
    EXPECT_EQ(c->m_nCloneOf, q);
    EXPECT_DOUBLE_EQ(c->m_dOffsetX, 0.2);
    EXPECT_DOUBLE_EQ(c->m_dOffsetY, 0.3);
    EXPECT_EQ(c->m_dSizeX, 0.7);
    EXPECT_EQ(c->m_dAngle, 12.5);
    EXPECT_EQ(c->m_nOpacity, 44);
    EXPECT_EQ(c->m_nShadow, 0);
    EXPECT_EQ(c->m_strFile, "white.png");
    EXPECT_FALSE(c->m_source.IsValid());
    EXPECT_EQ(c->m_bChanged, 1);
    EXPECT_EQ(ws.GetCurrentObjectId(), q); // not made current
    EXPECT_EQ(frame.rebuilds, 1);

    EXPECT_EQ(Find(ws.CreateClone(clone))->m_nCloneOf, q);
    EXPECT_EQ(ws.CreateClone(9999), 0);
    EXPECT_EQ(ws.GetObjectList().GetCount(), 3);
}

TEST_F(WorkspaceTest, ShadowCloneStandsBelowItsSourceSquashedAndFaint)
{
    AddWhite(4, 4); // something below, so that the depth order is visible
    const int q = AddWhite(10, 10);
    CCompObject* source = Find(q);
    source->m_dOffsetX = 0.25;
    source->m_dOffsetY = 0.5;
    source->m_dSizeY = 0.8;
    source->m_nBlendDepth = 7;
    source->m_rendered.Create(50, 200);

    const int shadow = ws.CreateShadowClone(q, 1200, 800);
    ASSERT_NE(shadow, 0);
    const CCompObject* s = Find(shadow);
    EXPECT_DOUBLE_EQ(s->m_dOffsetY, (400.0 + 150.0) / 800.0);
    EXPECT_DOUBLE_EQ(s->m_dOffsetY, 0.6875);
    EXPECT_EQ(s->m_dOffsetX, 0.25);
    EXPECT_DOUBLE_EQ(s->m_dSizeY, 0.2);
    EXPECT_EQ(s->m_nOpacity, 60);
    EXPECT_EQ(s->m_nFocus, 30);
    EXPECT_EQ(s->m_nAmbient, 0);
    EXPECT_EQ(s->m_nBlendDepth, 7);
    EXPECT_EQ(s->m_nCloneOf, q);
    EXPECT_EQ(s->m_nShadowCloneOf, q);
    EXPECT_EQ(s->m_strFile, "");
    EXPECT_EQ(ws.GetObjectList().IndexOfId(shadow), 1);
    EXPECT_EQ(ws.GetObjectList().IndexOfId(q), 2);

    // A working height of 0 makes nothing instead of dividing by it.
    EXPECT_EQ(ws.CreateShadowClone(q, 1200, 0), 0);
    EXPECT_EQ(ws.CreateShadowClone(9999, 1200, 800), 0);
    EXPECT_EQ(ws.GetObjectList().GetCount(), 3);
}

TEST_F(WorkspaceTest, DuplicateIsAnIndependentVisibleUnlockedCopy)
{
    const int q = AddWhite(6, 4);
    Alpha(Source(), 2, 2) = 123;
    CCompObject* source = Find(q);
    source->m_bHide = 1;
    source->m_nLock = 1;
    source->m_strName = "named";
    source->m_nTextBlend = 1;
    source->m_dOffsetX = 0.5;
    source->m_dOffsetY = 0.9;
    source->m_nShadowOffset = 9;
    source->m_dRot3DY = 0.3;
    source->m_corners[3] = {0.8, 0.9};
    source->m_adjust.m_dGamma[1] = 1.5;
    source->m_adjust.m_nHue = 40;
    source->m_strText = "hi";
    source->EnsureKnockOutMask(3, 3);
    source->BeginLiquify();
    ASSERT_EQ(source->IsLiquified(), 1);

    const int dup = ws.DuplicateObject(q);
    ASSERT_NE(dup, 0);
    const CCompObject* d = Find(dup);
    EXPECT_EQ(d->m_bHide, 0);
    EXPECT_EQ(d->m_nLock, 0);
    EXPECT_EQ(d->m_strName, "");
    EXPECT_EQ(d->m_nTextBlend, 0);
    EXPECT_DOUBLE_EQ(d->m_dOffsetX, 0.25);
    EXPECT_DOUBLE_EQ(d->m_dOffsetY, 0.45);
    EXPECT_EQ(d->m_nShadowOffset, 9);
    EXPECT_EQ(d->m_dRot3DY, 0.3);
    EXPECT_EQ(d->m_corners[3].y, 0.9);
    EXPECT_EQ(d->m_adjust.m_dGamma[1], 1.5);
    EXPECT_EQ(d->m_adjust.m_nHue, 40);
    EXPECT_EQ(d->m_strText, "hi");
    EXPECT_EQ(d->m_nCloneOf, 0);
    ASSERT_TRUE(d->m_source.IsValid());
    EXPECT_NE(d->m_source.GetBits(), source->m_source.GetBits());
    EXPECT_EQ(Alpha(d->m_source, 2, 2), 123);
    EXPECT_EQ(d->IsLiquified(), 1);
    EXPECT_EQ(d->m_knockOut.GetWidth(), 3);
    EXPECT_EQ(ws.GetCurrentObjectId(), q);

    // A duplicate of a clone shows the same clone source and has no image.
    const int clone = ws.CreateClone(q);
    const CCompObject* dc = Find(ws.DuplicateObject(clone));
    EXPECT_EQ(dc->m_nCloneOf, q);
    EXPECT_FALSE(dc->m_source.IsValid());
    EXPECT_EQ(ws.DuplicateObject(9999), 0);
}

TEST_F(WorkspaceTest, BackdropCopyBecomesTheCurrentSource)
{
    AddWhite(2, 2);
    ws.PushMaskUndo();
    const std::uint8_t bgr[2 * 3 * 2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const int id = ws.AddObjectFromBackdrop(bgr, 2, 2, 0.5, "back.jpg");
    ASSERT_NE(id, 0);
    EXPECT_EQ(ws.GetCurrentObjectId(), id);
    EXPECT_EQ(ws.CanUndoMask(), 0);
    const CCompObject* object = Find(id);
    EXPECT_EQ(object->m_strFile, "back.jpg");
    EXPECT_EQ(object->m_dDraftCoef, 0.5);
    const std::uint8_t* p = Pixel(object->m_source, 1, 1); // same byte and row order
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 11);
    EXPECT_EQ(p[2], 12);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(ws.GetDisplayImage().GetWidth(), 2);
    EXPECT_EQ(ws.AddObjectFromBackdrop(nullptr, 2, 2, 1.0, "x"), 0);
}

TEST_F(WorkspaceTest, TextObjectMaskIsTheLetterCoverage)
{
    const COLORREF colour = RGB(200, 40, 0);
    const struct {
        int blend;
        int depth, ambient;
    } cases[] = {{0, 1, 0}, {1, 10, 100}};
    for (const auto& c : cases) {
        textcover::Layout layout;
        ASSERT_TRUE(textcover::LayOut("A", "Arial", true, false, layout));
        const int id = ws.AddTextObject("A", 0, 1, "Arial", colour, c.blend);
        ASSERT_NE(id, 0);
        EXPECT_EQ(ws.GetCurrentObjectId(), id);
        const CCompObject* object = Find(id);
        EXPECT_EQ(object->m_nBlendDepth, c.depth);
        EXPECT_EQ(object->m_nAmbient, c.ambient);
        EXPECT_EQ(object->m_nTextBlend, c.blend);
        EXPECT_EQ(object->m_strText, "A");
        EXPECT_EQ(object->m_bTextBold, 1);
        EXPECT_EQ(object->m_strFont, "Arial");
        EXPECT_EQ(object->m_crTextColor, static_cast<int>(colour));
        EXPECT_EQ(object->m_strFile, "");
        const CDib32& image = object->m_source;
        EXPECT_EQ(image.GetWidth(), layout.lineWidth + 10);
        EXPECT_EQ(image.GetHeight(), layout.lineHeight + 10);

        const int channel[3] = {0, 40, 200}; // blue, green, red
        int covered = 0, full = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const std::uint8_t* p = Pixel(image, x, y);
                const int v = p[3];
                covered += v > 0;
                full += v == 255;
                // The margin stays clear.
                if (x < 3 || y < 3 || x >= image.GetWidth() - 3 || y >= image.GetHeight() - 3) {
                    ASSERT_EQ(v, 0) << x << "," << y;
                }
                for (int k = 0; k < 3; ++k) {
                    const int expected = c.blend ? ((255 - channel[k]) * (255 - v) + channel[k] * v) >> 8 : channel[k];
                    ASSERT_EQ(p[k], expected) << x << "," << y << " byte " << k;
                }
            }
        EXPECT_GT(full, 1000); // a 300-pixel letter has a solid core
        EXPECT_GT(covered, full);
    }
    EXPECT_EQ(ws.AddTextObject("", 0, 0, "Arial", 0, 0), 0);
    EXPECT_EQ(ws.GetObjectList().GetCount(), 2);
}

// A text object's font is asked for by its cell height, ascent plus descent, of 300 pixels (not
// by an em of 300, which draws the letters larger): the line measures 300 pixels, the picture 310.
TEST_F(WorkspaceTest, TextIsDrawnAtACellHeightOf300)
{
    for (const char* face : {"Arial", "Tahoma"}) {
        SCOPED_TRACE(face);
        textcover::Layout layout;
        ASSERT_TRUE(textcover::LayOut("Hg", face, false, false, layout));
        EXPECT_EQ(layout.size, textcover::kTextHeight);
        EXPECT_NEAR(layout.lineHeight, 300, 2);
        const int id = ws.AddTextObject("Hg", 0, 0, face, RGB(0, 0, 0), 0);
        ASSERT_NE(id, 0);
        const CDib32& image = Find(id)->m_source;
        EXPECT_EQ(image.GetHeight(), layout.lineHeight + 10);
        // The letters from the top of the H to the foot of the g stay inside the cell.
        int top = -1, bottom = -1;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (Pixel(image, x, y)[3] >= 128) {
                    bottom = bottom < 0 ? y : bottom;
                    top = y;
                }
        ASSERT_GE(bottom, 0);
        EXPECT_LE(top - bottom + 1, 300);
        EXPECT_GT(top - bottom + 1, 200);
    }
}

// Letters are drawn at the size they were measured at: their ink lies inside the measured line,
// centred in the picture, and reaches none of its edges. A run of twenty wide letters spans its
// measured line to within its side bearings, so a size a few hundredths off (an em asked for where
// the line was measured by its cell, which differs by the face's ascent and descent) shows at the
// run's right end, where a single letter's bearings would hide it.
TEST_F(WorkspaceTest, TallLettersFitTheirMeasuredLine)
{
    const struct {
        const char* face;
        const char* letter;
        bool run = false;
    } cases[] = {{"Arial", "M"},
                 {"Arial", "|"},
                 {"Arial", "M|g"},
                 {"Tahoma", "M"},
                 {"Arial", "MMMMMMMMMMMMMMMMMMMM", true},
                 {"Tahoma", "WWWWWWWWWWWWWWWWWWWW", true},
                 {"DejaVu Sans", "MMMMMMMMMMMMMMMMMMMM", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.face << " " << c.letter);
        textcover::Layout layout;
        ASSERT_TRUE(textcover::LayOut(c.letter, c.face, false, false, layout));
        const int id = ws.AddTextObject(c.letter, 0, 0, c.face, RGB(0, 0, 0), 0);
        ASSERT_NE(id, 0);
        const CDib32& image = Find(id)->m_source;
        const int w = image.GetWidth(), h = image.GetHeight();
        ASSERT_EQ(w, layout.width);
        ASSERT_EQ(h, layout.height);
        int left = w, right = -1, top = h, bottom = -1; // rows top-down
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Pixel(image, x, y)[3] > 0) {
                    const int row = h - 1 - y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, row);
                    bottom = std::max(bottom, row);
                }
        ASSERT_GE(right, 0);
        // The line's cell in the picture, as measured.
        const int cellLeft = (w - layout.lineWidth) / 2, cellTop = (h - layout.lineHeight) / 2;
        EXPECT_GE(top, cellTop);
        EXPECT_LT(bottom, cellTop + layout.lineHeight);
        EXPECT_GE(left, cellLeft);
        EXPECT_LT(right, cellLeft + layout.lineWidth);
        EXPECT_GT(left, 0);
        EXPECT_GT(top, 0);
        EXPECT_LT(right, w - 1);
        EXPECT_LT(bottom, h - 1);
        // A tall letter fills most of the line; a run its whole width.
        EXPECT_GT(bottom - top + 1, layout.lineHeight * 6 / 10);
        if (c.run) {
            EXPECT_GT(right - left + 1, layout.lineWidth * 985 / 1000);
        }
    }
}

// Letters stand upright and unmirrored in their picture, and the line is centred across it:
// "F" has its bar at the top and its stem at the left, "L" its bar at the bottom, "7" its bar at
// the top and a narrow foot; "H" leaves as much room on its left as on its right.
TEST_F(WorkspaceTest, TextIsDrawnUprightAndCentred)
{
    struct Ink {
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1; // top-down rows
    };
    const auto inkOf = [&](const CDib32& image, int fromRow, int toRow) { // rows top-down, [from, to)
        Ink ink;
        for (int y = 0; y < image.GetHeight(); ++y) {
            const int row = image.GetHeight() - 1 - y;
            if (row < fromRow || row >= toRow)
                continue;
            for (int x = 0; x < image.GetWidth(); ++x)
                if (Pixel(image, x, y)[3] >= 128) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, row);
                    ink.bottom = std::max(ink.bottom, row);
                }
        }
        return ink;
    };
    const struct {
        const char* letter;
        bool barAtTop;  // the wide part: the top fifth, else the bottom fifth
        bool stemLeft;  // the narrow end lies in the left half of the letter (else off its left edge)
    } cases[] = {{"F", true, true}, {"L", false, true}, {"7", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const int id = ws.AddTextObject(c.letter, 0, 0, "Arial", RGB(0, 0, 0), 0);
        ASSERT_NE(id, 0);
        const CDib32& image = Find(id)->m_source;
        const Ink all = inkOf(image, 0, image.GetHeight());
        ASSERT_GE(all.right, 0);
        const int w = all.right - all.left + 1, h = all.bottom - all.top + 1;
        const Ink top = inkOf(image, all.top, all.top + h / 5);
        const Ink bottom = inkOf(image, all.bottom + 1 - h / 5, all.bottom + 1);
        const Ink& bar = c.barAtTop ? top : bottom;
        const Ink& end = c.barAtTop ? bottom : top;
        EXPECT_GT(bar.right - bar.left + 1, w * 3 / 4); // the bar spans the letter
        EXPECT_LT(end.right - end.left + 1, w / 2);     // the other end does not
        if (c.stemLeft) {
            EXPECT_LE(end.left, all.left + 2);
        } else {
            EXPECT_GT(end.left, all.left + w / 8);
            EXPECT_LT(end.right, all.right - w / 4);
        }
    }

    const int id = ws.AddTextObject("H", 0, 0, "Arial", RGB(0, 0, 0), 0);
    ASSERT_NE(id, 0);
    const CDib32& image = Find(id)->m_source;
    const Ink ink = inkOf(image, 0, image.GetHeight());
    EXPECT_NEAR(ink.left, image.GetWidth() - 1 - ink.right, 2);
}

TEST_F(WorkspaceTest, TextWeightAndSlantReachTheFont)
{
    textcover::Layout regular, bold, italic;
    ASSERT_TRUE(textcover::LayOut("Wide words", "Arial", false, false, regular));
    ASSERT_TRUE(textcover::LayOut("Wide words", "Arial", true, false, bold));
    ASSERT_TRUE(textcover::LayOut("Wide words", "Arial", false, true, italic));
    EXPECT_GT(bold.lineWidth, regular.lineWidth);
    EXPECT_EQ(regular.size, textcover::kTextHeight);
    CGrayBuffer upright, slanted;
    ASSERT_TRUE(textcover::Draw("Wide words", regular, upright));
    ASSERT_TRUE(textcover::Draw("Wide words", italic, slanted));
    EXPECT_TRUE(upright.GetWidth() != slanted.GetWidth() ||
                std::memcmp(upright.GetBits(), slanted.GetBits(), upright.GetWidth() * upright.GetHeight()) != 0);
    EXPECT_EQ(textcover::FontName("A-B:c", true, true), "A\\-B\\:c:bold:italic");
}

// Every line is drawn at the full height, up to the widest picture a project takes: a line laid
// out wider is refused from its advances, before anything is drawn, whatever memory is free.
TEST_F(WorkspaceTest, ALineIsDrawnAtTheFullHeightUpToTheWidestPictureTaken)
{
    textcover::Layout one, two;
    ASSERT_TRUE(textcover::LayOut("M", "Arial", false, false, one));
    ASSERT_TRUE(textcover::LayOut("MM", "Arial", false, false, two));
    const int advance = two.lineWidth - one.lineWidth;
    ASSERT_GT(advance, 150); // an M at 300 pixels
    const int fits = (CCompObject::kMaxSourceSide - textcover::kMargin) / advance;
    const std::string widest(static_cast<std::size_t>(fits), 'M'), wider = widest + "M";

    textcover::Layout layout;
    ASSERT_TRUE(textcover::LayOut(widest, "Arial", false, false, layout));
    EXPECT_LE(layout.width, CCompObject::kMaxSourceSide);
    EXPECT_GT(layout.width + advance, CCompObject::kMaxSourceSide);
    const int id = ws.AddTextObject(widest, 0, 0, "Arial", RGB(255, 255, 255), 0);
    ASSERT_NE(id, 0);
    const CDib32& image = Find(id)->m_source;
    EXPECT_EQ(image.GetWidth(), layout.width);
    EXPECT_NEAR(image.GetHeight(), textcover::kTextHeight + textcover::kMargin, 2);
    EXPECT_EQ(Find(id)->m_strText, widest);

    // One letter more: refused by the layout alone, and by the drawing given such a layout.
    EXPECT_THROW(textcover::LayOut(wider, "Arial", false, false, layout), std::bad_alloc);
    EXPECT_THROW(ws.AddTextObject(wider, 0, 0, "Arial", 0, 0), std::bad_alloc);
    EXPECT_THROW(ws.RenderTextObject(id, wider, 0, 0, "Arial", 0, 0), std::bad_alloc);
    EXPECT_EQ(ws.GetObjectList().GetCount(), 1);
    EXPECT_EQ(Find(id)->m_strText, widest);
    textcover::Layout tooWide = layout;
    tooWide.lineWidth = CCompObject::kMaxSourceSide;
    tooWide.width = tooWide.lineWidth + textcover::kMargin;
    CGrayBuffer coverage;
    EXPECT_THROW(textcover::Draw(wider, tooWide, coverage), std::bad_alloc);
    EXPECT_FALSE(coverage.IsValid());
}

// A character the face lacks is drawn in the font system's fallback face for it, not left out
// (nor drawn as the face's missing-glyph mark, as a character no face has is): an emoji, a
// symbol, a combining accent.
TEST_F(WorkspaceTest, CharactersTheFaceLacksAreDrawnInAFallbackFace)
{
    const std::string nowhere = "\xF4\x8F\xBF\xBD"; // U+10FFFD: no face has it
    const struct {
        const char* face;
        std::string lacking;
    } cases[] = {
        {"DejaVu Serif", "\xF0\x9F\x98\x80"}, // U+1F600 grinning face
        {"DejaVu Serif", "\xE2\x98\x83"},     // U+2603 snowman
        {"Tahoma", "\xCC\x81"},               // U+0301 combining acute accent, on an e
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + c.lacking);
        auto draw = [&](const std::string& text, textcover::Layout& layout, CGrayBuffer& coverage) {
            ASSERT_TRUE(textcover::LayOut(text, c.face, false, false, layout));
            ASSERT_TRUE(textcover::Draw(text, layout, coverage));
        };
        textcover::Layout base, with, without;
        CGrayBuffer baseInk, withInk, withoutInk;
        draw("e", base, baseInk);
        draw("e" + c.lacking, with, withInk);
        draw("e" + nowhere, without, withoutInk);
        auto ink = [](const CGrayBuffer& g) {
            std::uint64_t sum = 0;
            for (int i = 0; i < g.GetWidth() * g.GetHeight(); ++i)
                sum += g.GetBits()[i];
            return sum;
        };
        // Ink beyond the e's, and not the missing-glyph mark's.
        EXPECT_GT(ink(withInk), ink(baseInk) + 255u * 500u);
        EXPECT_TRUE(with.width != without.width || ink(withInk) != ink(withoutInk));
    }
}

// A text whose picture cannot be made (too large for the memory free, or longer than any text
// object has) throws before anything changes: no object is made, and a redraw leaves the object,
// the current source and its tried colours as they were.
TEST_F(WorkspaceTest, ATextWhosePictureCannotBeMadeChangesNothing)
{
    const int first = ws.AddTextObject("ab", 0, 0, "Arial", RGB(0, 0, 255), 0);
    ASSERT_NE(first, 0);
    const int width = Find(first)->m_source.GetWidth();
    ws.GetTempAdjustment().m_nHue = 40;
    struct Available {
        explicit Available(std::uint64_t bytes) { kit::SetAvailableMemoryForTesting(bytes); }
        ~Available() { kit::SetAvailableMemoryForTesting(0); }
    };
    const std::string tooLong(static_cast<std::size_t>(CCompObject::kMaxTextLength) + 1, '.');
    for (const bool memory : {true, false}) {
        SCOPED_TRACE(memory ? "memory" : "length");
        const std::string text = memory ? "Hello" : tooLong;
        {
            // "Hello" at 300 pixels takes megabytes; the long text is refused at any memory.
            const Available available(memory ? 1u << 20 : 0);
            EXPECT_THROW(ws.AddTextObject(text, 0, 0, "Arial", 0, 1), std::bad_alloc);
            EXPECT_THROW(ws.RenderTextObject(first, text, 1, 1, "Arial", RGB(9, 9, 9), 1), std::bad_alloc);
        }
        EXPECT_EQ(ws.GetObjectList().GetCount(), 1);
        EXPECT_EQ(ws.GetCurrentObjectId(), first);
        EXPECT_EQ(ws.GetTempAdjustment().m_nHue, 40);
        const CCompObject* object = Find(first);
        EXPECT_EQ(object->m_strText, "ab");
        EXPECT_EQ(object->m_bTextBold, 0);
        EXPECT_EQ(object->m_nTextBlend, 0);
        EXPECT_EQ(object->m_nBlendDepth, 1);
        EXPECT_EQ(object->m_source.GetWidth(), width);
    }
    // The longest text a text object has is counted as the Quick Text box counts it.
    EXPECT_EQ(CCompObject::TextLength("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5u); // a, e acute, euro, 2 for the emoji
    EXPECT_EQ(CCompObject::TextLength("\x80\x80"), 2u);
}

TEST_F(WorkspaceTest, RenderTextObjectRedrawsAndChangesTheBlend)
{
    const int id = ws.AddTextObject("ab", 0, 0, "DejaVu Sans", RGB(0, 0, 255), 0);
    ASSERT_NE(id, 0);
    const int before = Find(id)->m_source.GetWidth();
    EXPECT_EQ(ws.RenderTextObject(id, "abcdef", 1, 0, "DejaVu Sans", RGB(0, 0, 255), 1), id);
    const CCompObject* object = Find(id);
    EXPECT_GT(object->m_source.GetWidth(), before);
    EXPECT_EQ(object->m_nTextBlend, 1);
    EXPECT_EQ(object->m_nBlendDepth, 10);
    EXPECT_EQ(object->m_bTextItalic, 1);
    EXPECT_EQ(ws.RenderTextObject(id, "", 0, 0, "DejaVu Sans", 0, 0), 0);
    EXPECT_EQ(ws.RenderTextObject(9999, "x", 0, 0, "DejaVu Sans", 0, 0), 0);
}
