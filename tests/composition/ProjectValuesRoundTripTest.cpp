// Every value a control or command of the program can write survives saving and reopening the
// project: the reopened object record and composition block hold the same values, field by field.
#include "composition/PlacementRange.h"
#include "composition/ProjectFile.h"
#include "platform/base/Archive.h"
#include "tests/composition/CompositionTestKit.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, double>>;

// The stored values of an object, named as in its record.
Fields ObjectFields(const CCompObject& o)
{
    // The fields are copied into doubles at this moment, so the list stays as it was when the
    // object is later written or changed. A double holds an int without loss, INT_MIN and INT_MAX
    // included, so the comparison of the int fields is exact too. A field left out here is not
    // checked by the round trip.
    Fields f = {{"offset x", o.m_dOffsetX},      {"offset y", o.m_dOffsetY},
                {"size x", o.m_dSizeX},          {"size y", o.m_dSizeY},
                {"angle", o.m_dAngle},           {"blend depth", o.m_nBlendDepth},
                {"opacity", o.m_nOpacity},       {"ambient", o.m_nAmbient},
                {"flip v", o.m_bFlipV},          {"flip h", o.m_bFlipH},
                {"focus", o.m_nFocus},           {"shadow", o.m_nShadow},
                {"shadow offset", o.m_nShadowOffset}, {"hide", o.m_bHide},
                {"lock", o.m_nLock},             {"smudge fix", o.m_nSmudgeFix},
                {"feather fix", o.m_bFeatherFix}, {"auto rotate", o.m_bAutoRotate},
                {"stereo depth", o.m_nStereoDepth}, {"stereo tilt h", o.m_nStereoTiltH},
                {"stereo tilt v", o.m_nStereoTiltV}, {"blur mode", o.m_nBlurMode},
                {"3D x", o.m_dRot3DX},           {"3D y", o.m_dRot3DY},
                {"3D z", o.m_dRot3DZ},           {"text blend", o.m_nTextBlend}};
    for (int i = 0; i < 4; ++i) {
        f.emplace_back("corner " + std::to_string(i) + " x", o.m_corners[i].x);
        f.emplace_back("corner " + std::to_string(i) + " y", o.m_corners[i].y);
    }
    const CColorAdjustment& a = o.m_adjust;
    for (int c = 0; c < 3; ++c) {
        // The leading space makes the label read "gamma 0", "input black 2" and so on, so a
        // failure names the channel as well as the field.
        const std::string ch = " " + std::to_string(c);
        f.emplace_back("gamma" + ch, a.m_dGamma[c]);
        f.emplace_back("input black" + ch, a.m_nInBlack[c]);
        f.emplace_back("input white" + ch, a.m_nInWhite[c]);
        f.emplace_back("output black" + ch, a.m_nOutBlack[c]);
        f.emplace_back("output white" + ch, a.m_nOutWhite[c]);
    }
    f.insert(f.end(), {{"brightness", a.m_nBrightness}, {"contrast", a.m_nContrast}, {"hue", a.m_nHue},
                       {"saturation", a.m_nSaturation}, {"lightness", a.m_nLightness}, {"colorize", a.m_bColorize}});
    return f;
}

// The stored values of the composition block that its controls set.
Fields CompositionFields(const CComposition& c)
{
    const CColorAdjustment& a = c.m_backdropAdjust;
    // The levels and the gamma are taken from entry 0 alone, so a case that sets entry 1 or 2 of
    // the backdrop would go unchecked. The backdrop's contrast, saturation, lightness and colorize
    // are not compared either; a case that sets them needs a line here.
    return {{"backdrop gamma", a.m_dGamma[0]},       {"backdrop input black", a.m_nInBlack[0]},
            {"backdrop input white", a.m_nInWhite[0]}, {"backdrop output black", a.m_nOutBlack[0]},
            {"backdrop output white", a.m_nOutWhite[0]}, {"backdrop brightness", a.m_nBrightness},
            {"backdrop hue", a.m_nHue},                {"backdrop tilt h", c.m_nStereoTiltH},
            {"backdrop tilt v", c.m_nStereoTiltV},     {"backdrop depth", c.m_nStereoDepth},
            {"relief", c.m_nPseudoRelief},             {"anaglyph method", c.m_nAnaglyphMode}};
}

