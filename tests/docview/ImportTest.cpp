#include "DocviewFixture.h"
#include "platform/base/CommandIds.h"

#include "docview/DraftSize.h"
#include "docview/IDocumentView.h"
#include "dialogs/ProgressDlg.h"
#include "docview/BatchWeight.h"
#include "docview/CorvalaApp.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/CmdUI.h"
#include "platform/base/MemoryException.h"
#include "tests/support/PressCancelWhenTheProgressShows.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/ThreadsCannotStart.h"
#include "tests/support/WaitDeadline.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QProcess>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>

namespace {

// Records the tools and notices the document publishes for its view and the browser closes it asks.
struct CRecordingView : IDocumentView {
    std::vector<int> tools;
    std::vector<std::string> notices;
    int browserCloses = 0;
    CDocumentNotifier::CSubscription subscription;
    void Attach(CCorvalaDoc& doc)
    {
        doc.AddView(this);
        subscription = doc.Changes().Subscribe([this](const CDocumentChange& c) {
            if (const auto* tool = c.As<CDocumentChange::ViewTool>())
                tools.push_back(tool->tool);
            else if (const auto* notice = c.As<CDocumentChange::Notice>())
                notices.push_back(notice->text + "/" + std::to_string(static_cast<int>(notice->length)));
        });
    }
    void CloseImageBrowser() override { ++browserCloses; }
};

// A red-ish picture opaque in the upper three quarters of its left half and transparent
// elsewhere (or all opaque without alpha), in any format QImage writes.
QImage HalfMaskPicture(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(200, 60 + y, 30 + x, x < width / 2 && y < height * 3 / 4 ? 255 : 0));
    return image;
}

QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Alpha of the source pixel at (x, y) counted from the top.
int AlphaAt(const CDib32& image, int x, int y)
{
    return image.GetBits()[(static_cast<std::size_t>(image.GetHeight() - 1 - y) * image.GetWidth() + x) * 4 + 3];
}

bool AnyAlpha(const CDib32& image)
{
    const std::size_t n = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    for (std::size_t i = 0; i < n; ++i)
        if (image.GetBits()[i * 4 + 3])
            return true;
    return false;
}

struct ImportTest : DocviewFixture {
    CCorvalaDoc doc;
    CRecordingView view;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        view.Attach(doc);
        doc.OnNewDocument();
        doc.SetModifiedFlag(FALSE);
    }
    std::string Write(const std::string& name, const QImage& image, const char* format)
    {
        const std::string path = Path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }
    std::string WriteBytes(const std::string& name, const QByteArray& bytes)
    {
        const std::string path = Path(name);
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    CCompObject* Current() { return doc.m_workspace.GetCurrentObject(); }
    // Auto-rotate on (1) or off (0), through its command.
    static void SetAutoRotate(CCorvalaDoc& d, int on)
    {
        for (int i = 0; i < 2; ++i) {
            CCmdUI ui(ID_AUTO_ROTATE_JPEG);
            d.OnUpdateCmdMsg(ui);
            if (ui.GetCheck() != on)
                d.OnCmdMsg(ID_AUTO_ROTATE_JPEG);
        }
    }
    int Count() const { return doc.m_workspace.GetObjectList().GetCount(); }
    CCmdUI Update(unsigned id)
    {
        CCmdUI ui(id);
        doc.OnUpdateCmdMsg(ui);
        return ui;
    }
};

// A JPEG whose first segment is an Exif APP1 holding one orientation entry.
QByteArray WithExifOrientation(const QByteArray& jpeg, int value)
{
    const unsigned char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                  static_cast<unsigned char>(value), 0, 0, 0, 0, 0, 0, 0};
    const int length = 2 + 6 + static_cast<int>(sizeof tiff);
    const unsigned char head[] = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
    return QByteArray(reinterpret_cast<const char*>(head), sizeof head) +
           QByteArray(reinterpret_cast<const char*>(tiff), sizeof tiff) + jpeg.mid(2);
}

// An .hpi file: the header, the JPEG stream and the PNG stream; `edit` may spoil the header.
QByteArray MakeHpi(const QByteArray& jpeg, const QByteArray& png,
                   const std::function<void(std::int32_t* header)>& edit = {})
{
    std::int32_t header[7] = {0, 0, 100, 28, static_cast<std::int32_t>(jpeg.size()),
                              static_cast<std::int32_t>(28 + jpeg.size()), static_cast<std::int32_t>(png.size())};
    if (edit)
        edit(header);
    QByteArray bytes(reinterpret_cast<const char*>(header), sizeof header);
    const unsigned char signature[4] = {0x89, 'H', 'P', 'I'};
    std::memcpy(bytes.data(), signature, 4);
    return bytes + jpeg + png;
}

// The mask PNG of an .hpi file: its red channel is the object (the upper three quarters of the
// left half), the other channels are noise.
QImage HpiMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask.setPixel(x, y, qRgb(x < width / 2 && y < height * 3 / 4 ? 255 : 17, 90, 200));
    return mask;
}

} // namespace

TEST(DraftSize, LongSideBecomesAThousandAndNeverZero)
{
    struct Case {
        int w, h, dw, dh;
        double coefficient;
    };
    const Case cases[] = {
        {400, 300, 1000, 750, 0.4},    // scaled up
        {300, 400, 750, 1000, 0.4},    // portrait
        {3000, 2000, 1000, 666, 3.0},  // truncated height
        {1000, 1000, 1000, 1000, 1.0}, // square: the width is the long side
        {1001, 1000, 1000, 999, 1.001},
        {200000, 1, 1000, 1, 200.0},   // wider than 1000:1
        {1, 200000, 1, 1000, 1.0},     // taller than 1000:1
        {1, 2000000000, 1, 1000, 1.0}, // the tall height must not overflow before the comparison
    };
    for (const Case& c : cases) {
        const DraftSize d = ComputeDraftSize(c.w, c.h);
        EXPECT_EQ(d.width, c.dw) << c.w << "x" << c.h;
        EXPECT_EQ(d.height, c.dh) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(d.coefficient, c.coefficient) << c.w << "x" << c.h;
    }
}

TEST_F(ImportTest, UpperCasePngTakesTheAlphaPathAndEndsInSourceEditing)
{
    const std::string path = Write("masked.PNG", HalfMaskPicture(40, 30, true), "PNG");
    ASSERT_EQ(doc.AddSource(path), 1);

    ASSERT_EQ(Count(), 1);
    CCompObject* object = Current();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_strFile, path);
    EXPECT_DOUBLE_EQ(object->m_dDraftCoef, 0.04);
    ASSERT_EQ(object->m_source.GetWidth(), 1000);
    ASSERT_EQ(object->m_source.GetHeight(), 750);
    EXPECT_EQ(AlphaAt(object->m_source, 100, 300), 255);
    EXPECT_EQ(AlphaAt(object->m_source, 900, 300), 0);
    EXPECT_EQ(AlphaAt(object->m_source, 100, 700), 0);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_EQ(view.tools, std::vector<int>{1});
    EXPECT_EQ(view.browserCloses, 1);
    EXPECT_TRUE(doc.IsModified());

    // A PNG without alpha reads as opaque everywhere: a source without a mask.
    ASSERT_EQ(doc.AddSource(Write("plain.png", HalfMaskPicture(30, 40, false), "PNG")), 1);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Current()->m_source.GetWidth(), 750);
    EXPECT_FALSE(AnyAlpha(Current()->m_source));
}

