#include "panes/LightPresets.h"

#include "composition/StageLights.h"
#include "imaging/ImageFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const fs::path& p, const Bytes& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct LightPresetsTest : ::testing::Test {
    QTemporaryDir dir;
    fs::path installed = fs::path(dir.path().toStdString()) / "program" / "lights";
    fs::path user = fs::path(dir.path().toStdString()) / "data" / "lights";
    CStageLights lights;

    void SetUp() override { fs::create_directories(installed); }
    Bytes PresetFile() { return CLightPresets::PresetBytes(lights); }
};

} // namespace

TEST_F(LightPresetsTest, ListsPresetFilesOfBothFoldersByLowerCaseNameWithTheUsersFirst)
{
    // A name ending in "prs" in any case is a preset, with or without a dot; a folder is not.
    for (const char* name : {"_default_.prs", "sunset.prs", "Blue.PRS", "notes.txt", "prs", "Wave.qlx", "stageprs",
                             "Wave.qlx.Prs"})
        WriteFile(installed / name, PresetFile());
    fs::create_directories(installed / "x.prs");
    fs::create_directories(installed / "yprs");
    CLightPresets presets(installed, user);
    std::vector<std::string> names;
    for (const auto& e : presets.List())
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"_default_", "Blue", "prs", "stageprs", "sunset", "Wave.qlx"}));

    // The user's own hide the installed "sunset"; the user's files are all listed, as files that
    // differ in case can only come from outside the program; a "_default_" of theirs is not.
    fs::create_directories(user);
    for (const char* name : {"sunset.prs", "Sunset.prs", "SUNSET.prs", "_DEFAULT_.prs", "amber.prs"})
        WriteFile(user / name, PresetFile());
    std::vector<std::pair<std::string, bool>> listed;
    for (const auto& e : CLightPresets(installed, user).List())
        listed.emplace_back(e.name, e.userOwned);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"_default_", false},
                                                                 {"amber", true},
                                                                 {"Blue", false},
                                                                 {"prs", false},
                                                                 {"stageprs", false},
                                                                 {"SUNSET", true},
                                                                 {"Sunset", true},
                                                                 {"sunset", true},
                                                                 {"Wave.qlx", false}}));
    // A preset without the dot keeps its preview beside it the same way.
    EXPECT_EQ(CLightPresets::PreviewPathOf(installed / "stageprs"), installed / "stageqlx");
    EXPECT_EQ(CLightPresets::PreviewPathOf(installed / "Blue.PRS"), installed / "Blue.qlx");
}

// The order of the lower-cased paths, byte by byte: a space or a hyphen after a name sorts before
// the dot of its extension, so "Sun set" comes before "Sun" and "Sunrise" after it, whichever
// folder each lies in.
TEST_F(LightPresetsTest, PresetsFollowTheOrderOfTheirLowerCasedPaths)
{
    for (const char* name : {"Sun.prs", "Sunrise.prs", "_default_.prs", "Blue.prs", "2 lamps.PRS"})
        WriteFile(installed / name, PresetFile());
    fs::create_directories(user);
    for (const char* name : {"Sun set.prs", "sun-rise.prs", "sun_x.prs"})
        WriteFile(user / name, PresetFile());
    std::vector<std::string> names;
    for (const auto& e : CLightPresets(installed, user).List())
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"2 lamps", "_default_", "Blue", "Sun set", "sun-rise", "Sun", "sun_x",
                                               "Sunrise"}));

    // A user's file replaces the installed file of its name, in any case.
    WriteFile(user / "Sun.PRS", PresetFile());
    WriteFile(user / "blue.prs", PresetFile());
    std::vector<fs::path> paths;
    for (const auto& e : CLightPresets(installed, user).List())
        paths.push_back(e.path);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), installed / "Sun.prs"), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), user / "Sun.PRS"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), user / "blue.prs"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), installed / "Blue.prs"), 0);
    EXPECT_EQ(paths.size(), 8u);
}