// Compares position by position, so both lists must come from the same one of the two functions
// above. An ASSERT in a helper leaves the helper alone: after a size mismatch the calling test
// goes on.
void ExpectSame(const Fields& saved, const Fields& read, const std::string& what)
{
    // Must come before the loop, which indexes `read` by the length of `saved`.
    ASSERT_EQ(saved.size(), read.size());
    // The comparison is exact, with no tolerance: a value that went through text or a float and
    // came back slightly off fails. EXPECT goes on after a mismatch, so one run names every field
    // that differs.
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(read[i].second, saved[i].second) << what << ": " << saved[i].first;
}

// One row of the table: `what` labels the failure messages, and `set` writes the values into a
// fresh object and composition. Fields that it leaves alone keep their initial values and are
// compared as well.
struct Case {
    const char* what;
    std::function<void(CCompObject&, CComposition&)> set;
};

// The extremes of each control: the Levels dialog (sliders, droppers, typed boxes), the colour
// dialogs, the Composition pane, the placement tools, the 3D Anaglyph Settings pane.
const Case kCases[] = {
    {"black dropper under a white point of 0",
     [](CCompObject& o, CComposition&) { o.m_adjust.m_nInWhite[0] = 0, o.m_adjust.m_nInBlack[0] = -1; }},
    {"black above white",
     [](CCompObject& o, CComposition&) { o.m_adjust.m_nInBlack[1] = 200, o.m_adjust.m_nInWhite[1] = 100; }},
    {"black on white",
     [](CCompObject& o, CComposition&) { o.m_adjust.m_nInBlack[2] = 50, o.m_adjust.m_nInWhite[2] = 50; }},
    {"typed points at the ends of the int range",
     [](CCompObject& o, CComposition&) {
         // Both pairs are crossed as far as they can be. White minus black would be INT_MIN -
         // INT_MAX, which does not fit in an int, so code on the way that takes the difference in
         // int arithmetic would overflow.
         o.m_adjust.m_nInBlack[0] = INT_MAX, o.m_adjust.m_nInWhite[0] = INT_MIN;
         o.m_adjust.m_nOutBlack[1] = INT_MAX, o.m_adjust.m_nOutWhite[1] = INT_MIN;
     }},
    {"black dropper under a typed white point",
     [](CCompObject& o, CComposition&) { o.m_adjust.m_nInWhite[1] = -50, o.m_adjust.m_nInBlack[1] = -51; }},
    {"output points crossed",
     [](CCompObject& o, CComposition&) { o.m_adjust.m_nOutBlack[0] = 255, o.m_adjust.m_nOutWhite[0] = 0; }},
    {"gamma of the slider's ends",
     [](CCompObject& o, CComposition&) { o.m_adjust.m_dGamma[0] = 0.1, o.m_adjust.m_dGamma[1] = 10.0; }},
    {"typed gammas",
     [](CCompObject& o, CComposition&) {
         // 1e300 and 1e-300 lie outside the range of a float, which would turn them into infinity
         // and 0. The gamma of 0.0 has no finite reciprocal, so it has to be stored as it is.
         o.m_adjust.m_dGamma[0] = 1e300, o.m_adjust.m_dGamma[1] = 1e-300, o.m_adjust.m_dGamma[2] = 0.0;
     }},
    {"brightness, contrast, hue, saturation, lightness at their low ends",
     [](CCompObject& o, CComposition&) {
         o.m_adjust.m_nBrightness = -127, o.m_adjust.m_nContrast = -127, o.m_adjust.m_nHue = -180;
         o.m_adjust.m_nSaturation = -100, o.m_adjust.m_nLightness = -100;
     }},
    {"brightness, contrast, hue, saturation, lightness typed beyond the sliders",
     [](CCompObject& o, CComposition& c) {
         // -128 lies one step below the slider's -127, and 300 does not fit in a byte, which would
         // keep 44 of it.
         o.m_adjust.m_nBrightness = -128, o.m_adjust.m_nContrast = 300, o.m_adjust.m_nHue = 300;
         o.m_adjust.m_nSaturation = INT_MIN, o.m_adjust.m_nLightness = INT_MAX;
         // -181 is one step beyond the hue slider's -180. A reader that wrapped it into a full
         // turn would give 179.
         c.m_backdropAdjust.m_nHue = -181, c.m_backdropAdjust.m_nBrightness = INT_MAX;
     }},
    {"brightness, contrast, hue, saturation, lightness at their high ends, colorized",
     [](CCompObject& o, CComposition&) {
         o.m_adjust.m_nBrightness = 127, o.m_adjust.m_nContrast = 127, o.m_adjust.m_nHue = 180;
         o.m_adjust.m_nSaturation = 100, o.m_adjust.m_nLightness = 100, o.m_adjust.m_bColorize = 1;
     }},
    {"Composition pane at its high ends",
     [](CCompObject& o, CComposition&) {
         // Lock is 2 and blur mode 4 here, so a record that kept them as plain on/off flags would
         // be caught.
         o.m_nBlendDepth = 10, o.m_nOpacity = 100, o.m_nAmbient = 100, o.m_nFocus = 100, o.m_nShadow = 100;
         o.m_nShadowOffset = 100, o.m_nBlurMode = 4, o.m_nSmudgeFix = 5, o.m_bFeatherFix = 1, o.m_nLock = 2;
     }},
    {"Composition pane at its low ends",
     [](CCompObject& o, CComposition&) {
         // Of the values set in this case, focus is the one that goes below zero, and blend depth
         // the one that starts at 1.
         o.m_nBlendDepth = 1, o.m_nOpacity = 0, o.m_nAmbient = 0, o.m_nFocus = -100, o.m_nShadow = 0;
         o.m_nShadowOffset = 0, o.m_nBlurMode = 0, o.m_nSmudgeFix = 0, o.m_bHide = 1;
     }},
    {"turns added up by the rotate tools",
     [](CCompObject& o, CComposition&) {
         // The angles must come back unreduced: 3 * 360 + 12.5 is 1092.5 and not 12.5, -725 is not
         // -5, and 400 is not 40.
         o.m_dAngle = 3 * 360 + 12.5, o.m_dRot3DX = -725.0, o.m_dRot3DY = 400.0, o.m_dRot3DZ = 1e6;
     }},
    {"placement dragged far off and flipped",
     [](CCompObject& o, CComposition&) {
         o.m_dOffsetX = -250.5, o.m_dOffsetY = 999.0, o.m_dSizeX = 0.003, o.m_dSizeY = 10000.0;
         // The test's picture has 9 rows, and 9 x the height factor of 10000 gives the 90000.
         o.m_bFlipH = 1, o.m_bFlipV = 1, o.m_bHide = 1; // hidden: no render of 90000 rows
     }},
    {"perspective corners dragged far out",
     [](CCompObject& o, CComposition&) { o.m_corners[0] = {-400.25, 3.5}, o.m_corners[3] = {999.0, -999.0}; }},
    {"object depth and tilts, doubled for small images",
     [](CCompObject& o, CComposition&) { o.m_nStereoDepth = -60, o.m_nStereoTiltH = 200, o.m_nStereoTiltV = -200; }},
    {"object depth at its high end, doubled",
     [](CCompObject& o, CComposition&) { o.m_nStereoDepth = 40; }},
    {"backdrop stereo and relief, doubled for small images",
     [](CCompObject&, CComposition& c) {
         c.m_nStereoDepth = -60, c.m_nStereoTiltH = -200, c.m_nStereoTiltV = 200, c.m_nPseudoRelief = 200;
         c.m_nAnaglyphMode = 0;
     }},
    {"relief at its low end, doubled",
     [](CCompObject&, CComposition& c) { c.m_nPseudoRelief = -200, c.m_nAnaglyphMode = 1; }},
    {"backdrop levels from the dropper and crossed, typed gamma",
     [](CCompObject&, CComposition& c) {
         CColorAdjustment& a = c.m_backdropAdjust;
         // Entry 0 is used because CompositionFields reads the backdrop's levels from there.
         a.m_nInBlack[0] = -1, a.m_nInWhite[0] = 0, a.m_nOutBlack[0] = 240, a.m_nOutWhite[0] = 3;
         a.m_dGamma[0] = 1e-300, a.m_nBrightness = -127, a.m_nHue = 180;
     }},
};

