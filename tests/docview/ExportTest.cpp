#include "DocviewFixture.h"
#include "platform/base/CommandIds.h"

#include "dialogs/ProgressDlg.h"
#include "composition/DisplacementMap.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/MemoryBudget.h"
#include "platform/qt/EventLoopWait.h"
#include "tests/support/PressCancelWhenTheProgressShows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTimer>

#include "platform/base/ReplaceFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/WaitDeadline.h"

#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr COLORREF kFlat = RGB(200, 60, 30);
constexpr COLORREF kRight = RGB(30, 90, 200);

// What ImageMagick reads: format, size, channels, and the raw pixels as 8-bit RGBA.
struct Picture {
    std::string format;
    int width = 0;
    int height = 0;
    std::string channels;
    std::string density;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* At(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

QByteArray Run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/convert"), args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

Picture ReadWithImageMagick(const std::string& path, bool pixels = false)
{
    Picture pic;
    const QString file = QString::fromStdString(path);
    const QStringList info = QString::fromUtf8(Run({file + QStringLiteral("[0]"), QStringLiteral("-units"),
                                                    QStringLiteral("PixelsPerInch"), QStringLiteral("-format"),
                                                    QStringLiteral("%m|%w|%h|%[channels]|%x"),
                                                    QStringLiteral("info:")}))
                                 .split(QLatin1Char('|'));
    if (info.size() < 5)
        return pic;
    pic.format = info[0].toStdString();
    pic.width = info[1].toInt();
    pic.height = info[2].toInt();
    pic.channels = info[3].toStdString();
    pic.density = info[4].trimmed().toStdString();
    if (pixels) {
        const QByteArray raw = Run({file, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
        pic.rgba.assign(raw.begin(), raw.end());
    }
    return pic;
}

// One pixel of the file as ImageMagick reads it, red, green, blue, alpha.
std::vector<std::uint8_t> PixelAt(const std::string& path, int x, int y)
{
    const QByteArray raw = Run({QString::fromStdString(path), QStringLiteral("-crop"),
                                QStringLiteral("1x1+%1+%2").arg(x).arg(y), QStringLiteral("-depth"),
                                QStringLiteral("8"), QStringLiteral("rgba:-")});
    return {raw.begin(), raw.end()};
}

void ExpectColor(const std::string& path, int x, int y, COLORREF color, const char* where)
{
    const std::vector<std::uint8_t> p = PixelAt(path, x, y);
    ASSERT_EQ(p.size(), 4u) << where;
    // JPEG may move a flat colour by a step or two.
    EXPECT_NEAR(p[0], GetRValue(color), 3) << where;
    EXPECT_NEAR(p[1], GetGValue(color), 3) << where;
    EXPECT_NEAR(p[2], GetBValue(color), 3) << where;
}

// A picture of `color` on its left half and `right` on its right half.
bool WriteHalvesPicture(const std::string& path, int width, int height, COLORREF color, COLORREF right)
{
    CImageFile image;
    if (image.Create(width, height, 24) != 0 || image.FillSolid(color) != 0)
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) {
            std::uint8_t* p = image.GetBits() + image.GetRowBytes() * y + x * 3;
            p[0] = GetRValue(right);
            p[1] = GetGValue(right);
            p[2] = GetBValue(right);
        }
    return image.Save(path) == 0;
}

std::vector<std::string> FilesIn(const QTemporaryDir& dir)
{
    std::vector<std::string> names;
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        names.push_back(name.toStdString());
    return names;
}

struct ExportTest : DocviewFixture {
    CCorvalaDoc doc;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        doc.OnNewDocument();
    }

    // A flat backdrop of draft size whose original file has the full size, as an import leaves it;
    // with `right`, its right half has that colour.
    void SetBackdrop(int draftWidth, int draftHeight, int fullWidth, int fullHeight, const char* name = "back.png",
                     COLORREF right = kFlat)
    {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(draftWidth) * draftHeight * 3);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            const COLORREF c = static_cast<int>(i / 3 % draftWidth) < draftWidth / 2 ? kFlat : right;
            rgb[i] = GetRValue(c);
            rgb[i + 1] = GetGValue(c);
            rgb[i + 2] = GetBValue(c);
        }
        doc.m_composition.SetBackdrop(rgb.data(), draftWidth, draftHeight);
        if (fullWidth > 0) {
            const std::string file = Path(name);
            ASSERT_TRUE(WriteHalvesPicture(file, fullWidth, fullHeight, kFlat, right));
            doc.m_composition.m_strBackdropFile = file;
            doc.m_composition.m_dExportScale = static_cast<double>(fullWidth) / draftWidth;
        }
    }

    // A 20 x 10 source that is all object.
    void AddOpaqueSource(const std::string& file)
    {
        std::vector<std::uint8_t> rgb(20 * 10 * 3, 90);
        doc.m_workspace.AddObjectFromRgb(rgb.data(), 20, 10, file, 2.0, 0);
        CDib32& source = doc.m_workspace.GetCurrentObject()->m_source;
        for (int i = 0; i < 20 * 10; ++i)
            source.GetBits()[i * 4 + 3] = 255;
    }
};

} // namespace

