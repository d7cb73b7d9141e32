#include "DocviewFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimer>

#include "composition/StageLights.h"
#include "imaging/kit/KitPicture.h"
#include "imaging/kit/WorkerPool.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/JpegCodec.h"
#include "dialogs/ProgressDlg.h"
#include "platform/base/Archive.h"
#include "docview/CorvalaApp.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TestImages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <utility>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

using ProjectFileTest = DocviewFixture;

} // namespace

TEST_F(ProjectFileTest, EmptyProjectIsTheKnownLayoutAndRoundTrips)
{
    CCorvalaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const std::string first = Path("empty.cvl");
    ASSERT_TRUE(doc.SaveProject(first));
    EXPECT_FALSE(doc.IsModified());
    const auto bytes = ReadAll(first);
    ASSERT_EQ(bytes.size(), 207u);
    EXPECT_EQ(bytes[0], 0x91);
    EXPECT_EQ(bytes[1], 0xD5);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0x00);

    CCorvalaDoc other;
    other.OnNewDocument();
    ASSERT_TRUE(other.OpenProject(first));
    EXPECT_TRUE(other.IsModified());
    const std::string second = Path("again.cvl");
    ASSERT_TRUE(other.SaveProject(second));
    EXPECT_EQ(ReadAll(second), bytes);
    EXPECT_TRUE(messages.empty());
}

namespace {

// A sample photograph scaled down, as packed 24-bit red, green, blue rows, top-down.
std::vector<std::uint8_t> SampleRgb(const char* name, int width, int& height)
{
    QImage image(QString::fromUtf8(qgetenv("CORVALA_SAMPLES")) + QLatin1Char('/') + QLatin1String(name));
    if (image.isNull())
        return {};
    image = image.scaledToWidth(width, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    height = image.height();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb.data() + static_cast<std::size_t>(y) * width * 3, image.constScanLine(y),
                    static_cast<std::size_t>(width) * 3);
    return rgb;
}

// A project with a backdrop and two sources with masks, placements and adjustments.
void MakeProject(CCorvalaDoc& doc, int backWidth = 160, int sourceWidth = 64)
{
    doc.OnNewDocument();
    int h = 0;
    auto back = SampleRgb("chelsea.png", backWidth, h);
    ASSERT_FALSE(back.empty());
    doc.m_composition.SetBackdrop(back.data(), backWidth, h);
    for (const char* name : {"astronaut.png", "coffee.png"}) {
        int sh = 0;
        auto rgb = SampleRgb(name, sourceWidth, sh);
        ASSERT_FALSE(rgb.empty());
        doc.m_workspace.AddObjectFromRgb(rgb.data(), sourceWidth, sh, name, 2.0, 0);
    }
    CObjectList& list = doc.m_workspace.GetObjectList();
    ASSERT_EQ(list.GetCount(), 2);
    CCompObject* a = list.GetAt(0);
    CCompObject* b = list.GetAt(1);
    a->m_dOffsetX = 0.125;
    a->m_dSizeY = 0.75;
    a->m_dAngle = 12.5;
    a->m_nOpacity = 60;
    b->m_adjust.m_nBrightness = 17;
    b->m_adjust.m_dGamma[1] = 1.4;
    // A mask on the second source: its right half down to two thirds of its height (the rows are
    // stored bottom-up), so a mask turned over or mirrored shows.
    CDib32& src = b->m_source;
    for (int y = 0; y < src.GetHeight() * 2 / 3; ++y)
        for (int x = src.GetWidth() / 2; x < src.GetWidth(); ++x)
            src.GetBits()[(static_cast<std::size_t>(src.GetHeight() - 1 - y) * src.GetWidth() + x) * 4 + 3] = 255;
    doc.m_composition.RenderDraft();
}

} // namespace

TEST_F(ProjectFileTest, ProjectWithBackdropAndObjectsRoundTrips)
{
    CCorvalaDoc doc;
    MakeProject(doc);
    const std::string first = Path("full.cvl");
    ASSERT_TRUE(doc.SaveProject(first));

    CCorvalaDoc loaded;
    loaded.OnNewDocument();
    ASSERT_TRUE(loaded.OpenProject(first));
    EXPECT_EQ(loaded.m_nEditMode, CCorvalaDoc::EditComposition);
    const CObjectList& a = doc.m_workspace.GetObjectList();
    const CObjectList& b = loaded.m_workspace.GetObjectList();
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_EQ(loaded.m_composition.m_pObjects, &loaded.m_workspace.GetObjectList());
    for (int i = 0; i < 2; ++i) {
        const CCompObject* x = a.GetAt(i);
        const CCompObject* y = b.GetAt(i);
        EXPECT_EQ(x->m_dOffsetX, y->m_dOffsetX);
        EXPECT_EQ(x->m_dSizeY, y->m_dSizeY);
        EXPECT_EQ(x->m_dAngle, y->m_dAngle);
        EXPECT_EQ(x->m_nOpacity, y->m_nOpacity);
        EXPECT_EQ(x->m_adjust.m_nBrightness, y->m_adjust.m_nBrightness);
        EXPECT_EQ(x->m_adjust.m_dGamma[1], y->m_adjust.m_dGamma[1]);
        ASSERT_EQ(x->m_source.GetWidth(), y->m_source.GetWidth());
        ASSERT_EQ(x->m_source.GetHeight(), y->m_source.GetHeight());
        const std::size_t bytes = static_cast<std::size_t>(x->m_source.GetWidth()) * x->m_source.GetHeight() * 4;
        EXPECT_EQ(0, std::memcmp(x->m_source.GetBits(), y->m_source.GetBits(), bytes)) << "object " << i;
    }
    EXPECT_NE(loaded.m_composition.m_pBackdrop, nullptr);
    const std::string second = Path("full2.cvl");
    ASSERT_TRUE(loaded.SaveProject(second));
    EXPECT_EQ(ReadAll(second), ReadAll(first));
}