using ProjectValuesRoundTrip = CompositionFixture;

// Runs each case through memory: set the values, note them, write the project to an archive, read
// its bytes into a new project file and compare. A failed ASSERT in this body ends the test, so
// the cases after it do not run.
TEST_F(ProjectValuesRoundTrip, EveryValueAControlWritesReadsBackUnchanged)
{
    for (const Case& c : kCases) {
        CObjectList objects;
        CComposition comp;
        // A plain pointer to a local list. The list is declared before the composition and so is
        // destroyed after it.
        comp.m_pObjects = &objects;
        // AddNewObject gives an id, not an index or a pointer, hence the lookup.
        CCompObject* object = objects.FindObjectById(objects.AddNewObject());
        testkit::MakeNoise(object->m_source, 12, 9, 5);
        c.set(*object, comp);
        // Noted before the write, so a value that Write itself altered in the object would show up
        // as a difference too.
        const Fields savedObject = ObjectFields(*object);
        const Fields savedComposition = CompositionFields(comp);

        CArchive out;
        CProjectFile::Write(out, objects, comp);
        CArchive in(out.Data());
        CProjectFile reopened;
        ASSERT_TRUE(reopened.Read(in)) << c.what;
        ASSERT_EQ(reopened.GetObjects().GetCount(), 1) << c.what;
        ExpectSame(savedObject, ObjectFields(*reopened.GetObjects().GetAt(0)), c.what);
        ExpectSame(savedComposition, CompositionFields(reopened.GetComposition()), c.what);
    }
}