TEST_F(ExportTest, DraftIsTheWorkingSizeAndFullResolutionTheOriginalSize)
{
    SetBackdrop(1000, 750, 4000, 3000);
    WriteProfileString("Document", "outPath", "/somewhere/else");

    dialogAnswer = Path("draft.jpg");
    doc.OnExportDraft();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Save Draft Image");
    EXPECT_EQ(dialogs[0].filter, "JPG File (*.jpg)|*.jpg|Portable Graphics (*.png)|*.png|Windows Bitmap "
                                 "(*.bmp)|*.bmp|Tif File (*.tif)|*.tif|Targa File (*.tga)|*.tga||");
    EXPECT_EQ(dialogs[0].defaultExt, "*.jpg");
    EXPECT_TRUE(dialogs[0].save && dialogs[0].overwritePrompt);
    EXPECT_EQ(dialogs[0].folder, "/somewhere/else");
    EXPECT_EQ(GetProfileString("Document", "outPath", ""), dir.path().toStdString());
    const Picture draft = ReadWithImageMagick(Path("draft.jpg"));
    EXPECT_EQ(draft.format, "JPEG");
    EXPECT_EQ(draft.width, 1000);
    EXPECT_EQ(draft.height, 750);
    ExpectColor(Path("draft.jpg"), 500, 375, kFlat, "draft");

    dialogAnswer = Path("full.jpg");
    doc.OnExportFullResolution();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].title, "Save Full Resolution Image");
    // Read at an eighth of its size: the file still declares its full size.
    CImageFile full;
    full.SetPreviewSize(500, 375);
    ASSERT_EQ(full.Load(Path("full.jpg")), 0);
    EXPECT_EQ(full.m_type, CImageFile::kJpeg);
    EXPECT_EQ(full.m_fullWidth, 4000);
    EXPECT_EQ(full.m_fullHeight, 3000);
    const std::uint8_t* corner =
        full.GetBits() + full.GetRowBytes() * (full.GetHeight() - 1) + (full.GetWidth() - 1) * 3;
    EXPECT_NEAR(corner[0], GetRValue(kFlat), 3);
    EXPECT_NEAR(corner[2], GetBValue(kFlat), 3);
    EXPECT_TRUE(messages.empty());
    // The composition is back at the draft.
    EXPECT_EQ(doc.m_composition.m_main.GetWidth(), 1000);
}

// The export dialogs store the chosen folder at their OK, whether the write then succeeds or not;
// a write without a dialog leaves it alone.
TEST_F(ExportTest, TheExportDialogsStoreTheChosenFolderAtOK)
{
    SetBackdrop(40, 30, 80, 60);
    const struct {
        const char* what;
        std::function<void(const std::string&)> write;
        bool dialog;
    } writers[] = {
        {"draft", [&](const std::string& path) { dialogAnswer = path; doc.OnExportDraft(); }, true},
        {"full resolution", [&](const std::string& path) { dialogAnswer = path; doc.OnExportFullResolution(); },
         true},
        {"anaglyph draft", [&](const std::string& path) { doc.ExportAnaglyphDraft(path); }, false},
    };
    QDir().mkpath(dir.filePath("out"));
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        WriteProfileString("Document", "outPath", "/before");
        messages.clear();
        w.write(Path("missing/picture.png"));
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(GetProfileString("Document", "outPath", ""), w.dialog ? Path("missing") : "/before");
        w.write(Path("out/picture.png"));
        EXPECT_TRUE(QFile::exists(dir.filePath("out/picture.png")));
        EXPECT_EQ(GetProfileString("Document", "outPath", ""), w.dialog ? Path("out") : "/before");
        QFile::remove(dir.filePath("out/picture.png"));
    }
}