// Every damaged file gives its message; nothing of it reaches the project on screen.
TEST_F(ProjectFileTest, HostileFilesGiveTheirMessageAndNothingOfThemIsTaken)
{
    CCorvalaDoc source;
    MakeProject(source, 40, 16);
    const std::string good = Path("good.cvl");
    ASSERT_TRUE(source.SaveProject(good));
    const auto bytes = ReadAll(good);

    CCorvalaDoc doc;
    MakeProject(doc, 24, 8);
    const CCompObject* firstObject = doc.m_workspace.GetObjectList().GetAt(0);
    const std::uint8_t* backdrop = doc.m_composition.m_pBackdrop;
    doc.SetPathName(Path("current.cvl"), false);
    doc.SetModifiedFlag(FALSE);
    const std::string reference = Path("reference.cvl");
    ASSERT_TRUE(doc.SaveProject(reference));
    const auto before = ReadAll(reference);

    struct Case {
        std::string name;
        std::vector<std::uint8_t> content;
        std::string message;
    };
    std::vector<Case> cases;
    auto wrong = bytes;
    wrong[0] = 0x92;
    cases.push_back({"wrong magic", wrong, "Error opening file\nThis isn't Corvala Project file"});
    cases.push_back({"magic only", {0x91, 0xD5, 0x12, 0x00}, "Unexpected file format."});
    for (std::size_t cut = 97; cut < bytes.size(); cut += 97)
        cases.push_back({"cut at " + std::to_string(cut),
                         std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                         cut < 4 ? "Error opening file\nThis isn't Corvala Project file" : "Unexpected file format."});
    auto huge = bytes;
    huge[4] = huge[5] = huge[6] = 0xFF;
    huge[7] = 0x7F;
    cases.push_back({"huge object count", huge, "Unexpected file format."});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("bad.cvl");
        WriteAll(path, c.content);
        messages.clear();
        EXPECT_FALSE(doc.OpenProject(path));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        // Marked before reading: the application then starts a new project.
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.GetPathName(), Path("current.cvl"));
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(0), firstObject);
        EXPECT_EQ(doc.m_composition.m_pBackdrop, backdrop);
    }
    const std::string after = Path("after.cvl");
    ASSERT_TRUE(doc.SaveProject(after));
    EXPECT_EQ(ReadAll(after), before);
}

TEST_F(ProjectFileTest, MissingFileFailsSilentlyAndBadTargetKeepsTheFlag)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    EXPECT_FALSE(doc.OpenProject(Path("missing.cvl")));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(doc.SaveProject(Path("no/such/folder/x.cvl")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Invalid filename.\nNo file can be made in the folder " + Path("no/such/folder") +
                               ": No such file or directory.\nThe new file is written in the same folder before it "
                               "takes the old one's place.\n\nFile: " + Path("no/such/folder/x.cvl"));
    EXPECT_TRUE(doc.IsModified());
    // An empty name is a name that cannot be created like any other.
    messages.clear();
    EXPECT_FALSE(doc.SaveProject(""));
    EXPECT_EQ(messages, std::vector<std::string>{"Invalid filename.\nNo such file or directory.\n\nFile: "});
    EXPECT_TRUE(doc.IsModified());
}