// Only a name whose files would leave the folder or replace the fallback preview is refused; any
// other, empty, long or with a leading dot, saves and lists under that name.
TEST_F(LightPresetsTest, OnlyNamesLeavingTheFolderOrNamingTheFallbackAreRefused)
{
    const std::string longName(65, 'a');
    const struct {
        std::string name;
        bool saved;
    } cases[] = {
        {"Sunset 2", true}, {longName, true}, {".hidden", true}, {"", true}, {"dawn.v2", true},
        {"a/b", false}, {"a\\b", false}, {"..\\up", false}, {"../up", false},
        {"_default_", false}, {"_Default_", false}, {"tab\there", false},
    };
    lights.GetLight(0)->on = 1;
    CLightPresets presets(installed, user);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presets.Save(c.name, lights),
                  c.saved ? CLightPresets::SaveResult::Saved : CLightPresets::SaveResult::BadName);
        const auto list = presets.List();
        const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.name == c.name; });
        EXPECT_EQ(listed, c.saved);
    }
    EXPECT_FALSE(fs::exists(user.parent_path() / "up.prs"));
    EXPECT_FALSE(fs::exists(user / "_default_.qlx"));
}

TEST_F(LightPresetsTest, SavedPresetIs1456BytesWithAPreviewAndLoadsBackToTheSameBytes)
{
    CImageFile base;
    ASSERT_EQ(base.Create(40, 30, 24), CImageFile::kOk);
    base.FillSolid(RGB(120, 120, 120));
    ASSERT_EQ(base.Save((installed / "_default_.jpg").string(), CImageFile::kJpeg), CImageFile::kOk);
    lights.SetAmbient(0.35);
    lights.GetLight(0)->on = 1;
    lights.GetLight(3)->on = 1;
    lights.GetLight(3)->type = StageLight::farLight;
    lights.GetLight(9)->on = 1;
    lights.GetLight(9)->type = StageLight::blackHole; // the last type loads too
    CLightPresets presets(installed, user);
    ASSERT_EQ(presets.Save("Evening", lights), CLightPresets::SaveResult::Saved);
    const Bytes saved = ReadFile(user / "Evening.prs");
    EXPECT_EQ(saved.size(), 1456u);
    std::int32_t tail = -1;
    std::memcpy(&tail, saved.data() + 1452, 4);
    EXPECT_EQ(tail, 0);

    CImageFile preview;
    EXPECT_EQ(preview.Load((user / "Evening.qlx").string()), CImageFile::kOk);
    EXPECT_EQ(preview.GetWidth(), 40);
    for (const auto& entry : fs::directory_iterator(user))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();

    CStageLights other;
    ASSERT_TRUE(CLightPresets::Load(user / "Evening.prs", other));
    EXPECT_EQ(CLightPresets::PresetBytes(other), saved);
}

// A file is read as its record and the int32 after it: a longer one loads, whatever follows; a
// short or corrupt one changes nothing.
TEST_F(LightPresetsTest, AShortOrCorruptFileChangesNothingAndALongerOneLoads)
{
    const Bytes good = PresetFile();
    // Offsets: ambient at 0, then per light of 144 bytes: on at +0, type at +28, intensity at +32.
    auto withInt = [&](std::size_t at, std::int32_t v) {
        Bytes b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    auto withDouble = [&](std::size_t at, double v) {
        Bytes b = good;
        std::memcpy(b.data() + at, &v, 8);
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"short", Bytes(good.begin(), good.end() - 4)},
        {"empty", Bytes()},
        {"type 5", withInt(8 + 144 * 2 + 28, 5)},
        {"on 2", withInt(8 + 144 * 4, 2)},
        {"NaN ambient", withDouble(0, std::numeric_limits<double>::quiet_NaN())},
        {"infinite intensity", withDouble(8 + 32, std::numeric_limits<double>::infinity())},
    };
    CStageLights target;
    target.SetAmbient(0.7);
    const Bytes before = CLightPresets::PresetBytes(target);
    for (const auto& c : cases) {
        const fs::path file = installed / (std::string(c.what) + ".prs");
        WriteFile(file, c.bytes);
        EXPECT_FALSE(CLightPresets::Load(file, target)) << c.what;
        EXPECT_EQ(CLightPresets::PresetBytes(target), before) << c.what;
    }
    EXPECT_FALSE(CLightPresets::Load(installed / "missing.prs", target));
    WriteFile(installed / "good.prs", good);
    EXPECT_TRUE(CLightPresets::Load(installed / "good.prs", target));

    target.SetAmbient(0.7);
    Bytes longer = good;
    longer.insert(longer.end(), 4000, 0xA5);
    WriteFile(installed / "longer.prs", longer);
    EXPECT_TRUE(CLightPresets::Load(installed / "longer.prs", target));
    EXPECT_EQ(CLightPresets::PresetBytes(target), good);
}