TEST_F(ExportTest, ProposedNameIsTheProjectNameOrTheTitleCutAtTheFirstSeparator)
{
    SetBackdrop(40, 30, 0, 0);
    const struct {
        const char* title;
        const char* project;
        bool draft;
        const char* proposed;
    } cases[] = {
        {"My Picture", "", true, "My_Draft"},
        {"Beach#2", "", true, "Beach_Draft"},
        {"50%", "", true, "50_Draft"},
        {"a;b", "", true, "a_Draft"},
        {"dir/name", "", true, "dir_Draft"},
        {"dir\\name", "", true, "dir_Draft"},
        {"Plain", "", true, "Plain_Draft"},
        {"My Picture", "", false, "My"},
        {"ignored", "/home/me/projects/holiday trip.cvl", true, "holiday trip"},
        {"ignored", "/home/me/projects/holiday.v2.cvl", false, "holiday.v2"},
    };
    dialogAnswer.reset(); // Cancel: nothing is rendered or written
    for (const auto& c : cases) {
        doc.SetTitle(c.title);
        doc.m_strPathName = c.project;
        if (c.draft)
            doc.OnExportDraft();
        else
            doc.OnExportFullResolution();
        ASSERT_FALSE(dialogs.empty());
        EXPECT_EQ(dialogs.back().fileName, c.proposed) << c.title << " / " << c.project;
    }
    EXPECT_TRUE(FilesIn(dir).empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportTest, TypedExtensionChoosesTheFormat)
{
    SetBackdrop(40, 30, 0, 0);
    const struct {
        const char* typed;
        const char* written;
        const char* format;
    } cases[] = {
        {"a.png", "a.png", "PNG"},   {"b.bmp", "b.bmp", "BMP3"},   {"c.tif", "c.tif", "TIFF"},
        {"d.tga", "d.tga", "TGA"},   {"e.JPG", "e.JPG", "JPEG"},  {"f", "f.jpg", "JPEG"},
        {"g.gif", "g.gif", "GIF"},
    };
    for (const auto& c : cases) {
        dialogAnswer = Path(c.typed);
        doc.OnExportDraft();
        const Picture pic = ReadWithImageMagick(Path(c.written));
        EXPECT_EQ(pic.format, c.format) << c.typed;
        EXPECT_EQ(pic.width, 40) << c.typed;
        EXPECT_EQ(pic.height, 30) << c.typed;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportTest, FailedWriteSaysSoAndKeepsTheExistingFile)
{
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    for (const char* name : {"old.jpg", "my.old.xyz"}) {
        QFile f(QString::fromStdString(Path(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Wider than a JPEG can be: the encoder fails after the file was opened.
    SetBackdrop(70000, 1, 0, 0);
    // An extension that names no format the program writes is named as the reason: the part of the
    // name after its last dot.
    const std::pair<const char*, std::string> failures[] = {
        {"old.jpg", ""},
        {"my.old.xyz", "Corvala does not write pictures of the type \".xyz\": the extension chooses the format (.jpg, "
                    ".png, .bmp, .tif, .tga).\n\n"},
    };
    for (const auto& [name, reason] : failures) {
        messages.clear();
        dialogAnswer = Path(name);
        doc.OnExportDraft();
        ASSERT_EQ(messages.size(), 1u) << name;
        EXPECT_EQ(messages[0], "Error Saving Image\nCorvala can't write the image file. An existing file of that name "
                               "was left as it was.\n\n" +
                                   reason + "File: " + Path(name));
        EXPECT_EQ(ReadAll(Path(name)), old) << name;
    }
    // A write that fails part way (past the file-size limit, as on a full disk) too.
    SetBackdrop(40, 30, 0, 0);
    messages.clear();
    dialogAnswer = Path("old.jpg");
    {
        const testkit::ScopedFileSizeLimit full(100);
        doc.OnExportDraft();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error Saving Image\nCorvala can't write the image file. An existing file of that name "
                           "was left as it was.\n\nFile too large.\n\nFile: " +
                               Path("old.jpg"));
    EXPECT_EQ(ReadAll(Path("old.jpg")), old);
    // No temporary file stays behind.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"my.old.xyz", "old.jpg"}));

    messages.clear();
    dialogAnswer = Path("missing-folder/x.jpg");
    doc.OnExportDraft();
    EXPECT_EQ(messages.size(), 1u);
}

// An export to a named pipe or a socket leaves it as it is and says why.
TEST_F(ExportTest, AnExportNeverReplacesAPipeOrASocket)
{
    SetBackdrop(40, 30, 0, 0);
    for (const testkit::SpecialFile& special : testkit::kSpecialFiles) {
        SCOPED_TRACE(special.kind);
        const std::string path = Path("special.png");
        ASSERT_TRUE(testkit::MakeSpecialFile(special, path));
        messages.clear();
        dialogAnswer = path;
        doc.OnExportDraft();
        EXPECT_EQ(testkit::TypeOf(path), special.type);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Error Saving Image\nCorvala can't write the image file. An existing file of that "
                               "name was left as it was.\n\nIt is " +
                                   std::string(special.kind) + ": only a regular file is replaced.\n\nFile: " + path);
        // The next export gives its own reason, not the pipe's: here, a format the program does
        // not write.
        messages.clear();
        dialogAnswer = Path("picture.webp");
        doc.OnExportDraft();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Error Saving Image\nCorvala can't write the image file. An existing file of that "
                               "name was left as it was.\n\nCorvala does not write pictures of the type \".webp\": "
                               "the extension chooses the format (.jpg, .png, .bmp, .tif, .tga).\n\nFile: " +
                                   Path("picture.webp"));
        ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    }
    EXPECT_TRUE(FilesIn(dir).empty());
}

// Exports replace a file as project saves do: a link stays a link and the file it names gets the
// picture, the file keeps its permission bits, and what a killed export of the same file left is
// removed; the user's own files beside it stay.
TEST_F(ExportTest, ExportsKeepLinksAndPermissionsAndRemoveLeftoversOfKilledExports)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    SetBackdrop(100, 75, 200, 150, "real/back.png");
    doc.m_composition.RenderDraft();
    const std::string real = Path("real/out.jpg"), link = Path("out.jpg");
    const std::string leftover = Path("real/.out.jpg" + std::string(replacefile::kTemporaryMark) + "0123abcd");
    const std::string userCopy = Path("real/out.jpg.Backup");
    ASSERT_EQ(::symlink("real/out.jpg", link.c_str()), 0);
    const std::vector<std::uint8_t> jpegHead = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    const std::vector<std::pair<const char*, std::function<void()>>> exports = {
        {"draft", [&] { dialogAnswer = link; doc.OnExportDraft(); }},
        {"full resolution", [&] { dialogAnswer = link; doc.OnExportFullResolution(); }},
        {"side by side", [&] { EXPECT_TRUE(doc.ExportSideBySideFull(link)); }},
    };
    for (const auto& [name, run] : exports) {
        SCOPED_TRACE(name);
        for (const std::string& file : {real, leftover, userCopy}) {
            QFile f(QString::fromStdString(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(jpegHead.data()), static_cast<qint64>(jpegHead.size()));
        }
        ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
        run();
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(ReadWithImageMagick(real).format, "JPEG");
        EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
        EXPECT_FALSE(std::filesystem::exists(leftover));
        EXPECT_EQ(ReadAll(userCopy), jpegHead);
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.jpg"});
    }
}

TEST_F(ExportTest, FailedFullResolutionRenderShowsItsMessageAndReturnsToTheDraft)
{
    const std::string missingSource = Path("gone.jpg");
    const std::string missingBackdrop = Path("nobackdrop.png");
    // A JPEG header of 49000 x 49000 pixels and nothing more: there, but damaged.
    const std::string damagedBackdrop = Path("damaged.jpg");
    {
        const char header[] = {'\xFF', '\xD8', '\xFF', '\xC0', 0, 11, 8, '\xBF', '\x68', '\xBF', '\x68', 1, 1, 0x11, 0,
                               '\xFF', '\xDA', 0, 8, 1, 1, 0, 0, 63, 0};
        QFile file(QString::fromStdString(damagedBackdrop));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(header, sizeof header);
    }
    const struct {
        const char* name;
        std::function<void(ExportTest&)> setup;
        std::string message;
    } cases[] = {
        {"no backdrop file", [](ExportTest& t) { t.doc.m_composition.m_strBackdropFile.clear(); },
         "No Backdrop yet.\nYou didn't add a Backdrop Image to the composition yet.\n(See left pane in Corvala)\n"
         "The Backdrop Image will determine the Full Resolution Size"},
        {"backdrop original missing", [&](ExportTest& t) { t.doc.m_composition.m_strBackdropFile = missingBackdrop; },
         "Error: Missing Original file\nCorvala can't find one or more original files. The original files are not "
         "saved with the project.\n\nMissing File: " +
             missingBackdrop},
        // There but unreadable: the original is missing as far as the render goes.
        {"backdrop original damaged", [&](ExportTest& t) { t.doc.m_composition.m_strBackdropFile = damagedBackdrop; },
         "Error: Missing Original file\nCorvala can't find one or more original files. The original files are not "
         "saved with the project.\n\nMissing File: " +
             damagedBackdrop},
        {"source original missing",
         [&](ExportTest& t) {
             t.AddOpaqueSource(missingSource);
             t.doc.m_composition.RenderDraft();
         },
         "Error: Missing Original file\nCorvala can't find one or more original files. The original files are not "
         "saved with the project.\n\nMissing File: " +
             missingSource},
        {"cancelled", [](ExportTest&) { PressCancelWhenTheProgressShows(); },
         "Operation was Stopped\nThe rendering was interrupted by user."},
    };
    for (const auto& c : cases) {
        doc.OnNewDocument();
        SetBackdrop(100, 75, 200, 150);
        c.setup(*this);
        messages.clear();
        dialogAnswer = Path("out.jpg");
        doc.OnExportFullResolution();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0], c.message) << c.name;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.jpg")))) << c.name;
        EXPECT_EQ(doc.m_composition.m_main.GetWidth(), 100) << c.name;
        EXPECT_EQ(doc.m_composition.m_main.GetHeight(), 75) << c.name;
    }
    // The progress dialog is gone and the application usable again.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<CProgressDlg*>(w) && w->isVisible());
}

// New drops the backdrop's file with its picture: the render of the new project has no backdrop
// to read, and a save of it names none.
TEST_F(ExportTest, NewLeavesNoBackdropFileBehind)
{
    SetBackdrop(100, 75, 200, 150, "old-backdrop.png");
    doc.OnNewDocument();
    messages.clear();
    EXPECT_FALSE(doc.ExportSideBySideFull(Path("out.jpg")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No Backdrop yet.\nYou didn't add a Backdrop Image to the composition yet.\n(See left "
                           "pane in Corvala)\nThe Backdrop Image will determine the Full Resolution Size");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.jpg"))));

    ASSERT_TRUE(doc.SaveProject(Path("new.cvl")));
    const QByteArray saved = [&] {
        QFile f(QString::fromStdString(Path("new.cvl")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_FALSE(saved.contains("old-backdrop.png"));
}

// A render that runs out of memory (here an object whose picture at full resolution would pass
// the largest picture, 200 times the draft's sides) gets the program's memory report and returns
// to the draft.
TEST_F(ExportTest, FullResolutionRenderOutOfMemoryIsTheProgramsMemoryReport)
{
    SetBackdrop(10, 8, 2000, 1600);
    AddOpaqueSource("");
    CCompObject& object = *doc.m_workspace.GetCurrentObject();
    object.m_dSizeX = object.m_dSizeY = 8.0;
    object.MarkChanged();
    doc.m_composition.RenderDraft();
    ASSERT_TRUE(doc.m_composition.m_main.IsValid());
    dialogAnswer = Path("out.jpg");
    doc.OnExportFullResolution();
    EXPECT_EQ(messages, std::vector<std::string>{"Out of memory."});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.jpg"))));
    EXPECT_EQ(doc.m_composition.m_main.GetWidth(), 10);
}

// An object whose liquify map moves by about the largest float (a damaged project's map, brought
// to its picture's size as it is read) exports at full resolution, its map rescaled again to the
// original's size, in PNG and JPEG.
TEST_F(ExportTest, AMapOfHugeMovesExportsAtFullResolution)
{
    SetBackdrop(100, 80, 300, 240);
    const std::string original = Path("original.png");
    ASSERT_TRUE(WriteHalvesPicture(original, 40, 20, kFlat, RGB(200, 30, 60)));
    AddOpaqueSource(original);
    CCompObject& object = *doc.m_workspace.GetCurrentObject();
    CDib32 small;
    small.Create(2, 3);
    object.m_pLiquify = std::make_unique<CDisplacementMap>();
    object.m_pLiquify->Init(2, 3, small);
    const float big = 3e38f;
    const DisplacementCell cells[6] = {{big, -big}, {-big, big}, {big, big}, {-big, -big}, {0.0f, big}, {-big, 0.0f}};
    std::copy(cells, cells + 6, object.m_pLiquify->GetCells());
    object.ReapplyLiquifyAfterLoad();
    object.m_dSizeX = object.m_dSizeY = 1.0;
    object.MarkChanged();
    doc.m_composition.RenderDraft();
    for (const char* name : {"full.png", "full.jpg"}) {
        dialogAnswer = Path(name);
        doc.OnExportFullResolution();
        EXPECT_TRUE(messages.empty()) << name;
        const Picture full = ReadWithImageMagick(Path(name));
        EXPECT_EQ(full.width, 300) << name;
        EXPECT_EQ(full.height, 240) << name;
    }
}

// An original that is there but does not fit in the memory left (a PNG, read by the PNG reader,
// and a JPEG, through the image-file object) gets the memory report, not "Missing Original".
TEST_F(ExportTest, OriginalThatDoesNotFitInMemoryIsTheProgramsMemoryReport)
{
    // Noise, so that the files stay large.
    QImage noise(700, 500, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            noise.setPixel(x, y, state >> 8);
        }
    for (const char* name : {"big.png", "big.jpg"}) {
        SCOPED_TRACE(name);
        const std::string original = Path(name);
        ASSERT_TRUE(noise.save(QString::fromStdString(original), nullptr, 95));
        doc.OnNewDocument();
        SetBackdrop(100, 75, 200, 150);
        AddOpaqueSource(original);
        doc.m_composition.RenderDraft();
        messages.clear();
        dialogAnswer = Path("out.jpg");
        // Less than either file, more than the backdrop's pixels.
        ASSERT_GT(QFileInfo(QString::fromStdString(original)).size(), 300 << 10);
        kit::SetAvailableMemoryForTesting(200u << 10);
        doc.OnExportFullResolution();
        kit::SetAvailableMemoryForTesting(0);
        EXPECT_EQ(messages, std::vector<std::string>{"Out of memory."});
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.jpg"))));
        EXPECT_EQ(doc.m_composition.m_main.GetWidth(), 100);
    }
}

// The export's full-size picture and the blocks its render kept for its passes go back to the
// system when the command ends, not at the program's next idle time.
TEST_F(ExportTest, FullResolutionExportGivesItsMemoryBack)
{
    SetBackdrop(100, 75, 2000, 1500);
    AddOpaqueSource("");
    doc.m_composition.RenderDraft();
    CBufferPool::Instance().Trim();
    dialogAnswer = Path("out.png");
    doc.OnExportFullResolution();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("out.png"))));
    EXPECT_EQ(CBufferPool::Instance().GetKeptBytes(), 0u);
}

TEST_F(ExportTest, FullResolutionExportFromSourceEditingEndsInCompositionEditing)
{
    SetBackdrop(100, 75, 200, 150);
    AddOpaqueSource("");
    doc.SetEditMode(CCorvalaDoc::EditSource);
    ASSERT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    doc.ExportAnaglyphFull(Path("flat.png"));
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
    EXPECT_EQ(ReadWithImageMagick(Path("flat.png")).width, 200);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportTest, FullResolutionFileIsWrittenWhileTheEventLoopTurns)
{
    SetBackdrop(100, 75, 200, 150);
    AddOpaqueSource("");
    // The write is held until a timer of this thread has fired after it began: written on this
    // thread, or without the events handled meanwhile, it would wait for ever (here: a minute).
    std::mutex mutex;
    std::condition_variable wake;
    bool writing = false, tickedWhileWriting = false;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        std::lock_guard lock(mutex);
        if (writing) {
            tickedWhileWriting = true;
            wake.notify_all();
        }
    });
    bool writeWaitedInVain = false;
    CEventLoopWait::SetJobWrapperForTesting([&](const std::function<void()>& job) {
        {
            std::unique_lock lock(mutex);
            writing = true;
            writeWaitedInVain = !testkit::WaitOn(wake, lock, [&] { return tickedWhileWriting; },
                                                 "a timer tick on the window's thread during the write");
        }
        job();
    });
    timer.start();
    const bool written = doc.ExportAnaglyphFull(Path("flat.png"));
    timer.stop();
    CEventLoopWait::SetJobWrapperForTesting({});
    EXPECT_FALSE(writeWaitedInVain);
    EXPECT_TRUE(tickedWhileWriting);
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadWithImageMagick(Path("flat.png")).width, 200);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportTest, StereoExportsSideBySideAsJpegAndAnaglyphInTheChosenFormat)
{
    // Two colours side by side. At full size the second eye's view moves by the depth times
    // 1.5 (the long side over 1000): 75 pixels, so columns 750..824 show the left colour in that
    // view and the right colour in the main view (moved by the draft's 50, it would end at 799).
    SetBackdrop(1000, 666, 1500, 1000, "back.png", kRight);
    doc.m_composition.m_nStereoDepth = 50;
    doc.m_composition.BeginStereoMode();
    doc.m_composition.RenderDraft();

    // A JPEG whatever the name, under the name as given.
    for (const auto& [given, written] : {std::pair{"pair.jps", "pair.jps"}, std::pair{"pair.png", "pair.png"}}) {
        EXPECT_TRUE(doc.ExportSideBySideFull(Path(given))) << given;
        const std::vector<std::uint8_t> bytes = ReadAll(Path(written));
        ASSERT_GT(bytes.size(), 3u) << written;
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        const Picture pair = ReadWithImageMagick(Path(written));
        EXPECT_EQ(pair.format, "JPEG");
        EXPECT_EQ(pair.width, 3000);
        EXPECT_EQ(pair.height, 1000);
        // Both views keep their colours (no anaglyph was made of them), the second eye's on the left.
        ExpectColor(Path(written), 300, 500, kFlat, "left view");
        ExpectColor(Path(written), 810, 500, kFlat, "left view, moved right");
        ExpectColor(Path(written), 1500 + 810, 500, kRight, "right view, in place");
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("pair.png.jpg"))));

    // The anaglyph combines the views, and the draft afterwards is an anaglyph again.
    EXPECT_TRUE(doc.ExportAnaglyphFull(Path("anaglyph.png")));
    const Picture anaglyph = ReadWithImageMagick(Path("anaglyph.png"));
    EXPECT_EQ(anaglyph.format, "PNG");
    EXPECT_EQ(anaglyph.width, 1500);
    const std::vector<std::uint8_t> p = PixelAt(Path("anaglyph.png"), 300, 500);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NE(p[0], GetRValue(kFlat));
    EXPECT_EQ(doc.m_composition.m_main.GetWidth(), 1000);
    const std::uint8_t* draft = doc.m_composition.m_main.GetBits() + (333 * 1000 + 200) * 4;
    EXPECT_EQ(draft[2], p[0]);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportTest, FailedSideBySideRenderLeavesTheDraftAnAnaglyph)
{
    SetBackdrop(100, 75, 0, 0);
    doc.m_composition.BeginStereoMode();
    doc.m_composition.RenderDraft();
    const std::vector<std::uint8_t> before(doc.m_composition.m_main.GetBits(),
                                           doc.m_composition.m_main.GetBits() + 100 * 75 * 4);
    EXPECT_FALSE(doc.ExportSideBySideFull(Path("pair.jps")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(doc.m_composition.m_main.GetBits(),
                                        doc.m_composition.m_main.GetBits() + 100 * 75 * 4),
              before);
}

TEST_F(ExportTest, CompositeExportsNeedARenderedComposition)
{
    doc.m_composition.ClearBackdrop();
    doc.m_composition.m_main.Free();
    for (unsigned id : {ID_EXPORT_DRAFT, ID_EXPORT_FULL_RESOLUTION}) {
        CCmdUI ui(id);
        ASSERT_TRUE(doc.OnUpdateCmdMsg(ui));
        EXPECT_FALSE(ui.IsEnabled()) << id;
        ASSERT_TRUE(doc.OnCmdMsg(id));
    }
    EXPECT_TRUE(dialogs.empty());

    SetBackdrop(40, 30, 0, 0);
    CCmdUI ui(ID_EXPORT_DRAFT);
    doc.OnUpdateCmdMsg(ui);
    EXPECT_TRUE(ui.IsEnabled());
}

// ---- 32-bit PNG with mask ----

namespace {

struct Png32Test : ExportTest {
    std::string original;
    CImageFile originalPixels;

    // A 64 x 48 original beside a 32 x 24 working source whose top-left quarter is cut away.
    void AddSource(const char* name)
    {
        original = Path(name);
        CImageFile file;
        ASSERT_EQ(file.Create(64, 48, 24), 0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* p = file.GetBits() + file.GetRowBytes() * y + x * 3;
                p[0] = static_cast<std::uint8_t>(x * 4);
                p[1] = static_cast<std::uint8_t>(y * 5);
                p[2] = 128;
            }
        ASSERT_EQ(file.Save(original), 0);
        ASSERT_EQ(originalPixels.Load(original), 0);
        std::vector<std::uint8_t> draft(32 * 24 * 3, 100);
        doc.m_workspace.AddObjectFromRgb(draft.data(), 32, 24, original, 2.0, 0);
        CDib32& source = doc.m_workspace.GetCurrentObject()->m_source;
        // Rows counted from the top; the source's rows are stored bottom-up.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                source.GetBits()[(static_cast<std::size_t>(23 - y) * 32 + x) * 4 + 3] = x < 16 && y < 12 ? 0 : 255;
        doc.SetEditMode(CCorvalaDoc::EditSource);
    }
};

} // namespace

TEST_F(Png32Test, WritesTheOriginalWithItsMaskAsAlphaAt300Dpi)
{
    AddSource("dog.jpg");
    dialogAnswer = Path("cut.png");
    doc.OnSavePng32();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Save PNG 32-bit File with Mask");
    EXPECT_EQ(dialogs[0].filter, "32-bit PNG with Mask (*.png)|*.png||");
    EXPECT_EQ(dialogs[0].fileName, "dog32.png");
    EXPECT_EQ(dialogs[0].folder, dir.path().toStdString());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(doc.m_strHelpPage, "editingsource.htm");
    // The chosen folder is not kept.
    EXPECT_EQ(GetProfileString("Document", "outPath", ""), "");

    const Picture pic = ReadWithImageMagick(Path("cut.png"), true);
    EXPECT_EQ(pic.format, "PNG");
    ASSERT_EQ(pic.width, 64);
    ASSERT_EQ(pic.height, 48);
    EXPECT_EQ(pic.channels, "srgba");
    EXPECT_EQ(pic.density, "300");
    ASSERT_EQ(pic.rgba.size(), 64u * 48 * 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* p = pic.At(x, y);
            const std::uint8_t* o = originalPixels.GetBits() + originalPixels.GetRowBytes() * y + x * 3;
            ASSERT_EQ(p[0], o[0]) << x << "," << y;
            ASSERT_EQ(p[1], o[1]) << x << "," << y;
            ASSERT_EQ(p[2], o[2]) << x << "," << y;
        }
    EXPECT_EQ(pic.At(0, 10)[3], 0);
    EXPECT_EQ(pic.At(63, 10)[3], 255);
    EXPECT_EQ(pic.At(0, 40)[3], 255);

    // A name typed without an extension gets ".png".
    dialogAnswer = Path("plain");
    doc.OnSavePng32();
    EXPECT_EQ(ReadWithImageMagick(Path("plain.png")).format, "PNG");
}

TEST_F(Png32Test, UnreadableOriginalCancelAndCompositionEditing)
{
    AddSource("dog.jpg");
    // Cancel: back to the source editing page, nothing written.
    dialogAnswer.reset();
    doc.OnSavePng32();
    EXPECT_EQ(doc.m_strHelpPage, "editingsource.htm");
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"dog.jpg"}));

    ASSERT_TRUE(QFile::remove(QString::fromStdString(original)));
    dialogAnswer = Path("cut.png");
    doc.OnSavePng32();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error Loading original File\nThe original file cannot be loaded (locked?) or found. "
                           "(deleted? moved?)\nImages in Corvala are linked by reference.");
    EXPECT_TRUE(FilesIn(dir).empty());
    EXPECT_EQ(doc.m_strHelpPage, "editingsource.htm");

    // A name without a folder proposes only the extension; composition editing does nothing.
    doc.m_workspace.GetCurrentObject()->m_strFile = "picture.hpi";
    dialogAnswer.reset();
    doc.OnSavePng32();
    EXPECT_EQ(dialogs.back().fileName, "*.png");
    EXPECT_EQ(dialogs.back().folder, "");
    CCmdUI ui(ID_SAVE_PNG32);
    doc.OnUpdateCmdMsg(ui);
    EXPECT_TRUE(ui.IsEnabled());

    doc.SetEditMode(CCorvalaDoc::EditComposition);
    const std::size_t asked = dialogs.size();
    doc.OnSavePng32();
    EXPECT_EQ(dialogs.size(), asked);
    doc.OnUpdateCmdMsg(ui);
    EXPECT_FALSE(ui.IsEnabled());
}

