/*
 * Tests the object info dialog in two ways: as plain text from the static BuildListing, which
 * needs no window, and as a live dialog whose preview is clicked and then read back pixel by
 * pixel. The listing tests set fields of an object, split the text into lines and compare lines by
 * index or by label. The preview tests fill the object's two pictures with known colours, so that
 * the sampled pixel tells which of the four views is shown. The object is assigned before Create,
 * and queued events are processed before a click's effect is checked.
 */
#include "composition/CompObject.h"
#include "dialogs/ObjectInfoDlg.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Splits at each CR LF and keeps empty lines: "A\r\n\r\n" gives "A" and "", with start ending at
// 5, the size of the text. Empty text gives no lines and passes the check.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Text after the last CR LF is not returned as a line, so this check is what reports it. It is
    // not fatal, and the complete lines are still returned.
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// Returns the first line that begins with the label and a colon, so "Offset" cannot match a longer
// label that starts alike. For a missing label it returns a readable text, which then shows up in
// the failed comparison.
std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& label)
{
    for (const std::string& l : lines)
        if (l.rfind(label + ":", 0) == 0)
            return l;
    return "(no " + label + " line)";
}

// Every pixel of the picture set to one colour and alpha; the left half gets leftAlpha.
void Fill(CDib32& dib, int width, int height, int r, int g, int b, int alpha, int leftAlpha)
{
    // The bitmap needs its size before GetBits is used for writing.
    dib.Create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four bytes a pixel, with rows packed without padding: in a picture 80 wide, x 20 and
            // y 20 start at byte (20 * 80 + 20) * 4 = 6480.
            std::uint8_t* p = dib.GetBits() + (std::size_t(y) * width + x) * 4;
            p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(r);
            p[3] = std::uint8_t(x < width / 2 ? leftAlpha : alpha);
        }
}

// Blue, green, red, alpha of the preview's copy, a quarter in from the left, half way down.
std::vector<int> PreviewPixel(CObjectInfoDlg& dialog)
{
    // The sample lies in the left half on purpose, where Fill puts leftAlpha. Without a valid copy
    // the result is empty, which Near reports as different from a four-channel colour.
    const CDib32& copy = dialog.Preview().GetScaledCopy();
    if (!copy.IsValid())
        return {};
    const std::uint8_t* p = copy.GetBits() + (std::size_t(copy.GetHeight() / 2) * copy.GetWidth() + copy.GetWidth() / 4) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Equal within one level per channel (the checkerboard composite rounds).
bool Near(const std::vector<int>& a, const std::vector<int>& b)
{
    // Sizes are compared first, so the loop cannot index past the shorter vector.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1)
            return false;
    return true;
}

} // namespace

TEST(ObjectInfoDlgTest, ListingNamesEveryPropertyOneALine)
{
    CCompObject o;
    o.m_nId = 7;
    o.m_strName = "A";
    o.m_strFile = "/photos/a.jpg";
    o.m_nBlendDepth = 7;
    o.m_nCloneOf = 3; // a clone has a mask whether or not its own source has one
    o.m_nLock = 2;
    o.m_bFlipH = 1;
    // Index 2 is the blue channel, checked below through the "Max B out" line.
    o.m_adjust.m_nOutWhite[2] = 240;
    const std::vector<std::string> lines = Lines(CObjectInfoDlg::BuildListing(o, 1.0));
    // Fatal on a wrong count, because the checks below use fixed indexes. A property added to or
    // removed from the listing changes this number: 48 + 7 = 55.
    ASSERT_EQ(lines.size(), 55u); // 48 properties, 7 separators
    EXPECT_EQ(lines[0], "Name: 'A'   Object ID: 7");
    EXPECT_EQ(lines[1], "Linked to: /photos/a.jpg");
    EXPECT_EQ(lines[2], "Mask: YES");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Clone from: 3");
    const std::pair<const char*, const char*> expected[] = {
        {"Blend", "Blend: 70"},        {"Lock", "Lock: 2"},
        {"Flip Horizontal", "Flip Horizontal: YES"}, {"Flip Vertical", "Flip Vertical: NO"},
        {"Liqufy", "Liqufy: NO"},      {"Max B out", "Max B out: 240"},
        {"Gamma G", "Gamma G: 1.000"}, {"Colorize", "Colorize: 0"},
        {"LightSmudge Blur", "LightSmudge Blur: 1"}, {"Offset", "Offset: 0.300, 0.300"},
    };
    // Looked up by label, so these properties may move within the listing without failing the
    // test.
    for (const auto& [label, line] : expected)
        EXPECT_EQ(LineStartingWith(lines, label), line);
    EXPECT_EQ(lines.back(), "Colorize: 0");
}