// A write that fails part way (here: past the file-size limit, as on a full disk) says why, and
// the file saved before stays as it was.
TEST_F(ProjectFileTest, FailedWriteSaysWhyAndKeepsTheOldFile)
{
    CCorvalaDoc doc;
    MakeProject(doc, 40, 16);
    const std::string path = Path("kept.cvl");
    ASSERT_TRUE(doc.SaveProject(path));
    const auto saved = ReadAll(path);
    doc.SetModifiedFlag(TRUE);

    messages.clear();
    BOOL saved2 = TRUE;
    {
        const testkit::ScopedFileSizeLimit full(100);
        saved2 = doc.SaveProject(path);
    }

    EXPECT_FALSE(saved2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to save document.\nFile too large.\n\nFile: " + path);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(ReadAll(path), saved);
}

// Open, save and open again give the same backdrop whatever state the stage lights are in: the
// unlit backdrop is stored and lit again on reading, also when no light is on (their ambient
// level still darkens it) and after the backdrop was turned or flipped under the lights.
TEST_F(ProjectFileTest, StageLightsInEveryStateSurviveOpenSaveOpen)
{
    const struct {
        const char* name;
        bool lights;
        std::function<void(CComposition&)> set;
    } cases[] = {
        {"no lights", false, [](CComposition&) {}},
        {"one light on", true, [](CComposition&) {}},
        {"the only light switched off", true, [](CComposition& c) { c.m_pStageLights->GetLight(0)->on = 0; }},
        {"the only light deleted", true, [](CComposition& c) { EXPECT_TRUE(c.m_pStageLights->RemoveLight(0).found); }},
        {"one of two at no intensity", true, [](CComposition& c) {
             EXPECT_EQ(c.m_pStageLights->AddLight(), 1);
             c.m_pStageLights->GetLight(0)->intensity = 0.0;
         }},
        {"both of two deleted", true, [](CComposition& c) {
             EXPECT_EQ(c.m_pStageLights->AddLight(), 1);
             EXPECT_TRUE(c.m_pStageLights->RemoveLight(1).found);
             EXPECT_TRUE(c.m_pStageLights->RemoveLight(0).found);
         }},
        {"backdrop turned a quarter under the lights", true, [](CComposition& c) { c.RotateBackdrop(90); }},
        {"backdrop turned a half under the lights", true, [](CComposition& c) { c.RotateBackdrop(180); }},
        {"backdrop flipped under the lights", true, [](CComposition& c) { c.FlipBackdrop(0); }},
        {"backdrop flipped top to bottom under the lights", true, [](CComposition& c) { c.FlipBackdrop(1); }},
    };
    const auto backdrop = [](CCorvalaDoc& d) {
        const CComposition& c = d.m_composition;
        return std::vector<std::uint8_t>(c.m_pBackdrop, c.m_pBackdrop + std::size_t(c.m_nWorkWidth) * c.m_nWorkHeight * 3);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCorvalaDoc doc;
        MakeProject(doc, 40, 16);
        if (c.lights) {
            doc.m_composition.CreateStageLights();
            doc.m_composition.RefreshStageLights();
        }
        c.set(doc.m_composition);
        doc.m_composition.RefreshStageLights();
        const std::vector<std::uint8_t> shown = backdrop(doc);
        const std::string first = Path("first.cvl"), second = Path("second.cvl");
        ASSERT_TRUE(doc.SaveProject(first));
        doc.m_composition.RemoveStageLights();
        const std::vector<std::uint8_t> unlit = backdrop(doc);

        CCorvalaDoc opened;
        opened.OnNewDocument();
        ASSERT_TRUE(opened.OpenProject(first));
        EXPECT_EQ(opened.m_composition.HasStageLights(), c.lights);
        EXPECT_EQ(backdrop(opened), shown);
        ASSERT_TRUE(opened.SaveProject(second));
        EXPECT_EQ(ReadAll(second), ReadAll(first));

        CCorvalaDoc again;
        again.OnNewDocument();
        ASSERT_TRUE(again.OpenProject(second));
        EXPECT_EQ(backdrop(again), shown);
        // Taking the lights away gives the backdrop as it was under them.
        again.m_composition.RemoveStageLights();
        EXPECT_EQ(backdrop(again), unlit);
    }
    EXPECT_TRUE(messages.empty());
}

// A save to a named pipe or a socket leaves it as it is and says why.
TEST_F(ProjectFileTest, ASaveNeverReplacesAPipeOrASocket)
{
    CCorvalaDoc doc;
    MakeProject(doc, 40, 16);
    for (const testkit::SpecialFile& special : testkit::kSpecialFiles) {
        SCOPED_TRACE(special.kind);
        const std::string path = Path("special.cvl");
        ASSERT_TRUE(testkit::MakeSpecialFile(special, path));
        messages.clear();
        EXPECT_FALSE(doc.SaveProject(path));
        EXPECT_EQ(testkit::TypeOf(path), special.type);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Invalid filename.\nIt is " + std::string(special.kind) +
                                   ": only a regular file is replaced.\n\nFile: " + path);
        EXPECT_TRUE(doc.IsModified());
        ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
}

// Past the file-size limit the system sends a signal that would end the program with the user's
// work; the application ignores it from its start, so the save and the export fail with their
// reason and the program goes on. In a child process, which the limit and the signal are set in.
TEST_F(ProjectFileTest, UnderAFileSizeLimitASaveAndAnExportFailAndTheProgramGoesOn)
{
    const std::string project = Path("limited.cvl"), picture = Path("limited.jpg");
    WriteAll(project, {1, 2, 3});
    // Made here: Qt's own worker threads, which scaling a picture may use, do not exist in the child.
    std::vector<std::uint8_t> rgb(40 * 30 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 37 % 251);
    const testkit::ChildRun run = testkit::RunInChild([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        CCorvalaApp app;
        if (!app.InitInstance({}, false))
            return std::string("not started");
        CCorvalaDoc& doc = *app.GetDocument();
        doc.m_composition.SetBackdrop(rgb.data(), 40, 30);
        doc.m_composition.RenderDraft();
        const rlimit small{100, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        messages.clear();
        const bool saved = doc.SaveProject(project);
        const bool exported = doc.ExportAnaglyphDraft(picture);
        std::string text = saved || exported ? "written" : "failed";
        for (const std::string& m : messages)
            text += "|" + m;
        return text;
    });
    ASSERT_TRUE(run.finished) << "the child did not survive the write";
    EXPECT_EQ(run.text, "failed|Failed to save document.\nFile too large.\n\nFile: " + project +
                            "|Error Saving Image\nCorvala can't write the image file. An existing file of that "
                            "name was left as it was.\n\nFile too large.\n\nFile: " +
                            picture);
    EXPECT_EQ(ReadAll(project), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("limited.cvl")});
}

// Permission problems say what the system says and name the file; a writable file in a folder that
// takes no new file (the save writes beside it first) is refused with the folder named, and left
// as it was. Run as an ordinary user in a child process: no permission stops root.
TEST_F(ProjectFileTest, APermissionProblemSaysWhyAndNamesTheFolderThatRefuses)
{
    const std::string locked = Path("locked"), open = Path("open");
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("open"));
    const std::string inLocked = locked + "/p.cvl", readOnly = open + "/q.cvl";
    WriteAll(inLocked, {1});
    WriteAll(readOnly, {2});
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0711), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(inLocked.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0644), 0);
    const testkit::ChildRun run = testkit::RunInChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("no ordinary user");
        CCorvalaDoc doc;
        doc.OnNewDocument();
        const std::vector<std::uint8_t> rgb(8 * 6 * 3, 90);
        doc.m_composition.SetBackdrop(rgb.data(), 8, 6);
        messages.clear();
        const bool saved = doc.SaveProject(inLocked) || doc.SaveProject(readOnly);
        std::string text = saved ? "written" : "failed";
        for (const std::string& m : messages)
            text += "|" + m;
        return text;
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.text, "failed|Failed to save document.\nNo file can be made in the folder " + locked +
                            ": Permission denied.\nThe new file is written in the same folder before it takes "
                            "the old one's place.\n\nFile: " + inLocked +
                            "|Failed to save document.\nPermission denied.\n\nFile: " + readOnly);
    EXPECT_EQ(ReadAll(inLocked), std::vector<std::uint8_t>{1});
    EXPECT_EQ(ReadAll(readOnly), std::vector<std::uint8_t>{2});
    EXPECT_EQ(QDir(QString::fromStdString(open)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("q.cvl")});
}

// A project opened through a link is saved through it: the link stays, the file it names gets the
// project and keeps its permission bits.
TEST_F(ProjectFileTest, SavingThroughALinkKeepsTheLinkAndThePermissionBits)
{
    CCorvalaDoc doc;
    MakeProject(doc, 40, 16);
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const std::string real = Path("real/p.cvl"), link = Path("p.cvl");
    WriteAll(real, {1, 2, 3});
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real/p.cvl", link.c_str()), 0);
    ASSERT_TRUE(doc.SaveProject(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0600));
    CCorvalaDoc loaded;
    loaded.OnNewDocument();
    EXPECT_TRUE(loaded.OpenProject(link));
    EXPECT_EQ(loaded.m_workspace.GetObjectList().GetCount(), doc.m_workspace.GetObjectList().GetCount());
    EXPECT_TRUE(messages.empty());
}