TEST_F(ImportTest, OtherFormatsKeepTheAutoRotateSettingAndAnEmptyMask)
{
    const std::string path = Write("photo.jpg", HalfMaskPicture(3000, 2000, false), "JPG");
    doc.OnCmdMsg(ID_AUTO_ROTATE_JPEG);
    EXPECT_EQ(GetProfileInt("Settings", "AutoRotateJPEG", -1), 0);
    EXPECT_EQ(Update(ID_AUTO_ROTATE_JPEG).GetCheck(), 0);
    ASSERT_EQ(doc.AddSource(path), 1);
    doc.OnCmdMsg(ID_AUTO_ROTATE_JPEG);
    EXPECT_EQ(Update(ID_AUTO_ROTATE_JPEG).GetCheck(), 1);
    ASSERT_EQ(doc.AddSource(path), 1);

    ASSERT_EQ(Count(), 2);
    for (int i = 0; i < 2; ++i) {
        CCompObject* object = doc.m_workspace.GetObjectList().FindObjectById(doc.m_workspace.GetObjectIdAt(i));
        EXPECT_EQ(object->m_bAutoRotate, i);
        EXPECT_DOUBLE_EQ(object->m_dDraftCoef, 3.0);
        EXPECT_EQ(object->m_source.GetWidth(), 1000);
        EXPECT_EQ(object->m_source.GetHeight(), 666);
        EXPECT_FALSE(AnyAlpha(object->m_source));
    }
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
}

// An unreadable picture adds nothing and says nothing. A PNG that opens counts as handled (1),
// also when it does not decode; any other file that cannot be read gives 0.
TEST_F(ImportTest, UnreadablePicturesChangeNothingAndSayNothing)
{
    const QByteArray garbage("this is not a picture at all", 28);
    const QByteArray jpeg = Encode(HalfMaskPicture(400, 300, false), "JPG");
    const struct {
        std::string file;
        int added;
    } cases[] = {
        {Path("missing.png"), 0},
        {Path("missing.jpg"), 0},
        {WriteBytes("garbage.png", garbage), 1},
        {WriteBytes("garbage.jpg", garbage), 0},
        {WriteBytes("cut.png", Encode(HalfMaskPicture(40, 30, true), "PNG").left(60)), 1},
        {WriteBytes("cut.jpg", jpeg.left(jpeg.size() / 5)), 0}, // no picture with a grey lower part
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.AddSource(c.file), c.added) << c.file;
        EXPECT_FALSE(doc.SetBackdrop(c.file)) << c.file;
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
    EXPECT_FALSE(doc.m_composition.m_main.IsValid());
    EXPECT_TRUE(doc.m_strBackdropPath.empty());
    EXPECT_TRUE(view.tools.empty());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ImportTest, BackdropFromASamplePhotoEndsInCompositionEditing)
{
    const std::string samples = std::getenv("CORVALA_SAMPLES") ? std::getenv("CORVALA_SAMPLES") : "";
    const std::string photo = samples + "/rocket.jpg";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(photo)));
    doc.AddSource(Write("s.png", HalfMaskPicture(8, 8, true), "PNG"));
    view.tools.clear();
    doc.SetModifiedFlag(FALSE);

    // Dropped files: the backdrop from the first alone.
    doc.SetBackdropFromFiles({photo, Path("missing.jpg")});
    EXPECT_EQ(doc.m_strBackdropPath, photo);
    EXPECT_EQ(doc.m_composition.m_strBackdropFile, photo);
    const CDib32& main = doc.m_composition.m_main;
    ASSERT_TRUE(main.IsValid());
    EXPECT_EQ(main.GetWidth(), 1000);
    EXPECT_DOUBLE_EQ(doc.m_composition.m_dExportScale, ComputeDraftSize(640, 427).coefficient);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
    EXPECT_EQ(view.tools, std::vector<int>{-1});
    EXPECT_TRUE(doc.IsModified());

    // A backdrop that cannot be read keeps the old one.
    EXPECT_FALSE(doc.SetBackdrop(Path("missing.jpg")));
    EXPECT_EQ(doc.m_strBackdropPath, photo);
    EXPECT_TRUE(main.IsValid());
}

TEST_F(ImportTest, DroppedSourcesAreAddedInOrder)
{
    const std::string a = Write("a.jpg", HalfMaskPicture(20, 10, false), "JPG");
    const std::string b = Write("b.png", HalfMaskPicture(10, 20, true), "PNG");
    doc.AddSourceFiles({a, Path("missing.png"), b});
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(doc.m_workspace.GetObjectList().FindObjectById(doc.m_workspace.GetObjectIdAt(0))->m_strFile, a);
    EXPECT_EQ(doc.m_workspace.GetObjectList().FindObjectById(doc.m_workspace.GetObjectIdAt(1))->m_strFile, b);
}

TEST_F(ImportTest, HpiFileReadsThePictureWithItsRedChannelAsMask)
{
    const QByteArray jpeg = Encode(HalfMaskPicture(48, 32, false), "JPG");
    const std::string path = WriteBytes("object.hpi", MakeHpi(jpeg, Encode(HpiMask(48, 32), "PNG")));

    CDib32 image;
    EXPECT_EQ(doc.ReadHpiFile(path, image), 0);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 48);
    EXPECT_EQ(image.GetHeight(), 32);
    EXPECT_EQ(AlphaAt(image, 3, 0), 255);
    EXPECT_EQ(AlphaAt(image, 40, 31), 17);
    EXPECT_EQ(AlphaAt(image, 3, 30), 17);

    // Load 32bit PNG with an .hpi file: kept at full size, with no linked file.
    dialogAnswer = path;
    doc.OnCmdMsg(ID_LOAD_PNG32);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Load 32-bit PNG file");
    EXPECT_EQ(dialogs[0].filter, "32-bit PNG File (*.png)|*.png|Hemera Image (*.HPI)|*.hpi||");
    EXPECT_EQ(dialogs[0].defaultExt, "*.png;*.hpi");
    ASSERT_EQ(Count(), 1);
    EXPECT_TRUE(Current()->m_strFile.empty());
    EXPECT_DOUBLE_EQ(Current()->m_dDraftCoef, 1.0);
    EXPECT_EQ(Current()->m_source.GetWidth(), 48);
    EXPECT_EQ(AlphaAt(Current()->m_source, 3, 0), 255);
    EXPECT_EQ(AlphaAt(Current()->m_source, 3, 30), 17);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);

    // A mask of another size, or whose stream runs past the end of the file, is left out: the
    // picture comes without a mask.
    const QByteArray png = Encode(HpiMask(48, 32), "PNG");
    const QByteArray whole = MakeHpi(jpeg, png);
    const struct {
        const char* name;
        QByteArray bytes;
    } maskless[] = {
        {"mask of another size", MakeHpi(jpeg, Encode(HpiMask(24, 16), "PNG"))},
        {"cut in the mask", whole.left(whole.size() - 5)},
        {"mask offset past the end", MakeHpi(jpeg, png, [](std::int32_t* h) { h[5] = 0x7FFFFF00; })},
        {"negative mask offset, no length", MakeHpi(jpeg, png, [](std::int32_t* h) { h[5] = -20, h[6] = 0; })},
    };
    for (const auto& c : maskless) {
        EXPECT_EQ(doc.ReadHpiFile(WriteBytes("other.hpi", c.bytes), image), 0) << c.name;
        ASSERT_TRUE(image.IsValid()) << c.name;
        EXPECT_EQ(image.GetWidth(), 48) << c.name;
        EXPECT_FALSE(AnyAlpha(image)) << c.name;
    }
}