TEST(ObjectInfoDlgTest, ExportSizesFollowTheDraftCoefficientAndThe3DTransformation)
{
    struct Case {
        double size, coef;
        bool turned3D;
        const char *full, *enlargement, *final;
    };
    // In each row the final size is the full size times the enlargement. The second row has 0.25 *
    // 2.0 = 0.500 as full size, and 0.500 * 2.000 = 1.000 as final size.
    const Case cases[] = {
        {0.5, 2.0, false, "1.000, 1.000", "1.000, 1.000", "1.000, 1.000"},
        {0.25, 2.0, true, "0.500, 0.500", "2.000, 2.000", "1.000, 1.000"},
        {0.5, 2.0, true, "1.000, 1.000", "1.000, 1.000", "1.000, 1.000"},
        // No draft coefficient: sizes of 0, never infinity.
        {0.5, 0.0, true, "0.000, 0.000", "1.000, 1.000", "0.000, 0.000"},
    };
    for (const Case& c : cases) {
        CCompObject o;
        o.m_dSizeX = o.m_dSizeY = c.size;
        o.m_dDraftCoef = c.coef;
        // Moving a single corner is enough to make the object count as transformed in 3D.
        if (c.turned3D)
            o.m_corners[1].x = 0.9;
        const std::vector<std::string> lines = Lines(CObjectInfoDlg::BuildListing(o, 4.0));
        EXPECT_EQ(LineStartingWith(lines, "Full Export Size"), std::string("Full Export Size: ") + c.full);
        EXPECT_EQ(LineStartingWith(lines, "Perspective Enlargement"), std::string("Perspective Enlargement: ") + c.enlargement);
        EXPECT_EQ(LineStartingWith(lines, "Final Export Size"), std::string("Final Export Size: ") + c.final);
    }
}

TEST(ObjectInfoDlgTest, ClicksOnThePreviewCycleThroughTheFourPictures)
{
    CCompObject o;
    o.m_strName = "B";
    // The alpha is 0 on the right and 255 on the left, where the preview is sampled, so the
    // checkerboard does not tint the expected colour.
    Fill(o.m_rendered, 80, 40, 10, 200, 30, 0, 255);  // opaque left half
    Fill(o.m_source, 60, 60, 50, 60, 70, 128, 128);
    CObjectInfoDlg dialog;
    // The dialog keeps a pointer to the object. Being declared first, the object outlives the
    // dialog.
    dialog.m_pObject = &o;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetDlgItem(CObjectInfoDlg::kListing)->GetWindowText().substr(0, 14), "Name: 'B'   Ob");
    EXPECT_EQ(dialog.PictureMode(), 0);

    // Indexed by PictureMode, in blue, green, red, alpha order. In both mask pictures the expected
    // red equals the alpha, 255 and 128, while blue and green keep the picture's values.
    const std::vector<std::vector<int>> pictures = {
        {30, 200, 10, 255},  // rendered, composited over the checkerboard
        {30, 200, 255, 255}, // rendered, its mask in red
        {70, 60, 50, 128},   // source
        {70, 60, 128, 128},  // source, its mask in red
    };
    // Passing over the preview is no click.
    QTest::mouseMove(&dialog.Preview(), QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(dialog.PictureMode(), 0);
    // Each round checks the picture of the current mode before clicking on to the next. The fourth
    // click gives 4 % 4 = 0, back to the first picture.
    for (int click = 1; click <= 4; ++click) {
        EXPECT_TRUE(Near(PreviewPixel(dialog), pictures[std::size_t(dialog.PictureMode())])) << "mode " << dialog.PictureMode();
        QTest::mouseClick(&dialog.Preview(), Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        EXPECT_EQ(dialog.PictureMode(), click % 4);
    }
    EXPECT_TRUE(Near(PreviewPixel(dialog), pictures[0]));
    dialog.DestroyWindow();
}

TEST(ObjectInfoDlgTest, WithoutAnObjectTheListingAndPreviewStayEmpty)
{
    CObjectInfoDlg dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.Listing(), "");
    EXPECT_FALSE(dialog.Preview().GetScaledCopy().IsValid());
    // With no object there is nothing to cycle through, so the click must leave the mode at 0.
    QTest::mouseClick(&dialog.Preview(), Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(dialog.PictureMode(), 0);
    dialog.DestroyWindow();
}