TEST_F(ExportTest, DraftStereoExportsWriteTheAnaglyphShownAndTheSideBySidePair)
{
    // A backdrop of two colours side by side, at a depth that moves the second eye's view of it
    // 1.2 × 50 = 60 pixels to the right: columns 600..659 show the left colour in that view and
    // the right colour in the main view.
    SetBackdrop(1200, 800, 0, 0, "", kRight);
    doc.m_composition.m_nStereoDepth = 50;
    doc.m_composition.BeginStereoMode();
    doc.m_composition.RenderDraft();
    const std::uint8_t* shown = doc.m_composition.m_main.GetBits() + (400 * 1200 + 630) * 4;
    const std::vector<std::uint8_t> centre(shown, shown + 3);

    EXPECT_TRUE(doc.ExportAnaglyphDraft(Path("beach_3Dana.png")));
    const Picture anaglyph = ReadWithImageMagick(Path("beach_3Dana.png"));
    EXPECT_EQ(anaglyph.format, "PNG");
    EXPECT_EQ(anaglyph.width, 1200);
    const std::vector<std::uint8_t> p = PixelAt(Path("beach_3Dana.png"), 630, 400);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], centre[2]);
    EXPECT_EQ(p[2], centre[0]);

    // The pair: the second eye's view on the left, the main view on the right. A name of several
    // dots keeps its ".jps".
    const std::string pairFile = Path("my.trip.jps");
    EXPECT_TRUE(doc.ExportSideBySideDraft(pairFile));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pairFile + ".jpg")));
    const Picture pair = ReadWithImageMagick(pairFile);
    EXPECT_EQ(pair.format, "JPEG");
    EXPECT_EQ(pair.width, 2400);
    EXPECT_EQ(pair.height, 800);
    ExpectColor(pairFile, 300, 400, kFlat, "left view, left side");
    ExpectColor(pairFile, 630, 400, kFlat, "left view, moved right");
    ExpectColor(pairFile, 900, 400, kRight, "left view, right side");
    ExpectColor(pairFile, 1200 + 630, 400, kRight, "right view, in place");
    EXPECT_TRUE(messages.empty());

    // A file that cannot be written says so.
    EXPECT_FALSE(doc.ExportSideBySideDraft(Path("missing/pair.jps")));
    EXPECT_FALSE(doc.ExportAnaglyphDraft(Path("missing/pair.jpg")));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Error Saving Image\n", 0), 0u);
}

