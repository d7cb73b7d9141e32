#include "panes/LightsBarDlg.h"

#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "controls/ColorSelect.h"
#include "controls/ImageWellWnd.h"
#include "controls/SkinSlider.h"
#include "controls/ThumbStrip.h"
#include "dialogs/TextInputDlg.h"
#include "imaging/ImageFile.h"
#include "panes/ILightsDocument.h"
#include "platform/qt/MessageBox.h"
#include "tests/frame/FrameFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A document with a grey 80 x 60 backdrop and stage lights (light 0 on), recording requests.
class CFakeLightsDocument : public IPaneDocument, public ILightsDocument {
public:
    CFakeLightsDocument()
    {
        std::vector<std::uint8_t> rgb(80 * 60 * 3, 128);
        composition.SetBackdrop(rgb.data(), 80, 60);
        composition.CreateStageLights();
    }
    CDocumentNotifier& Changes() override { return changes; }
    CComposition* GetComposition() override { return &composition; }
    void Reblend(const std::string& caption) override { reblends.push_back(caption); }
    void UpdateAllViews() override {}
    void RemoveAllLights() override { ++removeAll; }
    void ShowPointerArrow(int, int y) override { arrows.push_back(y); }

    CDocumentPublisher changes;
    CComposition composition;
    std::vector<std::string> reblends;
    std::vector<int> arrows;
    int removeAll = 0;
};

class CTestLightsBar : public CLightsBarDlg {
public:
    using CLightsBarDlg::CLightsBarDlg;
    std::vector<std::string> asked;
    std::string answer;
    bool confirm = true;
    bool realPrompt = false; // the pane's own name dialog asks

protected:
    bool AskPresetName(std::string& name) override
    {
        asked.push_back(name);
        if (realPrompt)
            return CLightsBarDlg::AskPresetName(name);
        name = answer;
        return confirm;
    }
};

void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct LightsBarTest : FrameFixture {
    QTemporaryDir dir;
    fs::path installed = fs::path(dir.path().toStdString()) / "lights";
    fs::path user = fs::path(dir.path().toStdString()) / "user" / "lights";
    CFakeLightsDocument doc;
    QWidget parent;
    std::unique_ptr<CTestLightsBar> pane;
    std::vector<std::string> messages;
    int answer = IDYES;

    void SetUp() override
    {
        FrameFixture::SetUp();
        fs::create_directories(installed);
        SetMessageBoxHandler([this](const std::string& text, UINT) {
            messages.push_back(text);
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler({});
        FrameFixture::TearDown();
    }
    void Open()
    {
        pane = std::make_unique<CTestLightsBar>(installed, user);
        pane->SetDocument(&doc);
        ASSERT_TRUE(pane->Create(&parent));
    }
    CStageLights& Lights() { return *doc.composition.m_pStageLights; }
    void Release(int id, int pos)
    {
        pane->SetSliderPos(id, pos);
        pane->OnHScroll(8, pos, pane->GetControl(id));
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < pane->PresetList()->GetItemCount(); ++i)
            names.push_back(pane->PresetList()->GetItemName(i));
        return names;
    }
};

} // namespace

// "-" is always offered; it asks before deleting, and an installed preset, in a folder the user
// cannot write to, stays.
TEST_F(LightsBarTest, ListsPresetsWithCapitalisedNamesAndOnlyTheUsersCanBeDeleted)
{
    const auto bytes = CLightPresets::PresetBytes(Lights());
    for (const char* name : {"_default_.prs", "sunset.prs", "Blue.PRS", "notes.txt"})
        WriteFile(installed / name, bytes);
    fs::create_directories(installed / "x.prs");
    fs::create_directories(user);
    WriteFile(user / "mine.prs", bytes);
    Open();
    EXPECT_EQ(Names(), (std::vector<std::string>{"_default_", "Blue", "Mine", "Sunset"}));
    EXPECT_EQ(pane->PresetList()->GetSelection(), 0);
    // The cells keep the strip's height ratio: three quarters of their width.
    EXPECT_EQ(pane->PresetList()->CellHeight(), pane->PresetList()->CellWidth() * 3 / 4);
    EXPECT_TRUE(pane->GetControl(CLightsBarDlg::kDeletePreset)->isEnabled());
    pane->PresetList()->SetSelection(2); // a click selects, then notifies
    pane->OnHScroll(8, 2, pane->PresetList());
    EXPECT_TRUE(pane->GetControl(CLightsBarDlg::kDeletePreset)->isEnabled());

    // Deleting asks word for word; No keeps the files, Yes removes data and preview.
    WriteFile(user / "mine.qlx", {1});
    answer = IDNO;
    pane->OnCommand(CLightsBarDlg::kDeletePreset, BN_CLICKED, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Delete Style\nDo you want to delete the  style: 'Mine' ?");
    EXPECT_TRUE(fs::exists(user / "mine.prs"));
    answer = IDYES;
    pane->OnCommand(CLightsBarDlg::kDeletePreset, BN_CLICKED, nullptr);
    EXPECT_FALSE(fs::exists(user / "mine.prs"));
    EXPECT_FALSE(fs::exists(user / "mine.qlx"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"_default_", "Blue", "Sunset"}));

    // An installed preset is never deleted: asked, the answer Yes leaves it.
    pane->PresetList()->SetSelection(1);
    pane->OnCommand(CLightsBarDlg::kDeletePreset, BN_CLICKED, nullptr);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "Delete Style\nDo you want to delete the  style: 'Blue' ?");
    EXPECT_TRUE(fs::exists(installed / "Blue.PRS"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"_default_", "Blue", "Sunset"}));
}