// A linked file that is a FIFO (or anything but a regular file) fails its read at once: the
// full-resolution render names it instead of waiting for a writer forever.
TEST_F(ProjectFileTest, FullResolutionRenderDoesNotWaitOnAFifo)
{
    const std::string fifo = Path("backdrop.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CCorvalaDoc doc;
    MakeProject(doc, 40, 16);
    doc.m_composition.m_strBackdropFile = fifo;
    EXPECT_FALSE(doc.m_composition.RenderFullResolution(nullptr, nullptr));
    EXPECT_EQ(doc.m_composition.m_strRenderResult, fifo);
    doc.m_composition.m_strBackdropFile = dir.path().toStdString();
    EXPECT_FALSE(doc.m_composition.RenderFullResolution(nullptr, nullptr));
}

namespace {

// The global object-id counter, read without moving it.
int LastObjectId()
{
    const int next = NextObjectId();
    SetLastObjectId(next - 1);
    return next - 1;
}

// The peak resident memory of the process in kB since the last ResetPeakMemory.
long PeakMemoryKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

long CurrentMemoryKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void ResetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

std::vector<std::uint8_t> Stored(CCorvalaDoc& doc)
{
    CArchive ar;
    doc.Serialize(ar);
    return ar.Data();
}

// The bytes of a small real project after `change` on its models and `patch` on its bytes.
std::vector<std::uint8_t> ProjectBytes(const std::function<void(CCorvalaDoc&)>& change,
                                       const std::function<void(std::vector<std::uint8_t>&)>& patch = {})
{
    CCorvalaDoc doc;
    MakeProject(doc, 40, 16);
    if (change)
        change(doc);
    auto bytes = Stored(doc);
    if (patch)
        patch(bytes);
    return bytes;
}

// The object at a list index; a missing one is a test failure (a stand-in object takes the change).
CCompObject& ObjectAt(CCorvalaDoc& doc, int index)
{
    if (CCompObject* object = doc.m_workspace.GetObjectList().GetAt(index))
        return *object;
    ADD_FAILURE() << "the project has no object " << index;
    static CCompObject missing;
    return missing;
}

// Offset of the n-th (0-based) occurrence of `what` in the bytes.
std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::string& text, int n = 0)
{
    const std::vector<std::uint8_t> what(text.begin(), text.end());
    auto at = bytes.begin();
    for (;; ++at) {
        at = std::search(at, bytes.end(), what.begin(), what.end());
        if (at == bytes.end() || n-- == 0)
            break;
    }
    return static_cast<std::size_t>(at - bytes.begin());
}

void PutInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v)
{
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// The composition block of a project without objects whose working size and backdrop flag say
// one thing and whose picture is missing (or is `png`): the 211 bytes of a project that once
// took gigabytes.
std::vector<std::uint8_t> TinyProjectClaiming(int width, int height, const std::vector<std::uint8_t>& png = {})
{
    CArchive ar;
    ar << std::int32_t(CCorvalaDoc::kProjectMagic) << std::int32_t(0) << std::int32_t(0);
    ar << "Corvala3D" << "" << 1.0 << std::int32_t(0) << std::int32_t(0) << std::int32_t(0);
    for (int c = 0; c < 3; ++c)
        ar << 1.0;
    for (std::int32_t v : {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0})
        ar << v;
    ar << std::int32_t(0) << std::int32_t(width) << std::int32_t(height) << std::int32_t(1)
       << std::int32_t(png.size());
    ar.Write(png.data(), png.size());
    for (std::int32_t v : {0, 0, -20, 0, 2})
        ar << v;
    ar << std::int32_t(1) << 0.0 << 0.0 << 0.0 << std::int32_t(0);
    return ar.Data();
}

// A genuine one-bit grey PNG of width x height, as bytes: the backdrop reader takes it at 24 bits.
std::vector<std::uint8_t> BlankPng(int width, int height)
{
    const std::string path = QDir::temp().filePath("corvala-blank-%1.png").arg(width).toStdString();
    std::vector<std::uint8_t> bytes;
    if (testkit::WriteBlankPng(path, width, height)) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return bytes;
}

} // namespace

