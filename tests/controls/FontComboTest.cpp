/*
 * Checks the list, the selection and the item drawing of the font combo, largely against faces
 * registered for this process through fontconfig. Registration has to come before the combo is
 * created and filled, and the tests are skipped if a sample file is missing. Each list item
 * carries a pointer to its LOGFONT as item data, and the selected font is copied out to the
 * caller.
 */
#include "Recorder.h"
#include "controls/FontCombo.h"
#include "platform/qt/QtDC.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace {

// Symbol, scanned for this process, is named "symbol": a case-sensitive sort puts it after
// "Webdings", a case-blind one before (the installed faces sort the same either way).
const char* kLowerCaseName = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><match target="scan"><test name="family"><string>Symbol</string></test>
<edit name="family" mode="assign"><string>symbol</string></edit></match></fontconfig>)";

// Two TrueType faces and a bitmap face registered for this process, as the program registers its
// own.
bool RegisterSampleFaces()
{
    // The static is initialised once and later fixtures reuse the result, so the faces are not
    // added again for each test.
    static const bool ok = [] {
        const char* outline = "/usr/share/wine/fonts/webdings.ttf";
        const char* lower = "/usr/share/wine/fonts/symbol.ttf";
        const char* bitmap = "/usr/share/wine/fonts/smalle.fon";
        if (!QFile::exists(outline) || !QFile::exists(lower) || !QFile::exists(bitmap))
            return false;
        auto text = [](const char* s) { return reinterpret_cast<const FcChar8*>(s); };
        // The rename rule applies while a font file is scanned, so it must be loaded before the
        // files are added; the && chain keeps that order and stops at the first failure.
        return FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), text(kLowerCaseName), FcTrue) &&
               FcConfigAppFontAddFile(nullptr, text(outline)) == FcTrue &&
               FcConfigAppFontAddFile(nullptr, text(lower)) == FcTrue &&
               FcConfigAppFontAddFile(nullptr, text(bitmap)) == FcTrue;
    }();
    return ok;
}

struct FontFixture : ::testing::Test {
    CRecorder parent;
    CFontCombo* combo = new CFontCombo(&parent);
    void SetUp() override
    {
        // GTEST_SKIP also leaves SetUp, so the combo is not created and the test body does not
        // run.
        if (!RegisterSampleFaces())
            GTEST_SKIP() << "the free Windows faces are not installed";
        combo->Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_SORT,
                      CRect(0, 0, 200, 200), &parent, 1023);
    }
    std::vector<std::string> Items() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < combo->GetCount(); ++i)
            out.push_back(combo->GetLBText(i));
        return out;
    }
};

} // namespace

TEST_F(FontFixture, ListsOutlineFacesOnceEachSortedAndRefillsWithoutDuplicates)
{
    combo->FillFontList();
    const std::vector<std::string> first = Items();
    EXPECT_NE(std::find(first.begin(), first.end(), "Webdings"), first.end()); // registered by the program
    EXPECT_NE(std::find(first.begin(), first.end(), "symbol"), first.end());
    EXPECT_EQ(std::find(first.begin(), first.end(), "Small Fonts"), first.end()); // a bitmap face
    // Names that differ only in case may stand in either order, yet "symbol" has to come before
    // "Webdings".
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    }));
    combo->FillFontList();
    EXPECT_EQ(Items(), first);
    // Each item's data is the font of its own face.
    for (int i = 0; i < combo->GetCount(); ++i)
        EXPECT_EQ(reinterpret_cast<const LOGFONT*>(combo->GetItemData(i))->lfFaceName, first[i]);
}

TEST_F(FontFixture, SelectedFontIsCopiedOutOnlyWhenThereIsASelection)
{
    combo->FillFontList();
    LOGFONT font;
    font.lfFaceName = "untouched";
    EXPECT_EQ(combo->GetSelectedLogFont(&font), -1);
    EXPECT_EQ(font.lfFaceName, "untouched");
    // Starting at -1 searches from the first item, and the match is a case-blind prefix, so "webd"
    // finds "Webdings".
    const int index = static_cast<int>(combo->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                                           reinterpret_cast<LPARAM>("webd")));
    ASSERT_GE(index, 0);
    EXPECT_EQ(combo->GetSelectedLogFont(&font), index);
    EXPECT_EQ(font.lfFaceName, "Webdings");
}

TEST_F(FontFixture, ItemsShowTheNameInBlueAndASampleInTheSelectionColours)
{
    combo->FillFontList();
    // This face is not among the registered samples; it has to be installed on the system.
    const int index = combo->SelectString(-1, "DejaVu Sans");
    ASSERT_GE(index, 0);
    auto draw = [&](int item, bool selected) {
        QImage img(200, CFontCombo::kItemHeight, QImage::Format_RGB32);
        // Grey first, so an area the item fails to fill shows up as neither background nor text
        // colour.
        img.fill(Qt::gray);
        QPainter painter(&img);
        CQtDC dc(painter);
        combo->DrawItem(dc, item, CRect(0, 0, 200, CFontCombo::kItemHeight), selected);
        painter.end();
        return img;
    };
    auto count = [](const QImage& img, QRgb c, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == c;
        return n;
    };
    const QImage plain = draw(index, false);
    EXPECT_EQ(plain.pixel(199, 39), Rgb(0xFFFFFF));
    // The name is looked for in rows 0 to 11 and the sample in rows 14 to 39, so one is not
    // counted for the other.
    EXPECT_GT(count(plain, Rgb(CFontCombo::kFaceName), 0, 12), 0);
    EXPECT_GT(count(plain, Rgb(0x000000), 14, 40), 20);
    const QImage selected = draw(index, true);
    EXPECT_EQ(selected.pixel(199, 39), Rgb(CFontCombo::kSelected));
    EXPECT_GT(count(selected, Rgb(0xFFFFFF), 14, 40), 20);
    // The empty selection field is only the background.
    const QImage empty = draw(-1, false);
    // Item -1 must fill all 8000 pixels with white, leaving no grey and no text.
    EXPECT_EQ(count(empty, Rgb(0xFFFFFF), 0, 40), 200 * 40);
}