TEST_F(ImportTest, DamagedHpiFilesFailCleanly)
{
    const QByteArray jpeg = Encode(HalfMaskPicture(48, 32, false), "JPG");
    const QByteArray png = Encode(HpiMask(48, 32), "PNG");
    const QByteArray good = MakeHpi(jpeg, png);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"signature", QByteArray("\x89HPX", 4) + good.mid(4)},
        {"header only", good.left(10)},
        {"old version", MakeHpi(jpeg, png, [](std::int32_t* h) { h[2] = 99; })},
        {"no picture", MakeHpi(jpeg, png, [](std::int32_t* h) { h[4] = 0; })},
        {"cut in the picture", good.left(28 + jpeg.size() / 2)},
        {"negative offset", MakeHpi(jpeg, png, [](std::int32_t* h) { h[3] = -20; })},
        {"negative mask offset", MakeHpi(jpeg, png, [](std::int32_t* h) { h[5] = -20; })},
        {"offset past the end", MakeHpi(jpeg, png, [](std::int32_t* h) { h[3] = 0x7FFFFF00; })},
        {"picture not a JPEG", MakeHpi(png, png)},
    };
    for (const Case& c : cases) {
        CDib32 image;
        image.Create(4, 4);
        EXPECT_NE(doc.ReadHpiFile(WriteBytes("bad.hpi", c.bytes), image), 0) << c.name;
        EXPECT_FALSE(image.IsValid()) << c.name;
    }
    dialogAnswer = Path("bad.hpi");
    doc.OnCmdMsg(ID_LOAD_PNG32);
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(messages.empty());

    // A picture or a mask said to lie before the start of the file is a damaged file, and says so;
    // a picture said to lie past its end only cannot be read.
    const struct {
        int field, offset;
        bool message;
    } offsets[] = {{3, -20, true}, {5, -20, true}, {3, 0x7FFFFF00, false}};
    for (const auto& c : offsets) {
        messages.clear();
        dialogAnswer = WriteBytes("offset.hpi", MakeHpi(jpeg, png, [&c](std::int32_t* h) { h[c.field] = c.offset; }));
        doc.OnCmdMsg(ID_LOAD_PNG32);
        EXPECT_EQ(Count(), 0) << c.field << " " << c.offset;
        EXPECT_EQ(messages, c.message ? std::vector<std::string>{"Unexpected file format."} : std::vector<std::string>{})
            << c.field << " " << c.offset;
    }
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ImportTest, LoadPng32AddsAMaskedSourceAndKeepsTheFolder)
{
    WriteProfileString("Document", "PathImg", "/start");
    doc.OnCmdMsg(ID_LOAD_PNG32); // Cancel
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].folder, "/start");
    EXPECT_TRUE(dialogs[0].mustExist);
    EXPECT_EQ(Count(), 0);

    const std::string path = Write("cut.png", HalfMaskPicture(40, 30, true), "PNG");
    dialogAnswer = path;
    doc.OnCmdMsg(ID_LOAD_PNG32);
    EXPECT_EQ(GetProfileString("Document", "PathImg", ""), dir.path().toStdString());
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Current()->m_strFile, path);
    EXPECT_EQ(Current()->m_source.GetWidth(), 1000);
    EXPECT_EQ(AlphaAt(Current()->m_source, 100, 10), 255);
    EXPECT_EQ(AlphaAt(Current()->m_source, 900, 10), 0);
    EXPECT_EQ(AlphaAt(Current()->m_source, 100, 700), 0);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ImportTest, LoadMaskOnlyScalesTheMaskWithoutAnUndoStep)
{
    // Only in source editing with a current source: no dialog otherwise.
    EXPECT_FALSE(Update(ID_LOAD_MASK_ONLY).IsEnabled());
    doc.OnCmdMsg(ID_LOAD_MASK_ONLY);
    EXPECT_TRUE(dialogs.empty());

    ASSERT_EQ(doc.AddSource(Write("src.jpg", HalfMaskPicture(400, 300, false), "JPG")), 1);
    EXPECT_TRUE(Update(ID_LOAD_MASK_ONLY).IsEnabled());
    EXPECT_TRUE(Update(ID_RELOAD_FROM_ORIGINAL).IsEnabled());
    doc.SetModifiedFlag(FALSE);
    view.tools.clear();

    auto shown = [this](int x, int y) {
        const CDib32& display = doc.m_workspace.GetDisplayImage();
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, display.GetBits() + (static_cast<std::size_t>(display.GetHeight() - 1 - y) * display.GetWidth() + x) * 4, 4);
        return pixel;
    };
    const std::uint32_t before = shown(100, 10);
    dialogAnswer = Write("mask.png", HalfMaskPicture(20, 10, true), "PNG");
    doc.OnCmdMsg(ID_LOAD_MASK_ONLY);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Load Mask from 32-bit PNG file");
    EXPECT_EQ(dialogs[0].filter, "32-bit PNG File (*.png)|*.png||");
    const CDib32& source = Current()->m_source;
    ASSERT_EQ(source.GetWidth(), 1000);
    EXPECT_EQ(AlphaAt(source, 100, 10), 255);
    EXPECT_EQ(AlphaAt(source, 900, 10), 0);
    EXPECT_EQ(AlphaAt(source, 100, 700), 0);
    EXPECT_NE(shown(100, 10), before); // the display shows the new mask
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view.tools, std::vector<int>{1});

    EXPECT_FALSE(doc.m_workspace.CanUndoMask());
}