TEST_F(LightsBarTest, AddDelAndSlidersEditTheLightsAndApplyThemOnRelease)
{
    Open();
    ASSERT_EQ(pane->LightList()->GetItemCount(), 1);
    EXPECT_EQ(pane->GetSliderPos(CLightsBarDlg::kAmbient), 20);

    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    EXPECT_EQ(pane->LightList()->GetItemCount(), 2);
    EXPECT_EQ(pane->LightList()->GetSelection(), 1); // the last light
    EXPECT_EQ(Lights().GetSelectedLight(), 1);
    EXPECT_EQ(doc.reblends, (std::vector<std::string>{"Stage Lights"}));
    EXPECT_TRUE(pane->Preview()->GetImage().GetBits() != nullptr);

    // Moving a slider changes the light at once; the backdrop is lit again only at release.
    pane->SetSliderPos(CLightsBarDlg::kIntensity, 55);
    pane->OnHScroll(5, 55, pane->GetControl(CLightsBarDlg::kIntensity));
    EXPECT_DOUBLE_EQ(Lights().GetLight(1)->intensity, 0.55);
    EXPECT_EQ(doc.reblends.size(), 1u);
    EXPECT_EQ(doc.arrows, (std::vector<int>{0}));
    Release(CLightsBarDlg::kAmbient, 35);
    EXPECT_DOUBLE_EQ(Lights().GetAmbient(), 0.35);
    EXPECT_EQ(doc.reblends.size(), 2u);

    // The colour control: the selected light's colour in 1/255 steps.
    pane->ColorControl()->SetColor(RGB(255, 102, 51));
    pane->OnHScroll(8, 0, pane->ColorControl());
    EXPECT_DOUBLE_EQ(Lights().GetLight(1)->colour[0], 1.0);
    EXPECT_DOUBLE_EQ(Lights().GetLight(1)->colour[1], 0.4);
    EXPECT_DOUBLE_EQ(Lights().GetLight(1)->colour[2], 0.2);

    // Selecting a light in the list loads its properties and re-blends nothing.
    pane->LightList()->SetSelection(0);
    pane->OnHScroll(8, 0, pane->LightList());
    EXPECT_EQ(pane->GetSliderPos(CLightsBarDlg::kIntensity), static_cast<int>(Lights().GetLight(0)->intensity * 100));
    EXPECT_EQ(doc.reblends.size(), 3u);

    pane->OnCommand(CLightsBarDlg::kDelete, BN_CLICKED, nullptr);
    EXPECT_FALSE(Lights().GetLight(0)->on);
    EXPECT_EQ(pane->LightList()->GetItemCount(), 1);
    EXPECT_EQ(doc.reblends.size(), 4u);

    pane->OnCommand(CLightsBarDlg::kRemoveAll, BN_CLICKED, nullptr);
    EXPECT_EQ(doc.removeAll, 1);
}