// Damaged and hostile projects, one for each way a project once cost data, memory or a hang:
// each is opened on a document holding a real project, with undo, a path and a clean flag.
TEST_F(ProjectFileTest, HostileProjectsNeverCostTheProjectOnScreen)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool opens;          // else refused, with everything as it was
        std::string message; // a part of the one message expected; empty: no message
        std::function<void(CCorvalaDoc&)> check = {};
    };
    const std::string unexpected = "Unexpected file format.";
    std::vector<Case> cases;
    // Ids: the check read once set the counter from a file refused afterwards.
    cases.push_back({"high ids, damaged tail", ProjectBytes([](CCorvalaDoc& d) {
                         ObjectAt(d, 0).m_nId = 900;
                         ObjectAt(d, 1).m_nId = 901;
                     }, [](auto& b) { b.erase(b.end() - 5, b.end()); }), false, unexpected});
    cases.push_back({"repeated id", ProjectBytes([](CCorvalaDoc& d) { ObjectAt(d, 1).m_nId = ObjectAt(d, 0).m_nId; }),
                     false, unexpected});
    cases.push_back({"zero id", ProjectBytes([](CCorvalaDoc& d) { ObjectAt(d, 0).m_nId = 0; }), false, unexpected});
    cases.push_back({"negative id", ProjectBytes([](CCorvalaDoc& d) { ObjectAt(d, 0).m_nId = -3; }), false, unexpected});
    cases.push_back({"largest int id", ProjectBytes([](CCorvalaDoc& d) { ObjectAt(d, 0).m_nId = 0x7FFFFFFF; }), false,
                     unexpected});
    cases.push_back({"ids above a million", ProjectBytes([](CCorvalaDoc& d) {
                         ObjectAt(d, 0).m_nId = 2000000;
                         ObjectAt(d, 1).m_nId = 0x7FFFFFFE;
                     }), true, "", [](CCorvalaDoc& d) {
                         EXPECT_EQ(ObjectAt(d, 0).m_nId, 2000000);
                         EXPECT_EQ(ObjectAt(d, 1).m_nId, 0x7FFFFFFE);
                     }});
    // The draft render after reading fails: the project must not be half replaced.
    cases.push_back({"render beyond the pixel limit",
                     ProjectBytes([](CCorvalaDoc& d) {
                         CCompObject& o = ObjectAt(d, 1);
                         o.m_dSizeX = o.m_dSizeY = 10000.0;
                         for (int i = 0; i < o.m_source.GetWidth() * o.m_source.GetHeight(); ++i)
                             o.m_source.GetBits()[4 * i + 3] = 255;
                     }),
                     false, "Failed to open document."});
    // Values out of every range open brought into range.
    cases.push_back({"levels at the int limits", ProjectBytes([](CCorvalaDoc& d) {
                         ObjectAt(d, 0).m_adjust.m_nInBlack[0] = INT_MIN;
                         ObjectAt(d, 0).m_adjust.m_nInWhite[0] = INT_MAX;
                         d.m_composition.m_backdropAdjust.m_nInWhite[1] = INT_MIN;
                         d.m_composition.m_backdropAdjust.m_nOutBlack[2] = INT_MAX;
                     }), true, "", [](CCorvalaDoc& d) {
                         // The Levels boxes and droppers write points anywhere in the int range but
                         // an input white above 255: these stay, and render.
                         EXPECT_EQ(ObjectAt(d, 0).m_adjust.m_nInBlack[0], INT_MIN);
                         EXPECT_EQ(ObjectAt(d, 0).m_adjust.m_nInWhite[0], 255);
                         EXPECT_EQ(d.m_composition.m_backdropAdjust.m_nInWhite[1], INT_MIN);
                         EXPECT_EQ(d.m_composition.m_backdropAdjust.m_nOutBlack[2], INT_MAX);
                     }});
    cases.push_back({"huge angle and lights", ProjectBytes([](CCorvalaDoc& d) {
                         ObjectAt(d, 1).m_dAngle = 1e308;
                         d.m_composition.CreateStageLights();
                         StageLight* light = d.m_composition.m_pStageLights->GetLight(0);
                         light->on = 1;
                         light->intensity = light->diffuse = light->highlight = 1e300;
                         light->position[0] = light->target[1] = 1e300;
                     }), true, "", [](CCorvalaDoc& d) {
                         EXPECT_LE(std::abs(ObjectAt(d, 1).m_dAngle), 360.0);
                         ASSERT_TRUE(d.m_composition.HasStageLights());
                         const StageLight* light = d.m_composition.m_pStageLights->GetLight(0);
                         EXPECT_LE(light->intensity, 1.0);
                         EXPECT_LE(light->position[0], 1000.0);
                     }});
    for (auto [what, put] : std::vector<std::pair<std::string, std::function<void(CCorvalaDoc&)>>>{
             {"draft coefficient", [](CCorvalaDoc& d) { ObjectAt(d, 0).m_dDraftCoef = -kInf; }},
             {"gamma", [](CCorvalaDoc& d) { ObjectAt(d, 1).m_adjust.m_dGamma[2] = -kInf; }},
             {"export scale", [](CCorvalaDoc& d) { d.m_composition.m_dExportScale = -kInf; }},
             {"position", [](CCorvalaDoc& d) { ObjectAt(d, 0).m_dOffsetY = std::nan(""); }}})
        cases.push_back({"not finite: " + what, ProjectBytes(put), false, unexpected});
    cases.push_back({"record marker damaged", ProjectBytes({}, [](auto& b) {
                         // id, file name, six doubles and 21 ints come before the first record's marker.
                         PutInt(b, 8 + 4 + 1 + std::strlen("astronaut.png") + 6 * 8 + 21 * 4, 0);
                     }), false, unexpected});
    // What follows the composition block is not read.
    cases.push_back({"trailing bytes", ProjectBytes({}, [](auto& b) { b.insert(b.end(), {0, 1, 2, 3, 4}); }), true,
                     "", [](CCorvalaDoc& d) { EXPECT_EQ(d.m_workspace.GetObjectList().GetCount(), 2); }});
    // A damaged picture opens blank, without a message.
    cases.push_back({"damaged picture", ProjectBytes({}, [](auto& b) {
                         b[Find(b, "IDAT", 1) + 12] ^= 0x5A;
                     }), true, "", [](CCorvalaDoc& d) {
                         const CCompObject& o = ObjectAt(d, 1);
                         EXPECT_TRUE(o.m_source.IsValid());
                         EXPECT_EQ(o.m_source.GetBits()[3], 0);
                         EXPECT_TRUE(d.IsModified());
                     }});
    // A damaged backdrop opens blank at its stored size, without a message.
    cases.push_back({"backdrop stored without its picture", TinyProjectClaiming(1000, 700), true, "",
                     [](CCorvalaDoc& d) {
                         ASSERT_NE(d.m_composition.m_pBackdrop, nullptr);
                         EXPECT_EQ(d.m_composition.m_nWorkWidth, 1000);
                         EXPECT_EQ(d.m_composition.m_nWorkHeight, 700);
                         const std::uint8_t* p = d.m_composition.m_pBackdrop;
                         EXPECT_EQ(std::count(p, p + 1000 * 700 * 3, 0), 1000 * 700 * 3);
                     }});
    // Sizes the program never writes: a working size whose long side is above 1000 pixels (the
    // backdrop's draft), with or without the picture to back it, and sources with a side beyond
    // any JPEG's (an .hpi picture, kept at its full size, is the largest).
    cases.push_back({"211 bytes claiming a 20000 x 20000 backdrop", TinyProjectClaiming(20000, 20000), false,
                     unexpected});
    cases.push_back({"working size 1001 x 1", TinyProjectClaiming(1001, 1), false, unexpected});
    cases.push_back({"backdrop picture of 6000 x 6000", TinyProjectClaiming(6000, 6000, BlankPng(6000, 6000)), false,
                     unexpected});
    cases.push_back({"backdrop picture of 1000 x 3", TinyProjectClaiming(1000, 3, BlankPng(1000, 3)), true, "",
                     [](CCorvalaDoc& d) { EXPECT_EQ(d.m_composition.m_nWorkWidth, 1000); }});
    cases.push_back({"picture claiming 30000 x 20000", ProjectBytes({}, [](auto& b) {
                         const std::size_t png = Find(b, "\x89PNG");
                         PutInt(b, png - 12, 30000);
                         PutInt(b, png - 8, 20000);
                     }), false, unexpected});
    cases.push_back({"source of 65501 x 1", ProjectBytes({}, [](auto& b) {
                         const std::size_t png = Find(b, "\x89PNG");
                         PutInt(b, png - 12, 65501);
                         PutInt(b, png - 8, 1);
                     }), false, unexpected});
    cases.push_back({"picture claiming 1000 x 1000", ProjectBytes({}, [](auto& b) {
                         const std::size_t png = Find(b, "\x89PNG");
                         PutInt(b, png - 12, 1000);
                         PutInt(b, png - 8, 1000);
                     }), true, "", [](CCorvalaDoc& d) {
                         // Lost, it comes back blank at its stored size, larger than the backdrop.
                         const CDib32& source = ObjectAt(d, 0).m_source;
                         ASSERT_TRUE(source.IsValid());
                         EXPECT_EQ(source.GetWidth(), 1000);
                         EXPECT_EQ(source.GetHeight(), 1000);
                         EXPECT_EQ(std::count(source.GetBits(), source.GetBits() + 1000 * 1000 * 4, 0),
                                   1000 * 1000 * 4);
                     }});
    // An empty file is not read: the project stays, under the file's name.
    cases.push_back({"zero length", {}, true, ""});

    const std::string reference = Path("reference.cvl");
    {
        CCorvalaDoc real;
        MakeProject(real, 48, 20);
        ASSERT_TRUE(real.SaveProject(reference));
    }
    CCorvalaDoc doc;
    doc.OnNewDocument();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(doc.OpenProject(reference));
        doc.SetPathName(Path("current.cvl"), false);
        doc.SetModifiedFlag(FALSE);
        doc.m_composition.SelectByIndex(0);
        doc.m_composition.PushPlacementUndo();
        const auto before = Stored(doc);
        const int lastId = LastObjectId();
        const CCompObject* firstObject = doc.m_workspace.GetObjectList().GetAt(0);
        const std::uint8_t* backdrop = doc.m_composition.m_pBackdrop;

        const std::string path = Path("hostile.cvl");
        WriteAll(path, c.bytes);
        messages.clear();
        const long baseKb = CurrentMemoryKb();
        ResetPeakMemory();
        EXPECT_EQ(doc.OpenProject(path) != FALSE, c.opens);
        EXPECT_LT(PeakMemoryKb() - baseKb, 64 * 1024);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty()) << messages.front();
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        }
        if (c.check)
            c.check(doc);
        if (c.bytes.empty()) {
            EXPECT_EQ(Stored(doc), before);
        }
        if (c.opens) {
            EXPECT_TRUE(doc.IsModified());
            EXPECT_EQ(doc.m_composition.m_pObjects, &doc.m_workspace.GetObjectList());
            continue;
        }
        EXPECT_EQ(Stored(doc), before);
        EXPECT_EQ(LastObjectId(), lastId);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.GetPathName(), Path("current.cvl"));
        EXPECT_TRUE(doc.m_composition.CanUndo());
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(0), firstObject);
        EXPECT_EQ(doc.m_composition.m_pBackdrop, backdrop);
    }
}