// A chosen file that opens but is no PNG: nothing is said and the mask stays, but the folder is
// remembered, the thumbnails are redrawn and the view gets the Paint Mask tool as after a load.
TEST_F(ImportTest, LoadMaskOnlyFromAFileThatDoesNotDecodeStillEndsAsALoad)
{
    ASSERT_EQ(doc.AddSource(Write("src.png", HalfMaskPicture(30, 20, true), "PNG")), 1);
    const std::vector<std::uint8_t> before(Current()->m_source.GetBits(),
                                           Current()->m_source.GetBits() + 30 * 20 * 4);
    int thumbnails = 0;
    const auto subscription = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        if (c.As<CDocumentChange::SourceThumbnails>())
            ++thumbnails;
    });
    WriteProfileString("Document", "PathImg", "/elsewhere");
    view.tools.clear();
    QDir(dir.path()).mkdir("masks");
    dialogAnswer = WriteBytes("masks/broken.png", QByteArray("not a picture at all"));

    doc.OnCmdMsg(ID_LOAD_MASK_ONLY);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(Current()->m_source.GetBits(), Current()->m_source.GetBits() + 30 * 20 * 4),
              before);
    EXPECT_EQ(GetProfileString("Document", "PathImg", ""), Path("masks"));
    EXPECT_EQ(thumbnails, 1);
    EXPECT_EQ(view.tools, std::vector<int>{1});
}

// Adding a source while masking by suggestion runs ends the run and its mode (so its pane closes).
TEST_F(ImportTest, AddingASourceEndsMaskingBySuggestion)
{
    ASSERT_EQ(doc.AddSource(Write("first.png", HalfMaskPicture(30, 20, true), "PNG")), 1);
    doc.m_workspace.BeginOverlay();
    doc.BeginMode(ViewMode::AutoMask);
    ASSERT_TRUE(doc.m_workspace.IsOverlayMode());
    std::vector<bool> modeNotices;
    const auto subscription = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        if (const auto* mode = c.As<CDocumentChange::Mode>(); mode && mode->mode == ViewMode::AutoMask)
            modeNotices.push_back(doc.IsModeOn(ViewMode::AutoMask));
    });

    ASSERT_EQ(doc.AddSource(Write("second.png", HalfMaskPicture(16, 24, true), "PNG")), 1);
    EXPECT_FALSE(doc.m_workspace.IsOverlayMode());
    EXPECT_FALSE(doc.IsModeOn(ViewMode::AutoMask));
    EXPECT_EQ(modeNotices, std::vector<bool>{false});
    EXPECT_EQ(Count(), 2);
}

// The tutorial's sample links load the sample of their own name from the program's Samples folder.
TEST_F(ImportTest, TutorialSampleLinksLoadTheirOwnSample)
{
    // The samples beside a program folder of the test's own: copies of the tests run side by side.
    const std::string program = Path("program");
    CCorvalaApp::SetProgramFolderForTesting(program);
    struct Restore {
        ~Restore() { CCorvalaApp::SetProgramFolderForTesting({}); }
    } restore;
    const QString folder = QString::fromStdString(program) + "/Samples";
    const bool made = QDir().mkpath(folder);
    ASSERT_TRUE(made);
    const std::string samples = folder.toStdString();
    // Two sources of different sizes, so the one added is known by its size too.
    ASSERT_TRUE(HalfMaskPicture(40, 20, false).save(folder + "/source1.jpg", "JPG"));
    ASSERT_TRUE(HalfMaskPicture(20, 50, false).save(folder + "/source2.jpg", "JPG"));
    struct Case {
        const char* keyword;
        int width, height;
    } cases[] = {{"source2", 400, 1000}, {"source1", 1000, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        doc.LoadSample(c.keyword);
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->m_strFile, samples + "/" + c.keyword + ".jpg");
        EXPECT_EQ(Current()->m_source.GetWidth(), c.width);
        EXPECT_EQ(Current()->m_source.GetHeight(), c.height);
    }
    EXPECT_EQ(Count(), 2);
    QFile::remove(folder + "/source1.jpg");
    QFile::remove(folder + "/source2.jpg");
    QDir().rmdir(folder);
}

// Reload keeps the mask while the draft keeps its size; an original that now gives a draft of
// another size leaves the source without a mask. No mask undo step is recorded either way.
TEST_F(ImportTest, ReloadKeepsTheMaskOfADraftOfTheSameSizeOnly)
{
    const std::string path = Write("orig.jpg", HalfMaskPicture(400, 300, false), "JPG");
    ASSERT_EQ(doc.AddSource(path), 1);
    CCompObject* object = Current();
    CDib32& source = object->m_source;
    // A mask on the upper three quarters of the left half (the source's rows are stored bottom-up).
    for (int y = 0; y < source.GetHeight() * 3 / 4; ++y)
        for (int x = 0; x < 500; ++x)
            source.GetBits()[(static_cast<std::size_t>(source.GetHeight() - 1 - y) * source.GetWidth() + x) * 4 + 3] = 255;
    doc.SetModifiedFlag(FALSE);

    doc.OnCmdMsg(ID_RELOAD_FROM_ORIGINAL);
    EXPECT_EQ(source.GetWidth(), 1000);
    EXPECT_EQ(AlphaAt(source, 10, 10), 255);
    EXPECT_EQ(AlphaAt(source, 900, 10), 0);
    EXPECT_EQ(AlphaAt(source, 10, 700), 0);
    ASSERT_FALSE(view.notices.empty());
    EXPECT_EQ(view.notices.back(), "Reloaded: orig.jpg/2000");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 0);

    // The original now has another shape: the mask is gone.
    Write("orig.jpg", HalfMaskPicture(300, 400, false), "JPG");
    doc.OnCmdMsg(ID_RELOAD_FROM_ORIGINAL);
    ASSERT_EQ(source.GetWidth(), 750);
    ASSERT_EQ(source.GetHeight(), 1000);
    EXPECT_DOUBLE_EQ(object->m_dDraftCoef, 0.4);
    EXPECT_FALSE(AnyAlpha(source));
    EXPECT_EQ(doc.m_workspace.GetDisplayImage().GetWidth(), 750);
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 0);

    // An original that is gone changes nothing.
    QFile::remove(QString::fromStdString(path));
    view.notices.clear();
    doc.OnCmdMsg(ID_RELOAD_FROM_ORIGINAL);
    EXPECT_TRUE(view.notices.empty());
    EXPECT_EQ(source.GetWidth(), 750);
}