// The light sliders' ranges: levels 0..100, the angular falloff 0..150 degrees, the type a
// stepper over its five labels.
TEST_F(LightsBarTest, SlidersSpanTheirLevelsAndTheFalloffItsDegrees)
{
    Open();
    const struct {
        int id, max, mode;
    } sliders[] = {
        {CLightsBarDlg::kAmbient, 100, 0},   {CLightsBarDlg::kIntensity, 100, 0}, {CLightsBarDlg::kDiffuse, 100, 0},
        {CLightsBarDlg::kHighlight, 100, 0}, {CLightsBarDlg::kFalloff, 150, 0},   {CLightsBarDlg::kType, 4, 3},
    };
    for (const auto& c : sliders) {
        auto* slider = qobject_cast<CSkinSlider*>(pane->GetControl(c.id));
        ASSERT_NE(slider, nullptr) << c.id;
        EXPECT_EQ(slider->GetRangeMin(), 0) << c.id;
        EXPECT_EQ(slider->GetRangeMax(), c.max) << c.id;
        EXPECT_EQ(slider->GetDisplayMode(), c.mode) << c.id;
    }
    // A falloff at the top of its range reaches the light; beyond it is held there.
    Release(CLightsBarDlg::kFalloff, 150);
    EXPECT_EQ(Lights().GetLight(0)->falloff, 150.0);
    Release(CLightsBarDlg::kFalloff, 200);
    EXPECT_EQ(Lights().GetLight(0)->falloff, 150.0);
    Release(CLightsBarDlg::kType, StageLight::blackHole);
    EXPECT_EQ(Lights().GetLight(0)->type, StageLight::blackHole);
}

// Selecting a light in the list loads every property control from that light: levels × 100 and
// the falloff truncated, the type, the colour's bytes as trunc(component × 255).
TEST_F(LightsBarTest, SelectingALightLoadsEveryControlFromIt)
{
    Open();
    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    ASSERT_EQ(pane->LightList()->GetItemCount(), 2);
    const struct {
        double intensity, diffuse, highlight, falloff;
        int type;
        double colour[3];
        int sliders[5];
        COLORREF shown;
    } lights[] = {
        {0.375, 0.625, 0.875, 117.75, StageLight::blackHole, {0.25, 0.5, 0.75}, {37, 62, 87, 117, 4}, RGB(63, 127, 191)},
        {0.125, 0.0625, 0.5, 12.5, StageLight::nearLight, {1.0, 0.0, 0.125}, {12, 6, 50, 12, 2}, RGB(255, 0, 31)},
    };
    for (int i = 0; i < 2; ++i) {
        StageLight& l = *Lights().GetLight(i);
        l.intensity = lights[i].intensity;
        l.diffuse = lights[i].diffuse;
        l.highlight = lights[i].highlight;
        l.falloff = lights[i].falloff;
        l.type = lights[i].type;
        std::copy(lights[i].colour, lights[i].colour + 3, l.colour);
    }
    const int ids[5] = {CLightsBarDlg::kIntensity, CLightsBarDlg::kDiffuse, CLightsBarDlg::kHighlight,
                        CLightsBarDlg::kFalloff, CLightsBarDlg::kType};
    for (int i : {0, 1, 0}) {
        SCOPED_TRACE(i);
        pane->LightList()->SetSelection(i);
        pane->OnHScroll(8, i, pane->LightList());
        EXPECT_EQ(Lights().GetSelectedLight(), i);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(pane->GetSliderPos(ids[k]), lights[i].sliders[k]) << ids[k];
        EXPECT_EQ(pane->ColorControl()->m_color, lights[i].shown);
    }
}

// Add, Del, "+" and "-" are always offered: Add with all ten lights on does nothing, Del removes
// the selected light. Lights that are gone leave the list and the preview empty, and Add and Del
// do nothing then.
TEST_F(LightsBarTest, TheButtonsAreAlwaysEnabledAndAddWithTenLightsDoesNothing)
{
    Open();
    const int buttons[] = {CLightsBarDlg::kAdd, CLightsBarDlg::kDelete, CLightsBarDlg::kSavePreset,
                           CLightsBarDlg::kDeletePreset};
    auto allEnabled = [&] {
        for (int id : buttons)
            if (!pane->GetControl(id)->isEnabled())
                return false;
        return true;
    };
    for (int on = 1; on < CStageLights::kLightCount; ++on) {
        EXPECT_TRUE(allEnabled()) << on;
        pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    }
    ASSERT_EQ(pane->LightList()->GetItemCount(), CStageLights::kLightCount);
    EXPECT_TRUE(allEnabled());
    const std::size_t reblends = doc.reblends.size();
    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    EXPECT_EQ(pane->LightList()->GetItemCount(), CStageLights::kLightCount);
    EXPECT_EQ(doc.reblends.size(), reblends);
    pane->OnCommand(CLightsBarDlg::kDelete, BN_CLICKED, nullptr);
    EXPECT_EQ(pane->LightList()->GetItemCount(), CStageLights::kLightCount - 1);
    EXPECT_TRUE(allEnabled());

    doc.composition.DeleteStageLights();
    ASSERT_FALSE(doc.composition.HasStageLights());
    ASSERT_TRUE(pane->Preview()->GetImage().GetBits());
    doc.changes.Publish(CDocumentChange::Lights{});
    EXPECT_EQ(pane->LightList()->GetItemCount(), 0);
    EXPECT_FALSE(pane->Preview()->GetImage().GetBits());
    EXPECT_TRUE(allEnabled());
    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    pane->OnCommand(CLightsBarDlg::kDelete, BN_CLICKED, nullptr);
    EXPECT_EQ(pane->LightList()->GetItemCount(), 0);
    EXPECT_EQ(doc.reblends.size(), reblends + 1);
}