// Two lost pictures whose records claim 6000 x 6000, and a clone of one of them, come back blank
// at that size without taking it: opening the project (its draft render too) and saving it again
// never read the blanks' zeros, whose content is known, so each takes far less memory than one
// blank (144 MB) on any system; the saved project reads back with both blanks.
TEST_F(ProjectFileTest, LostPicturesTakeNoMemoryForTheirBlanksOpenedOrSaved)
{
    constexpr int kSide = 6000;
    const std::string path = Path("lost.cvl");
    WriteAll(path, ProjectBytes(
                       [](CCorvalaDoc& d) {
                           for (int i : {0, 1}) {
                               ObjectAt(d, i).m_dSizeX = ObjectAt(d, i).m_dSizeY = 0.05;
                               ObjectAt(d, i).m_dAngle = 0.0;
                           }
                           const int clone = d.m_workspace.CreateClone(ObjectAt(d, 1).m_nId);
                           ASSERT_GT(clone, 0);
                           CCompObject* made = d.m_workspace.GetObjectList().FindObjectById(clone);
                           made->m_dSizeX = 0.04;
                           made->m_dSizeY = 0.03;
                           made->m_dAngle = 20.0;
                       },
                       [](std::vector<std::uint8_t>& b) {
                           for (int n : {0, 1}) {
                               const std::size_t png = Find(b, "\x89PNG", n);
                               PutInt(b, png - 12, kSide);
                               PutInt(b, png - 8, kSide);
                           }
                       }));
    CCorvalaDoc doc;
    doc.OnNewDocument();
    const long reads = CDib32::BlankReadsForTesting();
    long base = CurrentMemoryKb();
    ResetPeakMemory();
    ASSERT_TRUE(doc.OpenProject(path));
    EXPECT_LT(PeakMemoryKb() - base, 64 * 1024);
    ASSERT_EQ(doc.m_workspace.GetObjectList().GetCount(), 3);
    for (int i : {0, 1}) {
        const CDib32& blank = std::as_const(ObjectAt(doc, i)).m_source;
        ASSERT_TRUE(blank.IsValid()) << i;
        EXPECT_EQ(blank.GetWidth(), kSide) << i;
        EXPECT_EQ(blank.GetHeight(), kSide) << i;
        EXPECT_TRUE(blank.IsBlank()) << i;
    }
    // The clone of a blank renders nothing, at the size its turn and scale give.
    const CCompObject& clone = ObjectAt(doc, 2);
    EXPECT_GT(clone.m_nRenderWidth, kSide * 0.04);
    EXPECT_GT(clone.m_nRenderHeight, kSide * 0.03);
    EXPECT_EQ(clone.m_nCropWidth, 0);
    EXPECT_FALSE(clone.m_rendered.IsValid());

    {
        // A second copy of a blank would take 141 MB more. On one thread, and with room for what
        // the address sanitizer holds back after it is freed (each picture's deflate has buffers
        // and a compressor of its own, each run of it on many threads), which counts as resident.
        const CWorkerPool::ScopedInline oneThread;
        base = CurrentMemoryKb();
        ResetPeakMemory();
        ASSERT_TRUE(doc.SaveProject(Path("again.cvl")));
        EXPECT_LT(PeakMemoryKb() - base, 96 * 1024);
    }
    EXPECT_EQ(CDib32::BlankReadsForTesting(), reads) << "the blanks' pixels were read";
    for (int i : {0, 1})
        EXPECT_TRUE(std::as_const(ObjectAt(doc, i)).m_source.IsBlank()) << i;

    CCorvalaDoc reopened;
    reopened.OnNewDocument();
    ASSERT_TRUE(reopened.OpenProject(Path("again.cvl")));
    for (int i : {0, 1}) {
        const CDib32& source = std::as_const(ObjectAt(reopened, i)).m_source;
        EXPECT_EQ(source.GetWidth(), kSide) << i;
        EXPECT_EQ(ObjectAt(reopened, i).m_nLostSourceWidth, 0) << i;
        // Written as the zeros it stands for.
        EXPECT_FALSE(source.IsBlank()) << i;
        const std::uint8_t* p = source.GetBits();
        const std::size_t n = static_cast<std::size_t>(kSide) * kSide * 4;
        EXPECT_EQ(std::count(p, p + n, 0), static_cast<std::ptrdiff_t>(n)) << i;
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

namespace {

// A grey-ramp source of w x h pixels, fully masked.
void AddRampSource(CCorvalaDoc& doc, int w, int h)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 7);
    doc.m_workspace.AddObjectFromRgb(rgb.data(), w, h, "ramp.png", 1.0, 0);
}

std::vector<std::uint8_t> SourceBytes(const CCompObject* object)
{
    const CDib32& s = object->m_source;
    return {s.GetBits(), s.GetBits() + static_cast<std::size_t>(s.GetWidth()) * s.GetHeight() * 4};
}

} // namespace