// Many files dropped at once: the source pane's thumbnails are rebuilt once, after the last
// source (not every thumbnail again for each), and the files that could not be read are passed
// over in silence.
TEST_F(ImportTest, ManyDroppedFilesRebuildTheThumbnailsOnceAndSkipTheUnreadable)
{
    int rebuilds = 0, thumbnails = 0;
    const auto counting = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        if (const auto* sources = c.As<CDocumentChange::Sources>()) {
            ++rebuilds;
            thumbnails += sources->objects->GetCount();
        }
    });
    std::vector<std::string> files, added, failed;
    for (int i = 0; i < 24; ++i) {
        const std::string n = std::to_string(i);
        if (i % 3 == 2) {
            failed.push_back(i % 2 ? Path("missing" + n + ".jpg") : WriteBytes("bad" + n + ".png", QByteArray("no")));
            files.push_back(failed.back());
        } else {
            added.push_back(i % 2 ? Write("p" + n + ".jpg", HalfMaskPicture(3, 2, false), "JPG")
                                  : Write("p" + n + ".png", HalfMaskPicture(2, 3, true), "PNG"));
            files.push_back(added.back());
        }
    }
    doc.AddSourceFiles(files);
    ASSERT_EQ(Count(), static_cast<int>(added.size()));
    for (int i = 0; i < Count(); ++i)
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(i)->m_strFile, added[static_cast<std::size_t>(i)]);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(thumbnails, Count());
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);

    EXPECT_TRUE(messages.empty()) << messages.front();
    doc.AddSourceFiles({Path("missing.png")});
    EXPECT_TRUE(messages.empty());
}

// A batch of dropped files is read under the progress dialog: Cancel, while the pictures are read
// or while they are made into sources, leaves the project as it was, and the same drop afterwards
// adds every picture in order.
TEST_F(ImportTest, ADroppedBatchCancelledWhileItIsReadAddsNothing)
{
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(i % 2 ? Write("c" + std::to_string(i) + ".jpg", HalfMaskPicture(30 + i, 20, false), "JPG")
                              : Write("c" + std::to_string(i) + ".png", HalfMaskPicture(20, 30 + i, true), "PNG"));
    int published = 0;
    const auto counting = doc.Changes().Subscribe([&](const CDocumentChange&) { ++published; });

    PressCancelWhenTheProgressShows();
    doc.AddSourceFiles(files);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);

    // Cancel pressed once the pictures are read, while they are made into sources (the bar at its
    // end is theirs): nothing is added either.
    bool pressed = false;
    CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool moved) {
        if (!moved && !pressed && dialog.Title() == "Loading Images..." && dialog.Pos() == 6) {
            pressed = true;
            dialog.OnCancel();
        }
    });
    doc.AddSourceFiles(files);
    CProgressDlg::SetCallHookForTesting({});
    EXPECT_TRUE(pressed);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(published, 0);

    doc.AddSourceFiles(files);
    ASSERT_EQ(Count(), 6);
    for (int i = 0; i < Count(); ++i) {
        const CCompObject* object = doc.m_workspace.GetObjectList().GetAt(i);
        EXPECT_EQ(object->m_strFile, files[static_cast<std::size_t>(i)]);
        // Each picture became its own source: the long side of its draft follows its own shape.
        EXPECT_EQ(object->m_source.GetWidth() > object->m_source.GetHeight(), i % 2 == 1) << i;
    }
    EXPECT_TRUE(doc.IsModified());
}

// The batch is weighed before it is read: pictures that fit one by one but not together are
// refused as a whole, and nothing is added.
TEST_F(ImportTest, ADroppedBatchThatCannotFitTogetherIsRefusedBeforeItIsRead)
{
    // Every draft has a long side of 1000 pixels, however small its picture.
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(Write("m" + std::to_string(i) + ".jpg", HalfMaskPicture(30, 20, false), "JPG"));
    {
        const testkit::MemoryOverride memory(60ull << 20);
        doc.AddSource(files[0]); // one fits
        ASSERT_EQ(Count(), 1);
        EXPECT_THROW(doc.AddSourceFiles(files), CMemoryException);
        EXPECT_EQ(Count(), 1);
    }
    doc.AddSourceFiles(files);
    EXPECT_EQ(Count(), 21);
}

// A batch is read as many pictures at once as the memory free holds, down to one, weighed by its
// largest pictures: it is refused, before anything is read, only when its largest picture alone
// cannot fit beside the drafts kept, although its smallest would.
TEST_F(ImportTest, ADroppedBatchIsWeighedByItsLargestPictures)
{
    const int threads = CWorkerPool::Instance().GetThreadCount();
    CWorkerPool::Instance().Start(8);
    QImage large(2400, 1600, QImage::Format_RGB32);
    large.fill(qRgb(120, 80, 40));
    std::vector<std::string> files = {Write("large.jpg", large, "JPG")};
    for (int i = 0; i < 7; ++i)
        files.push_back(Write("tiny" + std::to_string(i) + ".png", HalfMaskPicture(2, 2, true), "PNG"));
    int dialogs = 0;
    CProgressDlg::SetCallHookForTesting([&](CProgressDlg&, bool) { ++dialogs; });
    {
        // The drafts take about 61 MB; the large picture about 19 MB more, a tiny one about 4.
        const testkit::MemoryOverride memory(70ull << 20);
        EXPECT_THROW(doc.AddSourceFiles(files), CMemoryException);
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(dialogs, 0);
    }
    {
        const testkit::MemoryOverride memory(85ull << 20);
        doc.AddSourceFiles(files);
    }
    CProgressDlg::SetCallHookForTesting({});
    CWorkerPool::Instance().Start(threads);
    ASSERT_EQ(Count(), 8);
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(0)->m_source.GetWidth(), 1000);
    EXPECT_DOUBLE_EQ(doc.m_workspace.GetObjectList().GetAt(0)->m_dDraftCoef, 2.4);
}

// Pictures that fit one or two at a time but not all at once are read in turn: eight 1200 x 800
// JPEGs on eight threads, with memory for the drafts and two pictures on their way, are all added,
// in order.
TEST_F(ImportTest, ADroppedBatchThatFitsAPictureAtATimeIsAddedWhole)
{
    const int threads = CWorkerPool::Instance().GetThreadCount();
    CWorkerPool::Instance().Start(8);
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        QImage picture(1200, 800, QImage::Format_RGB32);
        picture.fill(qRgb(20 * i, 100, 200 - 20 * i));
        files.push_back(Write("b" + std::to_string(i) + ".jpg", picture, "JPG"));
    }
    {
        // Drafts of 1000 x 666 kept twice: 43 MB; each picture on its way: about 7 MB.
        const testkit::MemoryOverride memory(60ull << 20);
        doc.AddSourceFiles(files);
    }
    CWorkerPool::Instance().Start(threads);
    ASSERT_EQ(Count(), 8);
    for (int i = 0; i < Count(); ++i) {
        const CCompObject* object = doc.m_workspace.GetObjectList().GetAt(i);
        EXPECT_EQ(object->m_strFile, files[static_cast<std::size_t>(i)]);
        EXPECT_EQ(object->m_source.GetHeight(), 666);
    }
    EXPECT_TRUE(messages.empty());
}