TEST_F(LightPresetsTest, OnlyTheUsersPresetsAreDeletedWithTheirPreviews)
{
    fs::create_directories(user);
    for (const fs::path& f : {installed / "_default_.prs", installed / "Sunset.prs", installed / "Sunset.qlx",
                              user / "Mine.prs", user / "Mine.qlx"})
        WriteFile(f, PresetFile());
    CLightPresets presets(installed, user);
    const auto list = presets.List();
    ASSERT_EQ(list.size(), 3u);
    // A name is taken by a preset of either folder, in any case.
    for (const char* name : {"Sunset", "sunset", "SUNSET", "Mine", "mINE"})
        EXPECT_TRUE(presets.Exists(name)) << name;
    EXPECT_FALSE(presets.Exists("Dawn"));
    EXPECT_FALSE(presets.Exists("Sunse"));
    EXPECT_FALSE(presets.Delete(list[0])); // _default_
    EXPECT_FALSE(presets.Delete(list[2])); // Sunset, installed
    EXPECT_TRUE(fs::exists(installed / "Sunset.prs"));
    EXPECT_TRUE(fs::exists(installed / "Sunset.qlx"));
    // An entry claiming to be the user's but naming another folder is refused as well.
    EXPECT_FALSE(presets.Delete({"Sunset", installed / "Sunset.prs", true}));
    EXPECT_TRUE(fs::exists(installed / "Sunset.prs"));

    EXPECT_TRUE(presets.Delete(list[1]));
    EXPECT_FALSE(fs::exists(user / "Mine.prs"));
    EXPECT_FALSE(presets.Exists("Mine"));
    EXPECT_FALSE(fs::exists(user / "Mine.qlx"));
}

// A preset's preview is found whatever the case of its name; the exact spelling wins, and the
// fallback is shown only when there is none. Deleting the preset removes the preview found so.
TEST_F(LightPresetsTest, APreviewIsFoundAndDeletedWithoutCase)
{
    fs::create_directories(user);
    for (const fs::path& f : {installed / "_default_.qlx", installed / "Blue.PRS", installed / "Blue.QLX",
                              installed / "Red.prs", installed / "red.qlx", installed / "Red.qlx",
                              installed / "Grey.prs", installed / "Grey.qlx.bak", user / "Mine.prs", user / "mine.Qlx"})
        WriteFile(f, PresetFile());
    fs::create_directories(installed / "Grey.QLX");
    CLightPresets presets(installed, user);
    std::map<std::string, fs::path> shown;
    for (const auto& e : presets.List())
        shown[e.name] = presets.PreviewFor(e);
    EXPECT_EQ(shown["Blue"], installed / "Blue.QLX");
    EXPECT_EQ(shown["Red"], installed / "Red.qlx");
    EXPECT_EQ(shown["Grey"], installed / "_default_.qlx"); // a folder is no preview
    EXPECT_EQ(shown["Mine"], user / "mine.Qlx");

    const auto list = presets.List();
    const auto mine = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.name == "Mine"; });
    ASSERT_NE(mine, list.end());
    EXPECT_TRUE(presets.Delete(*mine));
    EXPECT_FALSE(fs::exists(user / "mine.Qlx"));
}

TEST_F(LightPresetsTest, AnUnwritableFolderIsReported)
{
    // The user's folder cannot be made: a file stands where it would be.
    fs::create_directories(user.parent_path());
    WriteFile(user, {1, 2, 3});
    EXPECT_EQ(CLightPresets(installed, user).Save("Evening", lights), CLightPresets::SaveResult::CannotWrite);
}
