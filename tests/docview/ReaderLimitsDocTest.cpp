// The document's readers of outside files against files that cost far more memory than their size,
// and the leftovers of saves killed before their rename.
#include "DocviewFixture.h"

#include "composition/ProjectFile.h"
#include "platform/base/ReplaceFile.h"
#include "imaging/kit/MemoryBudget.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/TestImages.h"

#include <filesystem>


namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kPeakBound = 96 * kMiB;

using ReaderLimitsDocTest = DocviewFixture;

const std::vector<std::uint8_t> kMagic = {0x91, 0xD5, 0x12, 0x00};

// A small project: a grey backdrop and one source.
void MakeProject(CCorvalaDoc& doc)
{
    doc.OnNewDocument();
    const std::vector<std::uint8_t> back(48 * 32 * 3, 120), source(16 * 12 * 3, 200);
    doc.m_composition.SetBackdrop(back.data(), 48, 32);
    doc.m_workspace.AddObjectFromRgb(source.data(), 16, 12, "source.png", 1.0, 0);
    doc.m_composition.RenderDraft();
}

} // namespace

using testkit::MakeSparse;
using testkit::MemoryOverride;

TEST_F(ReaderLimitsDocTest, LargeProjectsAreRefusedBeforeTheyAreRead)
{
    CCorvalaDoc doc;
    MakeProject(doc);
    const CCompObject* firstObject = doc.m_workspace.GetObjectList().GetAt(0);
    doc.SetPathName(Path("current.cvl"), false);
    doc.SetModifiedFlag(FALSE);

    const std::uint64_t twoGiB = 2048 * kMiB;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> head;
        std::string message;
    };
    const Case cases[] = {
        {"zeros.cvl", {}, "Error opening file\nThis isn't Corvala Project file"},
        {"magic.cvl", kMagic,
         "Failed to open document.\nThe project is too large to be opened with the memory this computer has free."},
    };
    const MemoryOverride available(4096 * kMiB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeSparse(Path(c.name), twoGiB, c.head));
        messages.clear();
        testkit::ResetPeakMemory();
        EXPECT_FALSE(doc.OpenProject(Path(c.name)));
        const std::uint64_t growth = testkit::PeakMemoryGrowth();
        RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
    EXPECT_LT(growth, kPeakBound) << growth / kMiB << " MiB";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(doc.GetPathName(), Path("current.cvl"));
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(0), firstObject);
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(ReaderLimitsDocTest, PictureBombsAreReportedBeforeTheyAreDecoded)
{
    // 400 million pixels in about a megabyte, once as PNG (the 32-bit source path) and once under
    // another name (the path of every other format).
    const std::string png = Path("bomb.png");
    ASSERT_TRUE(testkit::WriteBlankPng(png, 20000, 20000));
    const std::string other = Path("bomb.pic");
    std::filesystem::copy_file(png, other);

    CCorvalaDoc doc;
    MakeProject(doc);
    const int objects = doc.m_workspace.GetObjectList().GetCount();
    const std::uint8_t* backdrop = doc.m_composition.m_pBackdrop;
    const MemoryOverride available(1024 * kMiB);
    const std::string message =
        "Picture too large\nThe picture is 20000 x 20000 pixels: more than the memory this computer has free can hold.";
    const std::function<bool()> loads[] = {
        [&] { return doc.AddSource(png) != 0; },
        [&] { return doc.AddSource(other) != 0; },
        [&] { return doc.SetBackdrop(png) != FALSE; },
    };
    for (std::size_t i = 0; i < std::size(loads); ++i) {
        SCOPED_TRACE(i);
        messages.clear();
        testkit::ResetPeakMemory();
        EXPECT_FALSE(loads[i]());
        const std::uint64_t growth = testkit::PeakMemoryGrowth();
        RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
    EXPECT_LT(growth, kPeakBound) << growth / kMiB << " MiB";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], message);
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), objects);
        EXPECT_EQ(doc.m_composition.m_pBackdrop, backdrop);
    }
}

// A save removes only what killed saves of the same project left: the exact temporary form that
// holds project bytes (or nothing). The user's own files beside the project stay, whatever their
// name and content, and so do the temporary files of earlier builds (the same form as a user's
// "p.cvl.Backup"), links and folders.
TEST_F(ReaderLimitsDocTest, SavingRemovesOnlyLeftoversOfKilledSavesOfTheSameProject)
{
    CCorvalaDoc doc;
    MakeProject(doc);
    const std::string project = Path("p.cvl");
    ASSERT_TRUE(doc.SaveProject(project));
    const std::vector<std::uint8_t> copy = ReadAll(project);
    std::vector<std::uint8_t> partial = kMagic;
    partial.resize(64, 0x11);
    const std::string mark = std::string(".p.cvl") + replacefile::kTemporaryMark;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> content;
        bool removed;
    };
    const Case cases[] = {
        {"p.cvl.BACKUP", copy, false}, // the user's own copies and notes
        {"p.cvl.Backup", copy, false},
        {"p.cvl.Copy01", copy, false},
        {"p.cvl.201912", copy, false},
        {"p.cvl.Notes1", {}, false},
        {"p.cvl.AbCdEf", partial, false},             // an earlier build's temporary name
        {mark + "0a1b2c3d", copy, true},              // killed just before its rename
        {mark + "00ff00ff", partial, true},           // killed while writing
        {mark + "12345678", {}, true},                // killed before anything was written
        {mark + "9abcdef0", {'t', 'e', 'x', 't'}, false}, // not a project
        {mark + "0A1B2C3D", copy, false},             // not the exact form
        {".other.cvl" + std::string(replacefile::kTemporaryMark) + "0a1b2c3d", copy, false},
    };
    for (const Case& c : cases) {
        QFile f(QString::fromStdString(Path(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(c.content.data()), static_cast<qint64>(c.content.size()));
    }
    // A link or a folder with a leftover's name is never followed or removed.
    ASSERT_EQ(::symlink(Path("p.cvl.BACKUP").c_str(), Path(mark + "11111111").c_str()), 0);
    std::filesystem::create_directory(Path(mark + "22222222"));

    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.SaveProject(project));
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(Path(c.name)), !c.removed) << c.name;
        if (!c.removed)
            EXPECT_EQ(ReadAll(Path(c.name)), c.content) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Path(mark + "11111111")));
    EXPECT_TRUE(std::filesystem::is_directory(Path(mark + "22222222")));
    EXPECT_EQ(ReadAll(project), copy);
}