TEST_F(LightsBarTest, AFarLightIsLoweredAndKeepsItsHandleOnTheImage)
{
    Open();
    StageLight& light = *Lights().GetLight(0);
    ASSERT_EQ(light.type, StageLight::studio);
    CPoint before, target;
    ASSERT_TRUE(Lights().GetLightHandlePositions(0, before, target));
    Release(CLightsBarDlg::kType, StageLight::farLight);
    EXPECT_EQ(light.type, StageLight::farLight);
    EXPECT_DOUBLE_EQ(light.target[2], 0.05);
    CPoint after;
    ASSERT_TRUE(Lights().GetLightHandlePositions(0, after, target));
    EXPECT_LE(std::abs(after.x - before.x), 1);
    EXPECT_LE(std::abs(after.y - before.y), 1);
}

TEST_F(LightsBarTest, SavingAsksTheNameAndBeforeOverwritingAndLoadingAppliesOnlyAValidPreset)
{
    Open();
    pane->answer = "Evening";
    pane->OnCommand(CLightsBarDlg::kSavePreset, BN_CLICKED, nullptr);
    EXPECT_EQ(pane->asked, (std::vector<std::string>{"new preset"}));
    ASSERT_EQ(fs::file_size(user / "Evening.prs"), 1456u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Evening"}));

    // Saving again under that name asks; No keeps the old file.
    const auto saved = CLightPresets::PresetBytes(Lights());
    Lights().SetAmbient(0.9);
    answer = IDNO;
    pane->OnCommand(CLightsBarDlg::kSavePreset, BN_CLICKED, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Style already Exist\nDo you want to overwrite the existing style: 'Evening' ?");

    // Loading it brings the saved ambient back, names the current preset and applies it.
    pane->OnHScroll(8, 0, pane->PresetList());
    EXPECT_DOUBLE_EQ(Lights().GetAmbient(), 0.2);
    EXPECT_EQ(pane->CurrentPresetName(), "Evening");
    EXPECT_EQ(doc.reblends.back(), "Stage Lights");
    EXPECT_EQ(CLightPresets::PresetBytes(Lights()), saved);

    // A name that would leave the folder cannot be written there; a damaged preset changes
    // nothing, silently.
    pane->answer = "../x";
    pane->OnCommand(CLightsBarDlg::kSavePreset, BN_CLICKED, nullptr);
    EXPECT_EQ(messages.back(), CLightsBarDlg::kCannotWrite);
    EXPECT_FALSE(fs::exists(user.parent_path() / "x.prs"));
    EXPECT_EQ(pane->asked.back(), "Evening");
    WriteFile(user / "Evening.prs", std::vector<std::uint8_t>(100, 0));
    Lights().SetAmbient(0.6);
    const std::size_t reblends = doc.reblends.size(), shown = messages.size();
    pane->LoadPreset(0);
    EXPECT_DOUBLE_EQ(Lights().GetAmbient(), 0.6);
    EXPECT_EQ(doc.reblends.size(), reblends);
    EXPECT_EQ(messages.size(), shown);
}

// A name is the same preset in any case, in either folder: the save asks, replaces that preset
// (the user's file, or a user's file in the installed one's spelling) and the list shows it once.
TEST_F(LightsBarTest, SavingUnderANameThatDiffersOnlyInCaseAsksAndReplacesThatPreset)
{
    fs::create_directories(user);
    WriteFile(installed / "Sunset.prs", CLightPresets::PresetBytes(Lights()));
    WriteFile(user / "evening.prs", CLightPresets::PresetBytes(Lights()));
    Open();
    const struct {
        const char* typed;
        fs::path written;
    } cases[] = {
        {"sunset", user / "Sunset.prs"},  // over an installed preset
        {"EVENING", user / "evening.prs"}, // over the user's own
        {"SUNSET", user / "Sunset.prs"},  // over the user's copy of the installed one
    };
    double ambient = 0.3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        ambient += 0.1;
        Lights().SetAmbient(ambient);
        pane->answer = c.typed;
        pane->OnCommand(CLightsBarDlg::kSavePreset, BN_CLICKED, nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], std::string("Style already Exist\nDo you want to overwrite the existing style: '") +
                                   c.typed + "' ?");
        EXPECT_EQ(Names(), (std::vector<std::string>{"Evening", "Sunset"}));
        CStageLights read;
        ASSERT_TRUE(CLightPresets::Load(c.written, read));
        EXPECT_DOUBLE_EQ(read.GetAmbient(), ambient);
    }
    std::vector<std::string> dataFiles;
    for (const auto& f : fs::directory_iterator(user))
        if (f.path().extension() == ".prs")
            dataFiles.push_back(f.path().filename().string());
    std::sort(dataFiles.begin(), dataFiles.end());
    EXPECT_EQ(dataFiles, (std::vector<std::string>{"Sunset.prs", "evening.prs"}));
}