// Dragged or nudged far beyond a backdrop of two pixels, an object stops where its position still
// reads back as it was saved.
TEST_F(ProjectValuesRoundTrip, PlacementFarBeyondATinyBackdropReadsBackAsPlaced)
{
    SetIndexedBackdrop(2, 2);
    CCompObject& object = AddObject(1, 1, 0.0, 0.0);
    testkit::MakeNoise(object.m_source, 3, 3, 8);
    // The moves below act on the selected object, so the selection has to come first.
    composition.SelectById(object.m_nId);
    // Offsets are fractions of the backdrop's sides, so on two pixels even a moderate distance
    // makes a huge offset. The two signs test both ends of the range.
    composition.MoveSelectedTo(30000, -30000);
    EXPECT_EQ(object.m_dOffsetX, placement::kMaxOffset);
    EXPECT_EQ(object.m_dOffsetY, -placement::kMaxOffset);
    // Steps on from the limit, and `saved` is taken afterwards, so the round trip covers what the
    // setter leaves and not just the limit itself.
    composition.SetSelectedY(composition.GetSelectedY() + 1.0);
    const Fields saved = ObjectFields(object);

    CArchive out;
    CProjectFile::Write(out, list, composition);
    CArchive in(out.Data());
    CProjectFile reopened;
    ASSERT_TRUE(reopened.Read(in));
    ExpectSame(saved, ObjectFields(*reopened.GetObjects().GetAt(0)), "far placement");
}

// A byte of the first picture's header changed: its checksum no longer holds and it does not
// decode.
void SpoilFirstPicture(std::vector<std::uint8_t>& bytes)
{
    const std::string header = "IHDR";
    // Letters and bytes compare equal as plain numbers, since the four ASCII codes are below 128
    // whether char is signed or not.
    const auto at = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    // This leaves the helper alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    ASSERT_NE(at, bytes.end());
    // In a PNG the width follows the four letters as bytes 4 to 7, high byte first. Flipping the
    // lowest bit of byte 7 makes a width of 40 read 41, and 300 read 301, while the chunk's
    // checksum stays that of the old bytes.
    at[7] ^= 0x01;
}

} // namespace