// Each reader of a batch is checked against the share the batch weighed for its picture, which the
// readers beside it cannot take from it: here the memory figure falls to almost nothing as soon as
// a picture is taken to be read (the others' reading has used it up), and every picture is still
// read and added, in order.
TEST_F(ImportTest, ABatchsReadersAreCheckedAgainstTheirOwnShares)
{
    const int threads = CWorkerPool::Instance().GetThreadCount();
    CWorkerPool::Instance().Start(3);
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        QImage picture(300 + 20 * i, 200 + 10 * i, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 7 + i) % 256, (y * 5) % 256, (x ^ y) % 256));
        files.push_back(i == 2 ? Write("s" + std::to_string(i) + ".png", picture, "PNG")
                               : Write("s" + std::to_string(i) + ".jpg", picture, "JPG"));
    }
    {
        const testkit::MemoryOverride memory(60ull << 20);
        CCorvalaDoc::SetPictureReadHookForTesting([](const std::string&) { kit::SetAvailableMemoryForTesting(1024); });
        EXPECT_NO_THROW(doc.AddSourceFiles(files));
        CCorvalaDoc::SetPictureReadHookForTesting({});
    }
    CWorkerPool::Instance().Start(threads);
    ASSERT_EQ(Count(), 4);
    for (int i = 0; i < Count(); ++i)
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(i)->m_strFile, files[static_cast<std::size_t>(i)]);
}

// How many pictures are read at once: the largest first, as many as fit beside the drafts kept,
// never more than the threads, none when the largest alone does not fit.
TEST(BatchWeight, PicturesReadAtOnceAreWeighedByTheLargest)
{
    struct Case {
        std::vector<std::uint64_t> passing;
        std::uint64_t kept;
        int threads;
        std::uint64_t available;
        int atOnce;
    };
    const Case cases[] = {
        {{10, 50, 10, 10}, 20, 4, 75, 1},  // the three small ones would fit together
        {{10, 50, 10, 10}, 20, 4, 90, 3},
        {{10, 50, 10, 10}, 20, 2, 1000, 2},
        {{10, 50, 10, 10}, 20, 4, 69, 0},  // the largest alone does not fit
        {{10, 10}, 80, 4, 79, 0},          // nor do the drafts
        {{}, 0, 4, 0, 1},                  // no file told its size
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBatchWeight::PicturesAtOnce(c.passing, c.kept, c.threads, c.available), c.atOnce)
            << c.available << " " << c.threads;
}