TEST_F(ExportTest, StereoExportDialogKeepsTheOutputFolder)
{
    WriteProfileString("Document", "outPath", "/pictures");
    dialogAnswer = Path("pair");
    const std::optional<std::string> chosen = doc.AskStereoExportPath(true, "beach_3Dsbs");
    EXPECT_EQ(chosen, Path("pair.jps"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Export 3D anaglyph");
    EXPECT_EQ(dialogs[0].filter, "Side by Side JPS (*.jps)|*.jps||");
    EXPECT_EQ(dialogs[0].fileName, "beach_3Dsbs");
    EXPECT_EQ(dialogs[0].folder, "/pictures");
    EXPECT_TRUE(dialogs[0].overwritePrompt);
    // OK stores the chosen folder; Cancel leaves it.
    EXPECT_EQ(GetProfileString("Document", "outPath", ""), dir.path().toStdString());
    dialogAnswer.reset();
    EXPECT_FALSE(doc.AskStereoExportPath(false, "beach_3Dana"));
    EXPECT_EQ(dialogs[1].defaultExt, "*.jpg");
    EXPECT_EQ(GetProfileString("Document", "outPath", ""), dir.path().toStdString());
}

// A 32-bit PNG whose file cannot be made says so and ends there, leaving the export's help page;
// a write that fails after the file was made returns to the source editing page.
TEST_F(Png32Test, AFileThatCannotBeMadeEndsWithoutTheSourceEditingPage)
{
    AddSource("dog.jpg");
    dialogAnswer = Path("missing/cut.png");
    doc.OnSavePng32();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error Saving Image\n", 0), 0u) << messages[0];
    EXPECT_EQ(doc.m_strHelpPage, "save32.htm");

    messages.clear();
    dialogAnswer = Path("cut.png");
    {
        const testkit::ScopedFileSizeLimit full(100);
        doc.OnSavePng32();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("File too large."), std::string::npos) << messages[0];
    EXPECT_EQ(doc.m_strHelpPage, "editingsource.htm");
}