namespace {

// An .hpi file of a width x height picture of stripes, its mask a band across the middle.
std::vector<std::uint8_t> StripedHpi(int width, int height)
{
    KitPicture picture, mask;
    picture.width = mask.width = width;
    picture.height = mask.height = height;
    picture.bitsPerPixel = mask.bitsPerPixel = 24;
    EXPECT_EQ(picture.Allocate(), kKitOk);
    EXPECT_EQ(mask.Allocate(), kKitOk);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.pixels.get() + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = static_cast<std::uint8_t>(x / 64 % 2 ? 220 : 30);
            p[1] = static_cast<std::uint8_t>(y * 60);
            p[2] = 90;
            std::uint8_t* m = mask.pixels.get() + (static_cast<std::size_t>(y) * width + x) * 3;
            m[0] = m[1] = m[2] = (x > width / 4 && x < width * 3 / 4) ? 255 : 0;
        }
    std::vector<std::uint8_t> jpeg, png;
    EXPECT_EQ(kit::WriteJpeg(picture, jpeg), kKitOk);
    EXPECT_EQ(kit::WritePng(mask, png), kKitOk);
    std::vector<std::uint8_t> h = {0x89, 'H', 'P', 'I', 0, 0, 0, 0};
    auto put32 = [&h](std::size_t v) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(100);
    put32(28);
    put32(jpeg.size());
    put32(28 + jpeg.size());
    put32(png.size());
    h.insert(h.end(), jpeg.begin(), jpeg.end());
    h.insert(h.end(), png.begin(), png.end());
    return h;
}

} // namespace