// An import is weighed by what its load takes: an upright JPEG three bytes a pixel, one turned by
// its EXIF orientation six (with auto-rotate on), beside what its draft needs (about 8 MB for a
// 3000 x 2000 picture). A picture that fits by a few megabytes is added; one a little short of
// memory is refused with the memory report, and nothing changes.
TEST_F(ImportTest, AnImportIsWeighedByWhatItsLoadTakes)
{
    const QByteArray plain = Encode(HalfMaskPicture(3000, 2000, false), "JPG");
    const std::string upright = WriteBytes("upright.jpg", plain);
    const std::string turned = WriteBytes("turned.jpg", WithExifOrientation(plain, 6));
    struct Case {
        const char* name;
        std::string path;
        int autoRotate;
        std::uint64_t available;
        int width; // of the draft; 0: refused
    };
    const Case cases[] = {
        {"upright, 3 MB to spare", upright, 1, 28ull << 20, 1000},
        {"upright, 1 MB short", upright, 1, 24ull << 20, 0},
        {"turned, 4 MB to spare", turned, 1, 46ull << 20, 666},
        {"turned, 1 MB short", turned, 1, 41ull << 20, 0},
        {"turned but read upright", turned, 0, 28ull << 20, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCorvalaDoc fresh;
        fresh.OnNewDocument();
        fresh.SetModifiedFlag(FALSE);
        SetAutoRotate(fresh, c.autoRotate);
        const testkit::MemoryOverride memory(c.available);
        if (c.width == 0) {
            EXPECT_THROW(fresh.AddSource(c.path), CMemoryException);
            EXPECT_EQ(fresh.m_workspace.GetObjectList().GetCount(), 0);
            EXPECT_FALSE(fresh.IsModified());
            EXPECT_EQ(fresh.m_nEditMode, CCorvalaDoc::EditComposition);
        } else {
            ASSERT_EQ(fresh.AddSource(c.path), 1);
            ASSERT_EQ(fresh.m_workspace.GetObjectList().GetCount(), 1);
            EXPECT_EQ(fresh.m_workspace.GetCurrentObject()->m_source.GetWidth(), c.width);
        }
    }
}

// A JPEG turned by its EXIF orientation whose turn cannot get its memory (the copy the turn makes
// is the second block of the picture's size, after its decode) is not added unturned: it is the
// memory report, and nothing is added.
TEST_F(ImportTest, AJpegWhoseTurnCannotGetItsMemoryIsTheMemoryReport)
{
    const QByteArray plain = Encode(HalfMaskPicture(3000, 2000, false), "JPG");
    SetAutoRotate(doc, 1);
    for (const int orientation : {6, 3}) {
        SCOPED_TRACE(orientation);
        const std::string path =
            WriteBytes("turn" + std::to_string(orientation) + ".jpg", WithExifOrientation(plain, orientation));
        CBufferPool::Instance().SetFailAbove(17000000, 1);
        EXPECT_THROW(doc.AddSource(path), CMemoryException);
        CBufferPool::Instance().SetFailAbove(0);
        EXPECT_EQ(Count(), 0);
        EXPECT_FALSE(doc.IsModified());
        ASSERT_EQ(doc.AddSource(path), 1);
        EXPECT_EQ(Current()->m_source.GetWidth(), orientation == 6 ? 666 : 1000);
        doc.OnNewDocument();
        doc.SetModifiedFlag(FALSE);
    }
}

// A single add reads its picture on a thread of its own. When no thread can start it reads in
// place, once; a read that started on its thread and failed there is not read again in place.
TEST_F(ImportTest, ASingleAddReadsItsPictureOnce)
{
    const std::string jpg = Write("once.jpg", HalfMaskPicture(60, 40, false), "JPG");
    int reads = 0;
    CCorvalaDoc::SetPictureReadHookForTesting([&](const std::string&) { ++reads; });
    {
        const testkit::ThreadsCannotStart noThreads;
        EXPECT_EQ(doc.AddSource(jpg), 1);
    }
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(Count(), 1);
    reads = 0;
    CCorvalaDoc::SetPictureReadHookForTesting([&](const std::string&) {
        if (++reads == 1)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_THROW(doc.AddSource(jpg), std::system_error);
    CCorvalaDoc::SetPictureReadHookForTesting({});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(Count(), 1);
}

// A dropped batch is weighed by what reading its largest picture takes: its file, held whole while
// it decodes; its load at 3 bytes a pixel, 6 when its EXIF orientation turns it (by 90 degrees or
// by 180) with auto-rotate on; a progressive JPEG's coefficients (6 bytes a pixel at 4:4:4); a
// TIFF of non-square pixels decoded at its file's size beside its squared resize; and its draft.
// Each batch (the picture and a tiny PNG) is refused before it is read a megabyte short of that,
// and added a megabyte over it.
TEST_F(ImportTest, ADroppedBatchIsWeighedByWhatReadingItsLargestPictureTakes)
{
    const auto convert = [&](const std::string& name, const QStringList& args) {
        const std::string path = Path(name);
        QProcess p;
        p.start(QStringLiteral("/usr/bin/convert"), args + QStringList{QString::fromStdString(path)});
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    };
    const QByteArray plain = Encode(HalfMaskPicture(3000, 2000, false), "JPG");
    const std::string noise = convert("noise.jpg", {"-size", "1500x1000", "-seed", "7", "xc:", "+noise", "Random",
                                                    "-quality", "100"});
    const std::string progressive = convert("progressive.jpg", {"-size", "2000x1500", "gradient:red-blue",
                                                                "-sampling-factor", "1x1", "-interlace", "Plane",
                                                                "-quality", "90"});
    const std::string tall = convert("tall.tif", {"-size", "1500x3000", "gradient:green-yellow", "-units",
                                                  "PixelsPerInch", "-density", "100x200", "-compress", "LZW"});
    struct Case {
        const char* name;
        std::string path;
        int autoRotate;
        std::uint64_t need;
    };
    const Case cases[] = {
        {"file held whole", noise, 1, 27265773},
        {"turned by 90", WriteBytes("turned6.jpg", WithExifOrientation(plain, 6)), 1, 57762770},
        {"turned by 180", WriteBytes("turned3.jpg", WithExifOrientation(plain, 3)), 1, 57762770},
        {"turned, auto-rotate off", WriteBytes("turned8.jpg", WithExifOrientation(plain, 8)), 0, 39762770},
        {"progressive", progressive, 1, 47923904},
        {"non-square pixels", tall, 1, 57457328},
    };
    const std::string tiny = Write("tiny.png", HalfMaskPicture(2, 2, true), "PNG");
    const int threads = CWorkerPool::Instance().GetThreadCount();
    CWorkerPool::Instance().Start(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCorvalaDoc fresh;
        fresh.OnNewDocument();
        SetAutoRotate(fresh, c.autoRotate);
        fresh.SetModifiedFlag(FALSE);
        {
            const testkit::MemoryOverride memory(c.need - (1u << 20));
            EXPECT_THROW(fresh.AddSourceFiles({c.path, tiny}), CMemoryException);
            EXPECT_EQ(fresh.m_workspace.GetObjectList().GetCount(), 0);
            EXPECT_FALSE(fresh.IsModified());
        }
        {
            const testkit::MemoryOverride memory(c.need + (1u << 20));
            EXPECT_NO_THROW(fresh.AddSourceFiles({c.path, tiny}));
            EXPECT_EQ(fresh.m_workspace.GetObjectList().GetCount(), 2);
        }
    }
    CWorkerPool::Instance().Start(threads);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A picture of a batch that runs out of memory while the batch is read (here the third, whose
// decode is the one block past the limit) fails the whole batch: nothing is added, no picture is
// told as unreadable, and the memory exception reports it. With the memory back every picture
// is added.
TEST_F(ImportTest, ADroppedBatchWhosePictureRunsOutOfMemoryWhileReadAddsNothing)
{
    QImage third(3000, 2000, QImage::Format_RGB32);
    third.fill(qRgb(10, 200, 90));
    const std::vector<std::string> files = {
        Write("r1.jpg", HalfMaskPicture(30, 20, false), "JPG"), Write("r2.png", HalfMaskPicture(20, 30, true), "PNG"),
        Write("r3.jpg", third, "JPG"), Write("r4.jpg", HalfMaskPicture(30, 20, false), "JPG"),
        Write("r5.png", HalfMaskPicture(20, 30, true), "PNG")};
    int published = 0;
    const auto counting = doc.Changes().Subscribe([&](const CDocumentChange&) { ++published; });
    // Drafts take at most 1000 x 666 x 4 bytes; the third picture decodes into 3000 x 2000 x 3.
    CBufferPool::Instance().SetFailAbove(8 << 20);
    EXPECT_THROW(doc.AddSourceFiles(files), CMemoryException);
    CBufferPool::Instance().SetFailAbove(0);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);

    doc.AddSourceFiles(files);
    ASSERT_EQ(Count(), 5);
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(2)->m_strFile, files[2]);
}

// A batch that runs out of memory part way, after its pictures were read, adds none of them: the
// project, its current source and its mask undo stay as they were, and nothing is published. The
// same drop with the memory back adds every picture.
TEST_F(ImportTest, ADroppedBatchThatRunsOutOfMemoryPartWayAddsNothing)
{
    const std::string first = Write("first.jpg", HalfMaskPicture(30, 20, false), "JPG");
    doc.AddSource(first);
    ASSERT_EQ(Count(), 1);
    const int kept = doc.m_workspace.GetCurrentObjectId();
    doc.m_workspace.PushMaskUndo();
    doc.SetModifiedFlag(FALSE);
    int published = 0;
    const auto counting = doc.Changes().Subscribe([&](const CDocumentChange&) { ++published; });

    // Drafts of 1000 x 500, then 1000 x 1000: the square JPEG is read (three bytes a pixel) but
    // its source (four) is the first block past the limit.
    const std::vector<std::string> files = {
        Write("a.png", HalfMaskPicture(40, 20, true), "PNG"), Write("b.jpg", HalfMaskPicture(40, 20, false), "JPG"),
        Write("c.jpg", HalfMaskPicture(30, 30, false), "JPG"), Write("d.png", HalfMaskPicture(40, 20, true), "PNG")};
    CBufferPool::Instance().SetFailAbove(3500000);
    EXPECT_THROW(doc.AddSourceFiles(files), CMemoryException);
    CBufferPool::Instance().SetFailAbove(0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(doc.m_workspace.GetCurrentObjectId(), kept);
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), 1);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);

    doc.AddSourceFiles(files);
    ASSERT_EQ(Count(), 5);
    for (int i = 1; i < Count(); ++i)
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(i)->m_strFile, files[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(doc.m_workspace.GetCurrentObject(), doc.m_workspace.GetObjectList().GetAt(4));
    EXPECT_TRUE(doc.IsModified());
}

// Every move of the "Loading Images..." bar is told by its lines: "Picture k of 5" while the bar
// stands between k - 1 and k fifths, with the file and size of that same picture, through the
// reading of the pictures and the making of their sources, also when the readers finish out of
// order.
TEST_F(ImportTest, ABatchsLinesAndBarTellTheSamePicture)
{
    std::vector<std::string> files, sizes;
    for (int i = 0; i < 5; ++i) {
        files.push_back(Write("n" + std::to_string(i) + ".jpg", HalfMaskPicture(31 + i, 17 + i, false), "JPG"));
        sizes.push_back(std::to_string(31 + i) + " x " + std::to_string(17 + i));
    }
    struct Lines {
        std::string object, file, size, percent;
    };
    std::mutex mutex;
    std::vector<Lines> seen;
    const auto record = [&](CProgressDlg& dialog) {
        seen.push_back({dialog.ObjectText(), dialog.FileText(), dialog.SizeText(), dialog.PercentText()});
    };
    const auto check = [&] {
        ASSERT_FALSE(seen.empty());
        for (const Lines& l : seen) {
            SCOPED_TRACE(l.object + " / " + l.file + " / " + l.size + " at " + l.percent);
            int k = 0, n = 0;
            ASSERT_EQ(std::sscanf(l.object.c_str(), "Picture %d of %d", &k, &n), 2);
            ASSERT_EQ(n, 5);
            ASSERT_TRUE(k >= 1 && k <= 5);
            EXPECT_EQ(l.file, files[static_cast<std::size_t>(k - 1)]);
            EXPECT_EQ(l.size, sizes[static_cast<std::size_t>(k - 1)]);
            const int p = std::stoi(l.percent);
            EXPECT_GE(p, (k - 1) * 100 / 5);
            EXPECT_LE(p, k * 100 / 5);
        }
        EXPECT_EQ(seen.back().object, "Picture 5 of 5");
        EXPECT_EQ(seen.back().percent, "100%");
    };
    CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool moved) {
        if (moved && dialog.Title() == "Loading Images...")
            record(dialog);
    });
    doc.AddSourceFiles(files);
    CProgressDlg::SetCallHookForTesting({});
    ASSERT_EQ(Count(), 5);
    check();

    // Two readers finish out of order: the first picture is held until the bar has moved past it,
    // and the lines still tell one picture at each move.
    const int threads = CWorkerPool::Instance().GetThreadCount();
    CWorkerPool::Instance().Start(2);
    std::condition_variable movedOn;
    bool moved = false, held = false;
    seen.clear();
    CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool move) {
        if (!move || dialog.Title() != "Loading Images...")
            return;
        const std::lock_guard lock(mutex);
        record(dialog);
        if (dialog.Pos() >= 1) {
            moved = true;
            movedOn.notify_all();
        }
    });
    CCorvalaDoc::SetPictureReadHookForTesting([&](const std::string& path) {
        if (path != files[0])
            return;
        std::unique_lock lock(mutex);
        // The bound only ends a read that holds the batch, which would otherwise hang.
        held = !testkit::WaitOn(movedOn, lock, [&] { return moved; }, "the window's thread to move on");
    });
    doc.OnNewDocument();
    doc.AddSourceFiles(files);
    CCorvalaDoc::SetPictureReadHookForTesting({});
    CProgressDlg::SetCallHookForTesting({});
    CWorkerPool::Instance().Start(threads);
    EXPECT_FALSE(held);
    EXPECT_EQ(Count(), 5);
    check();
}