// A text object's picture that does not decode comes back blank at its stored size, though it is
// wider than the working size; saved again, the project reads back.
TEST_F(ProjectValuesRoundTrip, ALostTextPictureComesBackBlankAtItsSizeAndSavesAgain)
{
    SetIndexedBackdrop(6, 4);
    CCompObject& object = AddObject(1, 1, 0.0, 0.0);
    object.m_strText = "a line wider than the backdrop";
    testkit::MakeNoise(object.m_source, 40, 5, 3);

    CArchive out;
    CProjectFile::Write(out, list, composition);
    std::vector<std::uint8_t> bytes = out.Data();
    ASSERT_NO_FATAL_FAILURE(SpoilFirstPicture(bytes));

    CArchive in(bytes);
    CProjectFile reopened;
    // A picture that does not decode does not fail the reading; it is counted instead.
    ASSERT_TRUE(reopened.Read(in));
    EXPECT_EQ(reopened.GetLostPictureCount(), 1);
    CCompObject* lost = reopened.GetObjects().GetAt(0);
    ASSERT_TRUE(lost->m_source.IsValid());
    // The spoilt header now says 41, so a size taken from it would fail here.
    EXPECT_EQ(lost->m_source.GetWidth(), 40);
    EXPECT_EQ(lost->m_source.GetHeight(), 5);
    const std::uint8_t* p = lost->m_source.GetBits();
    // 40 x 5 pixels of four bytes are 800 zeros, alpha included, so the blank is fully
    // transparent.
    EXPECT_TRUE(std::all_of(p, p + 40 * 5 * 4, [](std::uint8_t v) { return v == 0; }));

    CArchive again;
    CProjectFile::Write(again, reopened.GetObjects(), reopened.GetComposition());
    CArchive in2(again.Data());
    CProjectFile second;
    ASSERT_TRUE(second.Read(in2));
    EXPECT_EQ(second.GetObjects().GetAt(0)->m_source.GetWidth(), 40);
    // Compared with the first object's text, so it has to survive both saves.
    EXPECT_EQ(second.GetObjects().GetAt(0)->m_strText, object.m_strText);
}

// A picture that does not decode comes back blank at its stored size; saved again, the blank is
// written at that size, width by height (a picture taller than wide, of more rows than a strip),
// so that the project reads back with nothing lost and any reader of the file sees that size.
TEST_F(ProjectValuesRoundTrip, ALostPictureIsSavedAgainAtItsSize)
{
    // The sides differ so that an exchange of them is visible, and both exceed 255, so two bytes
    // of each number in the PNG header matter.
    constexpr int kWidth = 300, kHeight = 520;
    SetIndexedBackdrop(6, 4);
    CCompObject& object = AddObject(1, 1, 0.0, 0.0);
    testkit::MakeNoise(object.m_source, kWidth, kHeight, 5);

    CArchive out;
    CProjectFile::Write(out, list, composition);
    std::vector<std::uint8_t> bytes = out.Data();
    ASSERT_NO_FATAL_FAILURE(SpoilFirstPicture(bytes));
    const std::string header = "IHDR";
    CArchive in(bytes);
    CProjectFile reopened;
    ASSERT_TRUE(reopened.Read(in));
    ASSERT_EQ(reopened.GetLostPictureCount(), 1);
    ASSERT_TRUE(reopened.GetObjects().GetAt(0)->m_source.IsBlank());

    CArchive again;
    CProjectFile::Write(again, reopened.GetObjects(), reopened.GetComposition());
    // The sizes of every PNG picture in the file, as its header gives them.
    std::vector<std::pair<int, int>> sizes;
    const std::vector<std::uint8_t>& saved = again.Data();
    // The search starts at `it`, so the step by one moves off the match just handled; without it
    // the same header would be found forever. At the end of the data the condition stops the loop
    // before that step.
    for (auto it = saved.begin(); (it = std::search(it, saved.end(), header.begin(), header.end())) != saved.end(); ++it) {
        ASSERT_LE(it + 12, saved.end());
        // Puts four bytes together, high byte first: 0, 0, 1, 44 give 256 + 44 = 300. Width starts
        // at byte 4 after the letters begin, height at byte 8.
        const auto number = [](auto p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; };
        sizes.emplace_back(number(it + 4), number(it + 8));
    }
    // Looks for the size among those found, because the file may hold further pictures, such as
    // the backdrop's.
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), std::pair{kWidth, kHeight}), sizes.end());
    EXPECT_EQ(std::find(sizes.begin(), sizes.end(), std::pair{kHeight, kWidth}), sizes.end());
    CArchive in2(saved);
    CProjectFile second;
    ASSERT_TRUE(second.Read(in2));
    // The blank was written as a picture that decodes, so it no longer counts as lost.
    EXPECT_EQ(second.GetLostPictureCount(), 0);
    const CDib32& back = second.GetObjects().GetAt(0)->m_source;
    EXPECT_EQ(back.GetWidth(), kWidth);
    EXPECT_EQ(back.GetHeight(), kHeight);
}