// The name is asked with the program's text input dialog, started from the current name.
TEST_F(LightsBarTest, ThePresetNameIsAskedWithTheTextInputDialog)
{
    Open();
    pane->realPrompt = true;
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        std::string caption, start;
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<CTextInputDlg*>(top); dialog && dialog->isVisible()) {
                    caption = dialog->GetWindowText();
                    start = dialog->GetControl(CTextInputDlg::kEdit)->GetWindowText();
                    dialog->GetControl(CTextInputDlg::kEdit)->SetWindowText("Warm evening");
                    if (ok)
                        dialog->OnOK();
                    else
                        dialog->EndDialog(IDCANCEL);
                }
        });
        pane->OnCommand(CLightsBarDlg::kSavePreset, BN_CLICKED, nullptr);
        EXPECT_EQ(caption, "Save Preset");
        EXPECT_EQ(start, "new preset");
        EXPECT_EQ(Names(), ok ? std::vector<std::string>{"Warm evening"} : std::vector<std::string>{});
    }
    EXPECT_TRUE(messages.empty());
}

// A folder of many presets costs only the previews shown: each is decoded when its item is first
// drawn, and the shared default preview once.
TEST_F(LightsBarTest, PresetPreviewsAreDecodedOnlyWhenShownAndTheDefaultOnce)
{
    const auto bytes = CLightPresets::PresetBytes(Lights());
    QImage fallback(30, 20, QImage::Format_RGB32);
    fallback.fill(qRgb(20, 200, 40));
    ASSERT_TRUE(fallback.save(QString::fromStdString((installed / "_default_.qlx").string()), "JPG"));
    constexpr int kPresets = 400;
    for (int i = 0; i < kPresets; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d", i);
        WriteFile(installed / (std::string(name) + ".prs"), bytes);
    }
    // The first preset has a preview of its own, red, not square.
    QImage own(40, 24, QImage::Format_RGB32);
    own.fill(qRgb(220, 30, 30));
    ASSERT_TRUE(own.save(QString::fromStdString((installed / "p000.qlx").string()), "JPG"));
    Open();
    CThumbStrip& list = *pane->PresetList();
    ASSERT_EQ(list.GetItemCount(), kPresets);
    list.grab(); // paints the rows in view
    const int columns = list.m_columns;
    const int shownRows = list.InnerRect().Height() / std::max(1, list.CellHeight()) + 2;
    EXPECT_LE(pane->PreviewDecodes(), 2); // p000's own and the default, once
    EXPECT_TRUE(list.HasItemImage(0));
    EXPECT_TRUE(list.HasItemImage(1));
    EXPECT_FALSE(list.HasItemImage(kPresets - 1));
    int withImages = 0;
    for (int i = 0; i < kPresets; ++i)
        withImages += list.HasItemImage(i) ? 1 : 0;
    EXPECT_LE(withImages, shownRows * columns);
    // Each item shows its own preview or the default.
    auto centre = [&](int i) {
        const CImageFile& image = list.GetItemImage(i);
        const std::uint8_t* p = image.GetBits() + (image.GetHeight() / 2) * image.GetRowBytes() + (image.GetWidth() / 2) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_GT(centre(0)[0], 150);
    EXPECT_LT(centre(0)[1], 100);
    EXPECT_LT(centre(1)[0], 100);
    EXPECT_GT(centre(1)[1], 150);

    // Scrolled to the end, the last rows are decoded; the default is not decoded again.
    list.SetScrollOffset(list.MinScrollOffset());
    list.grab();
    EXPECT_TRUE(list.HasItemImage(kPresets - 1));
    EXPECT_LE(pane->PreviewDecodes(), 2);
}

// Each released slider writes its own property of the selected light, and only of that light.
TEST_F(LightsBarTest, EachSliderWritesItsOwnPropertyOfTheSelectedLightOnly)
{
    Open();
    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    ASSERT_EQ(pane->LightList()->GetSelection(), 1);
    const StageLight first = *Lights().GetLight(0);
    const struct {
        int id, pos;
    } releases[] = {{CLightsBarDlg::kIntensity, 11}, {CLightsBarDlg::kDiffuse, 22}, {CLightsBarDlg::kHighlight, 33},
                    {CLightsBarDlg::kFalloff, 44}};
    for (const auto& r : releases)
        Release(r.id, r.pos);
    const StageLight& light = *Lights().GetLight(1);
    EXPECT_DOUBLE_EQ(light.intensity, 0.11);
    EXPECT_DOUBLE_EQ(light.diffuse, 0.22);
    EXPECT_DOUBLE_EQ(light.highlight, 0.33);
    EXPECT_DOUBLE_EQ(light.falloff, 44.0);
    const StageLight& other = *Lights().GetLight(0);
    EXPECT_EQ(other.intensity, first.intensity);
    EXPECT_EQ(other.diffuse, first.diffuse);
    EXPECT_EQ(other.highlight, first.highlight);
    EXPECT_EQ(other.falloff, first.falloff);
}

// Del is offered for a single light and removes the light selected in the list, not another.
TEST_F(LightsBarTest, DelRemovesTheSelectedLight)
{
    Open();
    EXPECT_TRUE(pane->GetControl(CLightsBarDlg::kDelete)->isEnabled());
    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    ASSERT_EQ(pane->LightList()->GetItemCount(), 3);
    pane->LightList()->SetSelection(1);
    pane->OnHScroll(8, 1, pane->LightList());
    pane->OnCommand(CLightsBarDlg::kDelete, BN_CLICKED, nullptr);
    EXPECT_TRUE(Lights().GetLight(0)->on);
    EXPECT_FALSE(Lights().GetLight(1)->on);
    EXPECT_TRUE(Lights().GetLight(2)->on);
    EXPECT_EQ(pane->LightList()->GetItemCount(), 2);
}

// A light picked in the view is selected in the list, the first one too, and its values shown.
TEST_F(LightsBarTest, ALightPickedInTheViewIsSelectedInTheList)
{
    Open();
    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    Lights().GetLight(0)->intensity = 0.31;
    Lights().GetLight(1)->intensity = 0.77;
    pane->LoadLightProperties();
    ASSERT_EQ(pane->LightList()->GetSelection(), 1);
    ASSERT_EQ(pane->GetSliderPos(CLightsBarDlg::kIntensity), 77);
    doc.changes.Publish(CDocumentChange::LightSelection{0});
    EXPECT_EQ(pane->LightList()->GetSelection(), 0);
    EXPECT_EQ(pane->GetSliderPos(CLightsBarDlg::kIntensity), 31);
    doc.changes.Publish(CDocumentChange::LightSelection{1});
    EXPECT_EQ(pane->LightList()->GetSelection(), 1);
    EXPECT_EQ(pane->GetSliderPos(CLightsBarDlg::kIntensity), 77);
}

// A changed light shows its new colour in the list at once; the other lights' swatches stay.
TEST_F(LightsBarTest, EditingTheLastLightRedrawsItsSwatchInTheList)
{
    Open();
    pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, nullptr);
    ASSERT_EQ(pane->LightList()->GetSelection(), 1);
    auto pixels = [this](int item) {
        const CImageFile& image = pane->LightList()->GetItemImage(item);
        return std::vector<std::uint8_t>(image.GetBits(), image.GetBits() + image.GetRowBytes() * image.GetHeight());
    };
    const auto first = pixels(0), last = pixels(1);
    ASSERT_FALSE(last.empty());
    pane->ColorControl()->SetColor(RGB(255, 0, 0));
    pane->OnHScroll(5, 0, pane->ColorControl());
    EXPECT_NE(pixels(1), last);
    EXPECT_EQ(pixels(0), first);
}