// The "Loading Images..." dialog stays up, its bar at its end and its lines naming the last
// picture, until the last source is added and the source pane is told; then it is gone.
TEST_F(ImportTest, ADroppedBatchKeepsItsDialogUpUntilTheLastSourceIsAdded)
{
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(i % 2 ? Write("k" + std::to_string(i) + ".jpg", HalfMaskPicture(31 + i, 17 + i, false), "JPG")
                              : Write("k" + std::to_string(i) + ".png", HalfMaskPicture(19 + i, 23 + i, true), "PNG"));
    struct Seen {
        int sources = 0;
        std::vector<std::string> lines; // object, file, size, percentage
    } seen;
    const auto watching = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        if (!c.As<CDocumentChange::Sources>())
            return;
        seen.sources = c.As<CDocumentChange::Sources>()->objects->GetCount();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CProgressDlg*>(w); dlg && dlg->IsCreated() && dlg->isVisible())
                seen.lines = {dlg->GetWindowText(), dlg->GetDlgItem(1021)->GetWindowText(),
                              dlg->GetDlgItem(1005)->GetWindowText(), dlg->GetDlgItem(1022)->GetWindowText(),
                              dlg->PercentText()};
    });
    doc.AddSourceFiles(files);
    EXPECT_EQ(seen.sources, 5);
    const std::vector<std::string> expected = {"Loading Images...", "Picture 5 of 5", files[4], "23 x 27", "100%"};
    EXPECT_EQ(seen.lines, expected);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* dlg = qobject_cast<CProgressDlg*>(w);
        EXPECT_FALSE(dlg && dlg->IsCreated());
    }
}

// A window that counts its paints, for a thread that waits for one.
class CPaintCounter : public QWidget {
public:
    void paintEvent(QPaintEvent*) override
    {
        {
            std::lock_guard lock(mutex);
            ++paints;
        }
        painted.notify_all();
    }
    std::mutex mutex;
    std::condition_variable painted;
    int paints = 0;
};

// One picture, added as a source (through the image-file object, and a PNG through its alpha) or
// made the backdrop, is read on a thread of its own while the windows go on painting: its read is
// held until a window asked from the reading thread to repaint has painted.
TEST_F(ImportTest, OnePictureIsReadWhileTheWindowsPaint)
{
    CPaintCounter window;
    window.resize(40, 30);
    window.show();
    QCoreApplication::processEvents();
    const std::string jpg = Write("one.jpg", HalfMaskPicture(60, 40, false), "JPG");
    const std::string png = Write("one.png", HalfMaskPicture(60, 40, true), "PNG");
    struct Case {
        const char* name;
        std::function<bool()> import;
    };
    const Case cases[] = {
        {"jpeg source", [&] { return doc.AddSource(jpg) == 1; }},
        {"png source", [&] { return doc.AddSource(png) == 1; }},
        {"backdrop", [&] { return doc.SetBackdrop(jpg) == TRUE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        bool held = false;
        CCorvalaDoc::SetPictureReadHookForTesting([&](const std::string&) {
            ++reads;
            std::unique_lock lock(window.mutex);
            const int before = window.paints;
            QMetaObject::invokeMethod(&window, [&window] { window.update(); }, Qt::QueuedConnection);
            // The bound only ends a read that holds the windows, which would otherwise hang.
            held = !testkit::WaitOn(window.painted, lock, [&] { return window.paints > before; },
                                    "the window to paint during the read");
        });
        const bool imported = c.import();
        CCorvalaDoc::SetPictureReadHookForTesting({});
        EXPECT_TRUE(imported);
        EXPECT_EQ(reads, 1);
        EXPECT_FALSE(held);
    }
    EXPECT_EQ(Count(), 2);
}