// A project holding one object of every kind the program makes, each at the largest size its
// path gives and none square, opens again as it was saved: a draft source (long side 1000), an
// .hpi picture kept at its full size (a JPEG's widest), a text object as wide as its line, a
// clone and a shadow clone (no picture of their own), an object with a knock-out plane (the
// working size) and the backdrop taken as a source.
TEST_F(ProjectFileTest, EveryKindOfObjectTheProgramMakesOpensAgain)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    CComposition& comp = doc.m_composition;
    CSourceWorkspace& ws = doc.m_workspace;
    std::vector<std::uint8_t> back(1000 * 750 * 3);
    for (std::size_t i = 0; i < back.size(); ++i)
        back[i] = static_cast<std::uint8_t>(i * 13 / 7);
    comp.SetBackdrop(back.data(), 1000, 750);
    comp.m_strBackdropFile = "/photos/back.jpg";

    std::vector<std::uint8_t> portrait(667 * 1000 * 3);
    for (std::size_t i = 0; i < portrait.size(); ++i)
        portrait[i] = static_cast<std::uint8_t>(i % 251);
    ws.AddObjectFromRgb(portrait.data(), 667, 1000, "/photos/portrait.jpg", 3.0, 0);
    const int draft = ws.GetCurrentObjectId();
    {
        CDib32& source = ws.GetCurrentObject()->m_source;
        for (int y = 100; y < 900; ++y)
            for (int x = 100; x < 500; ++x)
                source.GetBits()[(static_cast<std::size_t>(y) * 667 + x) * 4 + 3] = 255;
    }

    const std::string hpi = Path("wide.hpi");
    WriteAll(hpi, StripedHpi(CCompObject::kMaxSourceSide, 3));
    dialogAnswer = hpi;
    doc.OnLoadPng32();
    const int full = ws.GetCurrentObjectId();
    ASSERT_NE(full, draft);
    ASSERT_EQ(ws.GetCurrentObject()->m_source.GetWidth(), CCompObject::kMaxSourceSide);

    const int text = ws.AddTextObject(std::string(120, 'W'), 1, 1, "Arial", RGB(200, 20, 90), 1);
    ASSERT_NE(text, 0);
    ASSERT_GT(ws.GetObjectList().FindObjectById(text)->m_source.GetWidth(), 20000);
    const int clone = ws.CreateClone(draft);
    const int shadow = ws.CreateShadowClone(full, comp.m_main.GetWidth(), comp.m_main.GetHeight());
    ASSERT_NE(clone, 0);
    ASSERT_NE(shadow, 0);
    ws.AddObjectFromRgb(portrait.data(), 1000, 667, "/photos/landscape.jpg", 3.0, 0);
    const int knockOut = ws.GetCurrentObjectId();
    comp.SelectById(knockOut);
    ASSERT_TRUE(comp.CreateSelectedKnockOutMask());
    const int fromBackdrop = ws.AddObjectFromBackdrop(comp.m_pBackdrop, comp.m_nWorkWidth, comp.m_nWorkHeight,
                                                      comp.m_dExportScale, comp.m_strBackdropFile);
    ASSERT_NE(fromBackdrop, 0);
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    comp.RenderDraft();

    const std::string path = Path("every-kind.cvl");
    ASSERT_TRUE(doc.SaveProject(path));
    CCorvalaDoc reopened;
    reopened.OnNewDocument();
    messages.clear();
    ASSERT_TRUE(reopened.OpenProject(path));
    EXPECT_TRUE(messages.empty()) << messages.front();

    const CObjectList& before = ws.GetObjectList();
    const CObjectList& after = reopened.m_workspace.GetObjectList();
    ASSERT_EQ(after.GetCount(), 7);
    for (int id : {draft, full, text, clone, shadow, knockOut, fromBackdrop}) {
        SCOPED_TRACE(id);
        const CCompObject* a = before.FindObjectById(id);
        const CCompObject* b = after.FindObjectById(id);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->m_source.GetWidth(), a->m_source.GetWidth());
        ASSERT_EQ(b->m_source.GetHeight(), a->m_source.GetHeight());
        if (a->m_source.IsValid()) {
            const std::size_t bytes = static_cast<std::size_t>(a->m_source.GetWidth()) * a->m_source.GetHeight() * 4;
            EXPECT_EQ(std::memcmp(a->m_source.GetBits(), b->m_source.GetBits(), bytes), 0);
        }
        EXPECT_EQ(b->m_strText, a->m_strText);
        EXPECT_EQ(b->m_nCloneOf, a->m_nCloneOf);
        EXPECT_EQ(b->m_nShadowCloneOf, a->m_nShadowCloneOf);
        EXPECT_EQ(b->m_knockOut.IsValid(), a->m_knockOut.IsValid());
    }
    const CCompObject* knocked = after.FindObjectById(knockOut);
    ASSERT_TRUE(knocked->m_knockOut.IsValid());
    EXPECT_EQ(knocked->m_knockOut.GetWidth(), 1000);
    EXPECT_EQ(knocked->m_knockOut.GetHeight(), 750);
    EXPECT_EQ(after.FindObjectById(clone)->m_nCloneOf, draft);
    EXPECT_EQ(after.FindObjectById(shadow)->m_nShadowCloneOf, full);
    EXPECT_EQ(reopened.m_composition.m_nWorkWidth, 1000);
    EXPECT_EQ(reopened.m_composition.m_nWorkHeight, 750);
    EXPECT_EQ(std::memcmp(reopened.m_composition.m_pBackdrop, comp.m_pBackdrop, back.size()), 0);
}

// Opening a project while a source is edited returns to composition editing, and objects made
// afterwards get ids above every id in the file, whatever the counter said before.
TEST_F(ProjectFileTest, OpenedProjectIsComposedAndNewIdsFollowItsHighest)
{
    const std::string path = Path("ids.cvl");
    {
        CCorvalaDoc saved;
        saved.OnNewDocument();
        SetLastObjectId(40);
        AddRampSource(saved, 8, 6);
        AddRampSource(saved, 8, 6);
        ASSERT_EQ(saved.m_workspace.GetCurrentObjectId(), 42);
        ASSERT_TRUE(saved.SaveProject(path));
    }
    CCorvalaDoc doc;
    doc.OnNewDocument();
    SetLastObjectId(0);
    AddRampSource(doc, 8, 6);
    doc.SetEditMode(CCorvalaDoc::EditSource);
    ASSERT_TRUE(doc.OpenProject(path));
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
    AddRampSource(doc, 4, 4);
    EXPECT_EQ(doc.m_workspace.GetCurrentObjectId(), 43);
}

// Saving puts back the colours kept for a temporary colour adjustment (the mask drawn since
// stays) and ends the adjustment: the file holds the unadjusted colours.
TEST_F(ProjectFileTest, SavingEndsATemporaryAdjustmentAndStoresTheOriginalColours)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    AddRampSource(doc, 8, 6);
    doc.SetEditMode(CCorvalaDoc::EditSource);
    CSourceWorkspace& ws = doc.m_workspace;
    CCompObject* object = ws.GetCurrentObject();
    ASSERT_NE(object, nullptr);
    std::vector<std::uint8_t> expected = SourceBytes(object);
    ws.SaveTempOriginal();
    ws.GetTempAdjustment().m_nHue = 60;
    CDib32& source = object->m_source;
    for (std::size_t i = 0; i < expected.size(); i += 4) {
        source.GetBits()[i] = static_cast<std::uint8_t>(255 - source.GetBits()[i]); // the adjusted colours
        source.GetBits()[i + 3] = expected[i + 3] = static_cast<std::uint8_t>(i % 3 ? 255 : 0); // a new mask
    }
    const std::string path = Path("adjusted.cvl");
    ASSERT_TRUE(doc.SaveProject(path));
    EXPECT_FALSE(ws.GetTempAdjustment().HasAny());
    EXPECT_EQ(ws.GetTempOriginal(), nullptr);
    EXPECT_EQ(SourceBytes(object), expected);

    CCorvalaDoc loaded;
    loaded.OnNewDocument();
    ASSERT_TRUE(loaded.OpenProject(path));
    ASSERT_EQ(loaded.m_workspace.GetObjectList().GetCount(), 1);
    EXPECT_EQ(SourceBytes(loaded.m_workspace.GetObjectList().GetAt(0)), expected);
}
