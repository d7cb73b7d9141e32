#include "browser/BrowserPaths.h"
#include "browser/FolderTree.h"
#include "browser/ImageBrowser.h"
#include "browser/ImageBrowserDlg.h"
#include "browser/ImageBrowserHost.h"
#include "browser/ThumbnailMaker.h"
#include "imaging/kit/KitState.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"
#include "tests/controls/Recorder.h"
#include "tests/support/WaitFor.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <cstdio>

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

void WritePicture(const std::string& path, int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every test gets its own home, so the settings and the favourites file of one never reach
// another (test mode keeps them below the home folder).
struct BrowserFixture : ::testing::Test {
    QTemporaryDir home;
    QTemporaryDir pictures;
    QByteArray oldHome = qgetenv("HOME");
    CRecorder parent;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && pictures.isValid());
        qputenv("HOME", home.path().toUtf8());
        parent.resize(1220, 800);
    }
    void TearDown() override { qputenv("HOME", oldHome); }

    std::string Folder() const { return pictures.path().toStdString() + "/"; }

    // A browser over the parent's client area, showing the folder.
    std::unique_ptr<CImageBrowser> MakeBrowser(const CRect& rect, const std::string& folder)
    {
        auto browser = std::make_unique<CImageBrowser>();
        browser->Create(rect, &parent);
        browser->LoadBrowserIcons();
        browser->OpenFolder(folder, false);
        return browser;
    }

    std::vector<std::string> Files(const CImageBrowser& b) const
    {
        std::vector<std::string> files;
        for (int i = 0; i < b.GetEntryCount(); ++i)
            if (!b.IsFolderEntry(i))
                files.push_back(b.GetEntryPath(i));
        return files;
    }
    static int LoadedCount(const CImageBrowser& b, const std::vector<std::string>& files)
    {
        int n = 0;
        bool loaded = false;
        for (const std::string& f : files)
            n += b.GetThumbnailState(f, loaded) && loaded;
        return n;
    }
};

TEST(BrowserPaths, UpEntriesAndCaptions)
{
    struct Case {
        const char* path;
        const char* up;
    } cases[] = {
        {"/home/ann/pics/..", "/home/ann/"}, {"/home/..", "/"}, {"/..", ""}, {"/home/ann", "/home/ann"}, {"..", ".."}};
    for (const Case& c : cases)
        EXPECT_EQ(browserpaths::ResolveUp(c.path), c.up) << c.path;
    EXPECT_EQ(browserpaths::Caption("/home/ann/pics/"), "pics");
    EXPECT_EQ(browserpaths::Caption("/home/ann/a.jpg"), "a.jpg");
    EXPECT_EQ(browserpaths::Caption("/home/ann/.."), "..");
    EXPECT_EQ(browserpaths::Caption("/"), "/");
    for (const char* listed : {"a.jpg", "B.JPG", "c.Png", "d.bmp", "e.psd", "f.tif"})
        EXPECT_TRUE(browserpaths::IsImageFile(listed)) << listed;
    for (const char* skipped : {"a.jpeg", "b.tiff", "c.gif", "jpg", "notes.txt"})
        EXPECT_FALSE(browserpaths::IsImageFile(skipped)) << skipped;
    EXPECT_EQ(browserpaths::ListVolumes().front(), "/");
}

TEST(BrowserPaths, HomeBounceGlidesBackInFiveSeventhSteps)
{
    std::vector<int> steps;
    for (int offset = 112; offset != 0;) {
        offset = browserpaths::SettleScroll(offset, -500);
        steps.push_back(offset);
    }
    EXPECT_EQ(steps, (std::vector<int>{80, 57, 40, 28, 20, 14, 10, 7, 5, 0}));
    // Below the minimum a fifth of the distance, the last 4 pixels at once; a short listing
    // (positive minimum) rests at 0.
    EXPECT_EQ(browserpaths::SettleScroll(-200, -100), -180);
    EXPECT_EQ(browserpaths::SettleScroll(-104, -100), -100);
    EXPECT_EQ(browserpaths::SettleScroll(-50, 30), -40);
}

TEST_F(BrowserFixture, ColumnsFollowTheWidth)
{
    auto browser = MakeBrowser(CRect(0, 0, 400, 300), "");
    for (auto [width, columns] : {std::pair{309, 1}, {310, 2}, {1209, 7}, {1210, 8}, {1800, 8}}) {
        browser->resize(width, 300);
        EXPECT_EQ(browser->GetColumns(), columns) << width;
    }
    // 310 pixels: columns of 150, rows of 112; the cells share their border line.
    browser->resize(310, 300);
    EXPECT_EQ(browser->CellRect(3), CRect(150, 112, 301, 225));
    EXPECT_EQ(browser->HitTest(CPoint(149, 120)), 2);
    EXPECT_EQ(browser->HitTest(CPoint(305, 120)), 3); // the scroll bar counts as the last column
}

TEST_F(BrowserFixture, ListsFoldersThenPicturesWithUpEntriesAroundLongListings)
{
    for (int i = 0; i < 50; ++i)
        WritePicture(Folder() + "p" + std::to_string(100 + i) + ".png", 4, 4, 0xFF0000);
    WritePicture(Folder() + "Z.JPG", 4, 4, 0x00FF00);
    for (const char* ignored : {"a.jpeg", "b.tiff", "notes.txt"})
        WriteBytes(Folder() + ignored, "x");
    fs::create_directory(Folder() + "sub");
    fs::create_directory(Folder() + ".hidden");

    auto browser = MakeBrowser(CRect(0, 0, 800, 600), Folder() + "sub/..");
    EXPECT_EQ(browser->GetCurrentFolder(), Folder());
    ASSERT_EQ(browser->GetEntryCount(), 54);
    EXPECT_EQ(browser->GetEntryPath(0), Folder() + "..");
    EXPECT_EQ(browser->GetEntryPath(1), Folder() + "sub");
    EXPECT_EQ(browser->GetEntryPath(2), Folder() + "p100.png");
    EXPECT_EQ(browser->GetEntryPath(52), Folder() + "Z.JPG");
    EXPECT_EQ(browser->GetEntryPath(53), Folder() + "..");

    // 50 pictures: the up entry stands only first. An empty folder shows its up entry alone.
    fs::remove(Folder() + "Z.JPG");
    browser->Refresh();
    EXPECT_EQ(browser->GetEntryCount(), 52);
    browser->OpenFolder(Folder() + "sub", true);
    EXPECT_EQ(browser->GetEntryCount(), 1);
    browser->GoUp();
    EXPECT_EQ(browser->GetCurrentFolder(), Folder());
}

TEST_F(BrowserFixture, SearchTakesEveryKeyAndTypesOnlyLettersAndDigits)
{
    for (const char* name : {"abc.png", "xab.png", "other.png"})
        WritePicture(Folder() + name, 4, 4, 0x808080);
    auto browser = MakeBrowser(CRect(0, 0, 800, 600), Folder());
    QCursor::setPos(browser->mapToGlobal(QPoint(100, 100)));
    testkit::RunEventsUntil([&] { return QCursor::pos() == browser->mapToGlobal(QPoint(100, 100)); });

    EXPECT_TRUE(browser->TakeSearchKey('A'));
    EXPECT_TRUE(browser->TakeSearchKey('B'));
    EXPECT_EQ(browser->GetSearchText(), "ab");
    EXPECT_EQ(Files(*browser), (std::vector<std::string>{Folder() + "abc.png", Folder() + "xab.png"}));
    EXPECT_EQ(browser->GetEntryCount(), 2); // no up entry while searching

    // Every other key is taken too: it leaves the text as it is and applies the search again,
    // back at the top. The keys that scroll or refresh are left to the dialog.
    for (UINT key : {UINT(VK_LEFT), UINT(VK_RETURN), UINT(VK_SPACE), UINT(VK_DELETE), UINT(VK_TAB), UINT(VK_SHIFT),
                     0u}) {
        browser->SetScrollOffset(-40);
        EXPECT_TRUE(browser->TakeSearchKey(key)) << key;
        EXPECT_EQ(browser->GetScrollOffset(), 0) << key;
        EXPECT_EQ(browser->GetSearchText(), "ab") << key;
    }
    for (UINT key : {UINT(VK_HOME), UINT(VK_END), UINT(VK_PRIOR), UINT(VK_NEXT), UINT(VK_F5)}) {
        browser->SetScrollOffset(-40);
        EXPECT_FALSE(browser->TakeSearchKey(key)) << key;
        EXPECT_EQ(browser->GetScrollOffset(), -40) << key;
    }
    // A key press the dialog has no code for reaches the browser itself, which takes it.
    QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
    comma.setAccepted(false);
    QCoreApplication::sendEvent(browser.get(), &comma);
    EXPECT_TRUE(comma.isAccepted());
    EXPECT_EQ(browser->GetSearchText(), "ab");

    for (int i = 0; i < 12; ++i)
        browser->TakeSearchKey('1');
    EXPECT_EQ(browser->GetSearchText().size(), 11u);
    EXPECT_TRUE(browser->TakeSearchKey(VK_BACK));
    EXPECT_EQ(browser->GetSearchText().size(), 10u);
    EXPECT_TRUE(browser->TakeSearchKey(VK_ESCAPE));
    EXPECT_EQ(browser->GetSearchText(), "");
    EXPECT_EQ(browser->GetEntryCount(), 4);

    // Names are compared in lower case, whatever case they were written in.
    WritePicture(Folder() + "CaBin.PNG", 4, 4, 0x808080);
    EXPECT_TRUE(browser->TakeSearchKey('A'));
    EXPECT_TRUE(browser->TakeSearchKey('B'));
    EXPECT_EQ(Files(*browser),
              (std::vector<std::string>{Folder() + "abc.png", Folder() + "CaBin.PNG", Folder() + "xab.png"}));
    EXPECT_TRUE(browser->TakeSearchKey(VK_ESCAPE));

    // Away from the browser nothing is taken.
    QCursor::setPos(browser->mapToGlobal(QPoint(-50, -50)));
    testkit::RunEventsUntil([&] { return QCursor::pos() == browser->mapToGlobal(QPoint(-50, -50)); });
    EXPECT_FALSE(browser->TakeSearchKey('C'));
}

TEST_F(BrowserFixture, PressDuringTheHomeBounceSelectsNothing)
{
    WritePicture(Folder() + "a.png", 4, 4, 0x808080);
    auto browser = MakeBrowser(CRect(0, 0, 800, 600), Folder());
    browser->ScrollHome();
    ASSERT_GT(browser->GetScrollOffset(), 0);
    EXPECT_EQ(browser->HitTest(CPoint(10, 5)), -1);
    QTest::mousePress(browser.get(), Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseRelease(browser.get(), Qt::LeftButton, {}, QPoint(10, 5));
    std::vector<std::string> selected;
    browser->GetSelectedFiles(selected);
    EXPECT_TRUE(selected.empty());
    testkit::AdvanceUntil(15, [&] { return browser->GetScrollOffset() == 0; });

    // A pressed folder is no selected file; a pressed picture is.
    std::filesystem::create_directory(Folder() + "sub");
    browser->Refresh();
    ASSERT_EQ(browser->GetEntryCount(), 3); // up entry, "sub", "a.png"
    for (int entry : {1, 2}) {
        const CRect cell = browser->CellRect(entry);
        const QPoint centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        ASSERT_EQ(browser->HitTest(CPoint(centre.x(), centre.y())), entry);
        QTest::mousePress(browser.get(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(browser.get(), Qt::LeftButton, {}, centre);
        selected.clear();
        browser->GetSelectedFiles(selected);
        EXPECT_EQ(selected, (entry == 1 ? std::vector<std::string>{} : std::vector<std::string>{Folder() + "a.png"}));
    }
}

TEST_F(BrowserFixture, EveryPictureGetsAThumbnailAndAGarbageFileTheGreyTile)
{
    const QRgb colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    for (int i = 0; i < 6; ++i)
        WritePicture(Folder() + "pic" + std::to_string(i) + (i % 2 ? ".jpg" : ".png"), 400, 300, colours[i]);
    WriteBytes(Folder() + "broken.jpg", std::string("\xFF\xD8\xFF\xE0 this is no picture", 24));
    WriteBytes(Folder() + "empty.png", "");

    auto browser = MakeBrowser(CRect(0, 0, 1210, 700), Folder());
    const std::vector<std::string> files = Files(*browser);
    ASSERT_EQ(files.size(), 8u);
    testkit::RunEventsUntil([&] { return LoadedCount(*browser, files) == 8; });

    // Eight columns of 150 pixels: the box is 140 x 92.
    CImageFile thumb;
    bool loaded = false;
    ASSERT_TRUE(browser->GetThumbnailState(Folder() + "pic2.png", loaded, &thumb));
    EXPECT_EQ(thumb.GetWidth(), 122);
    EXPECT_EQ(thumb.GetHeight(), 92);
    const std::uint8_t* centre = thumb.GetBits() + thumb.GetRowBytes() * 46 + 3 * 61;
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[2], 255); // blue, stored red, green, blue

    for (const char* bad : {"broken.jpg", "empty.png"}) {
        CImageFile tile;
        ASSERT_TRUE(browser->GetThumbnailState(Folder() + bad, loaded, &tile));
        ASSERT_EQ(tile.GetWidth(), 140) << bad;
        ASSERT_EQ(tile.GetHeight(), 92) << bad;
        const std::uint8_t* p = tile.GetBits() + tile.GetRowBytes() * 60 + 3 * 2;
        EXPECT_EQ(p[0], 0x80) << bad;
        EXPECT_EQ(p[1], 0x80) << bad;
        EXPECT_EQ(p[2], 0x80) << bad;
    }
}

TEST_F(BrowserFixture, MoreVisibleCellsThanSlotsSettleInsteadOfEvictingEachOther)
{
    for (int i = 0; i < 215; ++i)
        WritePicture(Folder() + "t" + std::to_string(1000 + i) + ".png", 6, 4, 0x404040);
    // One column of 20 x 15 cells: 216 cells visible at once.
    parent.resize(40, 3300);
    auto browser = MakeBrowser(CRect(0, 0, 30, 3300), Folder());
    ASSERT_EQ(browser->GetColumns(), 1);
    const std::vector<std::string> files = Files(*browser);
    testkit::RunEventsUntil([&] { return LoadedCount(*browser, files) == CImageBrowser::kSlotCount; });
    auto held = [&] {
        std::set<std::string> paths;
        bool loaded = false;
        for (const std::string& f : files)
            if (browser->GetThumbnailState(f, loaded) && loaded)
                paths.insert(f);
        return paths;
    };
    const std::set<std::string> before = held();
    for (int i = 0; i < 5; ++i) {
        browser->repaint();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(held(), before);
}

// Closing the browser while it makes a thumbnail: the loader's stop flag is its decoder's cancel
// check, so the picture in hand is given up where the decoder stands (never waited for), kept as
// no thumbnail at all (not as a damaged file's tile), and no other is started. Opened again, the
// browser makes it.
TEST_F(BrowserFixture, ClosingTheBrowserWhileItLoadsAbandonsTheThumbnailInHand)
{
    for (int i = 0; i < 12; ++i)
        WritePicture(Folder() + "big" + std::to_string(i) + ".jpg", 1600, 1200, 0x336699);
    // The first thumbnail is held until the loader is asked to end.
    std::atomic<int> started{0};
    std::atomic<bool> cancelSeen{false};
    std::atomic<CImageBrowser*> loading{nullptr};
    thumbnails::SetStartHook([&] {
        if (++started == 1) {
            testkit::SpinUntil([&] { return loading.load()->IsLoaderStopping(); }, "the loader to be asked to stop");
            cancelSeen = kit::CancelRequested();
        }
    });
    auto browser = MakeBrowser(CRect(0, 0, 1210, 800), Folder());
    loading = browser.get();
    const std::vector<std::string> files = Files(*browser);
    ASSERT_EQ(files.size(), 12u);
    browser->repaint();
    testkit::RunEventsUntil([&] { return started > 0; });
    browser->DestroyWindow();
    thumbnails::SetStartHook({});
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(cancelSeen);
    EXPECT_EQ(LoadedCount(*browser, files), 0);

    browser->show();
    browser->LoadBrowserIcons();
    browser->repaint();
    testkit::RunEventsUntil([&] { return LoadedCount(*browser, files) == 12; });
    for (const std::string& f : files) {
        CImageFile thumb;
        bool loaded = false;
        ASSERT_TRUE(browser->GetThumbnailState(f, loaded, &thumb));
        EXPECT_EQ(thumb.GetWidth(), 122) << f; // a thumbnail of 4:3, not the tile of the whole box
        const std::uint8_t* centre = thumb.GetBits() + thumb.GetRowBytes() * 46 + 3 * 61;
        EXPECT_NEAR(centre[1], 0x66, 4) << f;
    }
    browser.reset();
}

// The large preview is decoded on the loader thread: while its decode is held the window handles
// its events; the preview shows, fitted, once it is ready. A preview the user moved on from (a
// click, Esc, the wheel, another folder) is never shown, and closing the browser does not wait for
// it.
TEST_F(BrowserFixture, ThePreviewIsDecodedOffTheWindowThreadAndDroppedOnceTheUserMovesOn)
{
    WritePicture(Folder() + "held.png", 300, 1200, qRgb(10, 40, 200));
    WritePicture(Folder() + "wide.png", 3000, 2000, qRgb(200, 40, 10));
    auto browser = MakeBrowser(CRect(0, 0, 800, 600), Folder());
    ASSERT_EQ(Files(*browser), (std::vector<std::string>{Folder() + "held.png", Folder() + "wide.png"}));
    const int held = 1, wide = 2;
    std::atomic<bool> release{false}, decodedOnWindowThread{false};
    std::atomic<int> holding{0};
    QThread* const windowThread = QThread::currentThread();
    CImageBrowser* const b = browser.get();
    browser->SetPreviewDecodeHook([&](const std::string& path) {
        if (QThread::currentThread() == windowThread)
            decodedOnWindowThread = true;
        if (QThread::currentThread() == windowThread || path.find("held") == std::string::npos)
            return;
        ++holding;
        testkit::SpinUntil([&] { return release || b->IsLoaderStopping(); },
                           "the held preview's release or the loader's stop");
    });
    auto showAndHold = [&](int index) {
        release = false;
        holding = 0;
        browser->ShowPreview(index);
        ASSERT_FALSE(decodedOnWindowThread);
        ASSERT_TRUE(browser->IsPreviewPending());
        testkit::RunEventsUntil([&] { return holding == 1; });
    };

    showAndHold(held);
    int handled = 0;
    QTimer::singleShot(0, browser.get(), [&] { ++handled; });
    QCoreApplication::postEvent(browser.get(), new QEvent(QEvent::UpdateRequest));
    testkit::RunEventsUntil([&] { return handled == 1; });
    EXPECT_FALSE(browser->GetPreview().GetBits());
    release = true;
    testkit::RunEventsUntil([&] { return !browser->IsPreviewPending(); });
    ASSERT_TRUE(browser->GetPreview().GetBits());
    EXPECT_EQ(browser->GetPreviewCaption(), Folder() + "held.png (300x1200)");
    EXPECT_EQ(browser->GetPreview().GetWidth(), 120); // 1200 high fitted into 800 x 600 less 60 all round
    EXPECT_EQ(browser->GetPreview().GetHeight(), 480);
    browser->ShowPreview(-1);
    EXPECT_FALSE(browser->GetPreview().GetBits());

    const struct {
        const char* what;
        std::function<void()> moveOn;
    } cases[] = {
        {"a click", [&] { QTest::mousePress(browser.get(), Qt::LeftButton, {}, QPoint(400, 300)); }},
        {"Esc", [&] { EXPECT_TRUE(browser->DropPendingPreview()); }},
        {"the wheel", [&] { browser->ForwardWheel(0, -120, 0, 0); }},
        {"another folder", [&] { browser->OpenFolder(Folder(), false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showAndHold(held);
        c.moveOn();
        EXPECT_FALSE(browser->IsPreviewPending());
        release = true;
        // The wide picture's preview arrives after the held one: by then that one was dropped.
        browser->ShowPreview(wide);
        testkit::RunEventsUntil([&] { return !browser->IsPreviewPending(); });
        EXPECT_EQ(browser->GetPreviewCaption(), Folder() + "wide.png (3000x2000)");
        EXPECT_EQ(browser->GetPreview().GetWidth(), 680);
        EXPECT_EQ(browser->GetPreview().GetHeight(), 453);
        browser->ShowPreview(-1);
        QTest::mouseRelease(browser.get(), Qt::LeftButton, {}, QPoint(400, 300));
    }

    // Closing the browser while a preview is held ends the loader and shows nothing.
    showAndHold(held);
    browser->DestroyWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(browser->GetPreview().GetBits());
    EXPECT_FALSE(browser->IsPreviewPending());
}

TEST(FavouritesFile, BytesAndRoundTrip)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/browseravg.fav";
    ASSERT_TRUE(CImageBrowser::WriteFavouritesFile(path, {"/home/ann/pics/"}));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\x01\x00\x00\x00\x0F/home/ann/pics/", 20));

    const std::vector<std::string> list{"/a/", "/A/", std::string(300, 'x'), "/f\xC3\xBCr/"};
    ASSERT_TRUE(CImageBrowser::WriteFavouritesFile(path, list));
    std::vector<std::string> back;
    ASSERT_TRUE(CImageBrowser::ReadFavouritesFile(path, back));
    EXPECT_EQ(back, list);

    std::vector<std::string> none;
    EXPECT_FALSE(CImageBrowser::ReadFavouritesFile(path + ".missing", none));
    EXPECT_TRUE(none.empty());
}

TEST(FavouritesFile, DamagedFilesGiveWhatWasReadBeforeTheDamage)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/browseravg.fav";
    struct Case {
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {std::string("\x02\x00\x00\x00\x03/a/\x05/bb", 13), {"/a/"}},          // cut inside the second
        {std::string("\xFF\xFF\xFF\x7F\x03/a/", 8), {"/a/"}},                 // count far too large
        {std::string("\xFF\xFF\xFF\xFF\x03/a/", 8), {}},                      // negative count
        {std::string("\x01\x00", 2), {}},                                     // cut inside the count
        {std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 11), {}}, // absurd length
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes);
        std::vector<std::string> list;
        EXPECT_TRUE(CImageBrowser::ReadFavouritesFile(path, list));
        EXPECT_EQ(list, c.expected);
    }
}

// Junk in the file (empty or over-long paths, repeats) is dropped and the rest kept, up to the
// bound; a file of millions of entries is read no further than the bound's entries can reach.
TEST(FavouritesFile, JunkIsDroppedAndTheCountBounded)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/browseravg.fav";
    const std::string tooLong(CImageBrowser::kMaxFavouritePathBytes + 1, 'x');
    const std::string longest(CImageBrowser::kMaxFavouritePathBytes, 'y');
    ASSERT_TRUE(CImageBrowser::WriteFavouritesFile(path, {"/a/", "", "/b/", "/a/", tooLong, longest, "/c/"}));
    std::vector<std::string> list;
    ASSERT_TRUE(CImageBrowser::ReadFavouritesFile(path, list));
    EXPECT_EQ(list, (std::vector<std::string>{"/a/", "/b/", longest, "/c/"}));

    // Three million distinct entries (about 30 MB) under the largest count.
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write("\xFF\xFF\xFF\x7F", 4);
        char entry[10] = {8};
        for (int i = 0; i < 3000000; ++i) {
            std::snprintf(entry + 1, 9, "/%06d/", i);
            out.write(entry, 9);
        }
    }
    list.clear();
    testkit::ResetPeakMemory();
    ASSERT_TRUE(CImageBrowser::ReadFavouritesFile(path, list));
    const std::uint64_t growth = testkit::PeakMemoryGrowth();
    RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
    EXPECT_LT(growth, 8u << 20) << (growth >> 20) << " MiB";
    ASSERT_EQ(list.size(), CImageBrowser::kMaxFavourites);
    EXPECT_EQ(list.front(), "/000000/");
    EXPECT_EQ(list.back(), "/000255/");
}

TEST_F(BrowserFixture, FavouritesAreAddedOnceAndRemovedAfterTheirAnimation)
{
    std::vector<std::string> messages;
    SetMessageBoxHandler([&](const std::string& text, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    auto browser = MakeBrowser(CRect(0, 0, 800, 600), Folder());
    const CPoint screen = browser->ClientToScreen(CPoint(10, 10));
    browser->AddFavourite("/tmp/", screen);
    browser->AddFavourite("/TMP/", screen);
    browser->AddFavourite("/tmp/", screen); // blinks, adds nothing
    EXPECT_EQ(browser->GetFavourites(), (std::vector<std::string>{"/tmp/", "/TMP/"}));
    std::vector<std::string> stored;
    ASSERT_TRUE(CImageBrowser::ReadFavouritesFile(CImageBrowser::FavouritesPath(), stored));
    EXPECT_EQ(stored, browser->GetFavourites());
    EXPECT_TRUE(browser->IsFavourite("/TMP/"));
    EXPECT_FALSE(browser->IsFavourite("/Tmp/"));

    // Beyond the last tab nothing happens; a right click on the first tab slides it out.
    EXPECT_FALSE(browser->StartFavouriteRemoval(200, 595));
    QTest::mousePress(browser.get(), Qt::RightButton, {}, QPoint(40, 595));
    testkit::AdvanceUntil(200, [&] { return browser->GetFavourites().size() == 1; });
    stored.clear();
    CImageBrowser::ReadFavouritesFile(CImageBrowser::FavouritesPath(), stored);
    EXPECT_EQ(stored, (std::vector<std::string>{"/TMP/"}));
    // Saves that succeed say nothing.
    EXPECT_TRUE(messages.empty()) << messages.front();
    SetMessageBoxHandler({});
}

// A removal is complete before its failed save is reported: the window paints while the message
// is up, which restarts the timer as long as another animation runs (here the last tab's fly-in),
// and the tick nested in the message removes no other tab and reports nothing more.
TEST_F(BrowserFixture, ARemovalWhoseSaveFailsRemovesOneTabAndReportsOnce)
{
    auto browser = MakeBrowser(CRect(0, 0, 800, 600), Folder());
    const CPoint screen = browser->ClientToScreen(CPoint(10, 10));
    for (const char* folder : {"/a/", "/b/", "/c/", "/c/"}) // the last one blinks
        browser->AddFavourite(folder, screen);
    const std::string path = CImageBrowser::FavouritesPath();
    fs::remove(path);
    fs::create_directories(path); // a folder stands where the file goes
    std::vector<std::string> messages;
    SetMessageBoxHandler([&](const std::string& text, UINT) {
        messages.push_back(text);
        if (messages.size() == 1) {
            browser->grab();
            CTimerClock::Advance(200);
            QCoreApplication::processEvents();
        }
        return IDOK;
    });
    ASSERT_TRUE(browser->StartFavouriteRemoval(40, 595));
    testkit::AdvanceUntil(35, [&] { return !messages.empty(); });
    for (int i = 0; i < 40; ++i) { // the animations run out
        CTimerClock::Advance(200);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(browser->GetFavourites(), (std::vector<std::string>{"/b/", "/c/"}));
    EXPECT_EQ(messages.size(), 1u);
    SetMessageBoxHandler({});
}

// A favourites file that cannot be written is reported at each save, the add's and the removal's;
// the list keeps the change.
TEST_F(BrowserFixture, AFavouritesFileThatCannotBeWrittenIsReportedAndTheListKeepsTheChange)
{
    const std::string path = CImageBrowser::FavouritesPath();
    fs::create_directories(path); // a folder stands where the file goes
    std::vector<std::string> messages;
    SetMessageBoxHandler([&](const std::string& text, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    auto browser = MakeBrowser(CRect(0, 0, 800, 600), Folder());
    EXPECT_TRUE(messages.empty());
    browser->AddFavourite("/tmp/", browser->ClientToScreen(CPoint(10, 10)));
    browser->AddFavourite("/var/", browser->ClientToScreen(CPoint(10, 10)));
    EXPECT_EQ(browser->GetFavourites(), (std::vector<std::string>{"/tmp/", "/var/"}));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].substr(0, messages[0].find('\n')), "Cannot save favourites");
    EXPECT_NE(messages[0].find("File: " + path), std::string::npos) << messages[0];

    ASSERT_TRUE(browser->StartFavouriteRemoval(40, 595));
    testkit::AdvanceUntil(200, [&] { return browser->GetFavourites().size() == 1; });
    EXPECT_EQ(browser->GetFavourites(), (std::vector<std::string>{"/var/"}));
    EXPECT_EQ(messages.size(), 3u);
    SetMessageBoxHandler({});
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(BrowserFixture, FolderTreeListsTheChainWithSortedVisibleFoldersInTheirOwnCase)
{
    for (const char* name : {"beta", "Alpha", "gamma", ".hidden", "$sys", "Alpha/inner", "Alpha/Deeper"})
        fs::create_directory(Folder() + name);
    CFolderTree tree;
    tree.CreateInPlace(&parent, nullptr, 0);
    tree.resize(200, 300);
    tree.SelectFolder(Folder() + "Alpha");

    auto rowOf = [&](const std::string& path) {
        for (int r = 0; r < tree.GetRowCount(); ++r)
            if (tree.GetRowPath(r) == path)
                return r;
        return -1;
    };
    const int alpha = rowOf(Folder() + "Alpha/");
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(tree.GetCurrentRow(), alpha);
    std::vector<std::string> below;
    for (int r = alpha - 0; r < alpha + 5 && r < tree.GetRowCount(); ++r)
        below.push_back(tree.GetRowPath(r).substr(Folder().size()));
    EXPECT_EQ(below, (std::vector<std::string>{"Alpha/", "Alpha/Deeper/", "Alpha/inner/", "beta/", "gamma/"}));
    EXPECT_EQ(tree.GetRowDepth(rowOf(Folder() + "Alpha/inner/")), tree.GetRowDepth(alpha) + 1);
    EXPECT_EQ(rowOf(Folder() + ".hidden/"), -1);
    EXPECT_EQ(rowOf(Folder() + "$sys/"), -1);
    EXPECT_EQ(tree.GetRowPath(0), "/");
    EXPECT_EQ(tree.GetRowDepth(0), 0);

    // A click on the open folder's row folds its sub-folders away; a second one brings them back.
    auto clickCurrent = [&] {
        const QPoint p(20, tree.GetScrollOffset() + 16 * tree.GetCurrentRow() + 8);
        QTest::mousePress(&tree, Qt::LeftButton, {}, p);
        QTest::mouseRelease(&tree, Qt::LeftButton, {}, p);
    };
    clickCurrent();
    EXPECT_FALSE(tree.IsExpanded());
    EXPECT_EQ(rowOf(Folder() + "Alpha/inner/"), -1);
    EXPECT_EQ(tree.GetCurrentRow(), rowOf(Folder() + "Alpha/"));
    clickCurrent();
    EXPECT_NE(rowOf(Folder() + "Alpha/inner/"), -1);
}

// A click whose release falls below the last row makes the row under the point current: none.
TEST_F(BrowserFixture, FolderTreeReleaseBelowTheLastRowLeavesNoRowCurrent)
{
    fs::create_directory(Folder() + "inner");
    CFolderTree tree;
    tree.CreateInPlace(&parent, nullptr, 0);
    tree.SelectFolder(Folder());
    tree.resize(200, 16 * tree.GetRowCount() + 100);
    ASSERT_NE(tree.GetCurrentRow(), -1);
    const int bottom = tree.GetScrollOffset() + 16 * tree.GetRowCount();
    const QPoint press(20, bottom - 1), release(20, bottom + 2);
    QTest::mousePress(&tree, Qt::LeftButton, {}, press);
    QTest::mouseMove(&tree, release);
    QTest::mouseRelease(&tree, Qt::LeftButton, {}, release);
    EXPECT_EQ(tree.GetCurrentRow(), -1);
}

// A volume row shows its own label: the root's row is matched exactly, not as the start of
// another volume's root.
TEST_F(BrowserFixture, FolderTreeCaptionsAVolumeByItsOwnLabel)
{
    browserpaths::SetVolumesForTesting({{"/", ""}, {"/boot/efi/", ""}, {"/media/ann/USB/", "STICK 2"}});
    CFolderTree tree;
    tree.CreateInPlace(&parent, nullptr, 0);
    tree.SelectFolder("");
    std::vector<std::string> captions;
    for (int r = 0; r < tree.GetRowCount(); ++r)
        captions.push_back(tree.RowCaption(r));
    browserpaths::SetVolumesForTesting({});
    EXPECT_EQ(captions, (std::vector<std::string>{"/", "efi", "STICK 2 (USB)"}));
}

// Moving from a row onto the current row's star lights the star and leaves no other row lit.
TEST_F(BrowserFixture, FolderTreeStarZoneClearsTheHoveredRow)
{
    for (const char* name : {"one", "two"})
        fs::create_directory(Folder() + name);
    CFolderTree tree;
    tree.CreateInPlace(&parent, nullptr, 0);
    tree.SelectFolder(Folder() + "one");
    tree.resize(200, 16 * (tree.GetRowCount() + 2)); // no scroll bar: the star is at the right edge
    tree.SelectFolder(Folder() + "one");
    const int current = tree.GetCurrentRow();
    ASSERT_GT(current, 0);
    ASSERT_EQ(tree.GetScrollOffset(), 0);
    tree.grab(); // lays out the star zone
    const int rowY = tree.GetScrollOffset() + 16 * (current + 1) + 8;
    // The rows above the test's folder are the system's temporary folders, as many as there are:
    // the tree is moved up in its window so that the two rows the pointer visits are inside it.
    tree.move(0, 400 - rowY);
    QTest::mouseMove(&tree, QPoint(40, rowY));
    ASSERT_EQ(tree.GetHoverRow(), current + 1);
    QTest::mouseMove(&tree, QPoint(tree.width() - 10, rowY - 16));
    EXPECT_EQ(tree.GetHoverRow(), -1);
}

TEST_F(BrowserFixture, FolderTreeBringsADeepCurrentRowToFortyEightPixelsBelowTheTop)
{
    for (int i = 0; i < 100; ++i)
        fs::create_directory(Folder() + "f" + std::to_string(100 + i));
    CFolderTree tree;
    tree.CreateInPlace(&parent, nullptr, 0);
    tree.resize(200, 200);
    tree.SelectFolder(Folder() + "f160");
    ASSERT_GT(16 * tree.GetCurrentRow(), 200);
    EXPECT_EQ(tree.GetScrollOffset() + 16 * tree.GetCurrentRow(), 48);
}

// The view's side of the browser, as the document view hosts it: a chosen file becomes the
// backdrop (target 1) or a new source, and the browser closes; the key presses that reach the
// view go to the open browser.
class CFakeView : public CWnd, public CImageBrowserHost {
public:
    QPointer<CImageBrowserDlg> dialog;
    int target = 2;
    std::vector<std::pair<int, std::string>> taken;
    int closes = 0;

    // Shown at once, at the size given.
    explicit CFakeView(int width = 1000, int height = 600)
    {
        resize(width, height);
        show();
    }
    void Open(int browseTarget)
    {
        target = browseTarget;
        dialog = new CImageBrowserDlg(nullptr);
        dialog->SetHost(this);
        dialog->CreateInPlace(this, this);
    }
    void UseBrowserSelection(const std::string& path) override
    {
        if (!dialog)
            return;
        std::vector<std::string> files;
        if (!path.empty())
            files.push_back(path);
        else
            dialog->GetSelectedFiles(files);
        if (!files.empty())
            taken.emplace_back(target, files.front());
        CloseImageBrowser();
    }
    void CloseImageBrowser() override
    {
        if (!dialog)
            return;
        ++closes;
        dialog->CloseLater();
        dialog = nullptr;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (dialog)
            dialog->HandleNavigationKey(VirtualKeyFromQt(event->key()));
    }
};

TEST_F(BrowserFixture, DoubleClickOnAPictureHandsItToTheViewOnce)
{
    WritePicture(Folder() + "first.png", 40, 30, 0xFF8800);
    WritePicture(Folder() + "second.png", 40, 30, 0x0088FF);
    WriteProfileString("browser", "init", Folder());
    WriteProfileInt("browser", "offset", 0);

    for (int target : {1, 2}) {
        CFakeView view;
        view.Open(target);
        QPointer<CImageBrowserDlg> dialog = view.dialog;
        ASSERT_TRUE(dialog);
        CImageBrowser& browser = dialog->Browser();
        EXPECT_EQ(dialog->width(), 1000);
        ASSERT_EQ(browser.GetEntryCount(), 3);
        EXPECT_EQ(browser.GetCurrentFolder(), Folder());
        EXPECT_NE(dialog->Tree().GetCurrentRow(), -1);

        const CRect cell = browser.CellRect(2);
        const QPoint inCell((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        // A double-click arrives as a click followed by the double-click event; the second one
        // comes before the first notification has closed the browser.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(&browser, Qt::LeftButton, {}, inCell);
            QTest::mouseDClick(&browser, Qt::LeftButton, {}, inCell);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog && dialog->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
        EXPECT_EQ(view.closes, 1);
        ASSERT_EQ(view.taken.size(), 1u);
        EXPECT_EQ(view.taken[0], std::make_pair(target, Folder() + "second.png"));
        EXPECT_EQ(GetProfileString("browser", "init", ""), Folder());
    }
}

// Home, End, Page Up and Page Down over a long listing, with the pointer over the grid and the
// keyboard focus in it (as after a click on a thumbnail): the key goes from the browser to the
// dialog and no further, so each press scrolls once.
TEST_F(BrowserFixture, NavigationKeysOverTheGridScrollTheListing)
{
    for (int i = 0; i < 300; ++i)
        WritePicture(Folder() + "p" + std::to_string(1000 + i) + ".png", 2, 2, 0x808080);
    WriteProfileString("browser", "init", Folder());
    WriteProfileInt("browser", "offset", 0);
    CFakeView view;
    view.Open(2);
    ASSERT_TRUE(view.dialog);
    CImageBrowser& browser = view.dialog->Browser();
    ASSERT_EQ(browser.GetEntryCount(), 302);
    browser.grab(); // a paint works out how far the listing scrolls
    const int rowH = browser.CellRect(browser.GetColumns()).top - browser.CellRect(0).top;
    const int page = browser.height() / rowH;
    const int minimum = browser.GetMinScrollOffset();
    ASSERT_GT(page, 0);
    ASSERT_LT(minimum, -3 * page * rowH);

    const CRect cell = browser.CellRect(2);
    const QPoint inCell((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(&browser, Qt::LeftButton, {}, inCell);
    browser.setFocus();
    QCursor::setPos(browser.mapToGlobal(inCell));
    testkit::RunEventsUntil([&] { return QCursor::pos() == browser.mapToGlobal(inCell); });
    auto press = [&](Qt::Key key) {
        QTest::keyClick(&browser, key);
        return browser.GetScrollOffset();
    };
    auto settle = [&](int rest) { testkit::AdvanceUntil(15, [&] { return browser.GetScrollOffset() == rest; }); };

    // Each bounce settles by the timer; a key that did not scroll would leave nothing to settle.
    ASSERT_EQ(press(Qt::Key_End), minimum - rowH);
    settle(minimum);
    ASSERT_EQ(press(Qt::Key_Home), rowH);
    settle(0);
    EXPECT_EQ(press(Qt::Key_PageDown), -page * rowH);
    EXPECT_EQ(press(Qt::Key_PageDown), -2 * page * rowH);
    EXPECT_EQ(press(Qt::Key_PageUp), -page * rowH);
    EXPECT_EQ(browser.GetSearchText(), "");
    EXPECT_EQ(browser.GetEntryCount(), 302);
    view.CloseImageBrowser();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(BrowserFixture, DamagedStoredOffsetIsBroughtWithinReach)
{
    WritePicture(Folder() + "first.png", 40, 30, 0xFF8800);
    WriteProfileString("browser", "init", Folder());
    constexpr int kMax = CImageBrowserDlg::kMaxStoredScrollOffset;
    const std::pair<int, int> cases[] = {{INT_MIN, -kMax}, {INT_MAX, kMax}, {-kMax, -kMax}, {-120, -120}};
    for (const auto& [stored, taken] : cases) {
        WriteProfileInt("browser", "offset", stored);
        CFakeView view;
        view.Open(2);
        ASSERT_TRUE(view.dialog);
        EXPECT_EQ(view.dialog->Browser().GetScrollOffset(), taken) << stored;
        view.CloseImageBrowser();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BrowserFixture, NarrowViewsGiveTheTreeNoWidth)
{
    WriteProfileString("browser", "init", Folder());
    CFakeView view(300, 400);
    view.Open(2);
    ASSERT_TRUE(view.dialog);
    EXPECT_EQ(view.dialog->Browser().x(), 0);
    EXPECT_EQ(view.dialog->Browser().width(), 300);
    view.CloseImageBrowser();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The small close button stays on the top row at the right edge, but never left of x = 440: in a
// narrow view it lies beyond the edge.
TEST_F(BrowserFixture, TheCloseButtonFollowsTheRightEdgeDownTo440)
{
    WriteProfileString("browser", "init", Folder());
    for (const auto& [width, left] : {std::pair{900, -1}, std::pair{460, 440}, std::pair{300, 440}}) {
        SCOPED_TRACE(width);
        CFakeView view(width, 400);
        view.Open(2);
        ASSERT_TRUE(view.dialog);
        const CWnd* close = view.dialog->GetControl(CImageBrowserDlg::IDC_CLOSE);
        ASSERT_TRUE(close);
        EXPECT_EQ(close->y(), 0);
        if (left < 0)
            EXPECT_EQ(close->x() + close->width(), width - 4);
        else
            EXPECT_EQ(close->x(), left);
        view.CloseImageBrowser();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A caption is centred in the cell's bottom 13 pixels, across the cell's whole width: a name wider
// than the cell is cut at both its edges and stays inside its own cell.
TEST_F(BrowserFixture, LongNamesAreCentredAndCutAtTheEdgesOfTheirCell)
{
    const std::string longName(60, 'M');
    fs::create_directory(Folder() + longName);
    parent.show();
    auto browser = MakeBrowser(CRect(0, 0, 620, 400), Folder());
    ASSERT_EQ(browser->GetEntryCount(), 2); // "..", the folder; the third cell of the row is empty

    const QImage shot = browser->grab().toImage();
    auto darkIn = [&](int left, int right, int bottom) {
        int dark = 0;
        for (int y = bottom - 13; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const QColor c = shot.pixelColor(x, y);
                dark += std::max({c.red(), c.green(), c.blue()}) < 50;
            }
        return dark;
    };
    const CRect cell = browser->CellRect(1), empty = browser->CellRect(2);
    EXPECT_GT(darkIn(cell.left, cell.left + 2, cell.bottom), 0) << "the caption is inset from the cell's left edge";
    EXPECT_GT(darkIn(cell.right - 2, cell.right, cell.bottom), 0) << "the caption is inset from the cell's right edge";
    // Neighbouring cells share their border column.
    EXPECT_EQ(darkIn(empty.left + 1, empty.right, empty.bottom), 0) << "the long caption spills into the next cell";
}

// With no start folder stored the browser opens on the list of drives, the same top level the
// folder tree shows, with no row current; not on a folder of its choosing. A stored folder that
// has gone is opened all the same: its up entry alone, the tree down to what is left of it.
TEST_F(BrowserFixture, WithoutAStartFolderItListsTheDrivesAndFolderUpLeavesTheTree)
{
    const std::string home = this->home.path().toStdString() + "/";
    fs::create_directory(home + "Pictures");
    const std::vector<std::string> drives = browserpaths::ListVolumes();
    const struct {
        std::string stored;
        std::vector<std::string> shown;
        std::string currentRow; // "" for none
    } cases[] = {{"", drives, ""}, {home + "gone/", {home + "gone/.."}, home}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteProfileString("browser", "init", c.stored);
        CFakeView view;
        view.Open(2);
        ASSERT_TRUE(view.dialog);
        const CImageBrowser& browser = view.dialog->Browser();
        const CFolderTree& tree = view.dialog->Tree();
        std::vector<std::string> shown, treeRows;
        for (int i = 0; i < browser.GetEntryCount(); ++i)
            shown.push_back(browser.GetEntryPath(i));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(browser.GetCurrentFolder(), c.stored);
        if (c.currentRow.empty()) {
            for (int i = 0; i < tree.GetRowCount(); ++i)
                treeRows.push_back(tree.GetRowPath(i));
            EXPECT_EQ(treeRows, drives);
            EXPECT_EQ(tree.GetCurrentRow(), -1);
        } else {
            ASSERT_NE(tree.GetCurrentRow(), -1);
            EXPECT_EQ(tree.GetRowPath(tree.GetCurrentRow()), c.currentRow);
        }
        view.CloseImageBrowser();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    WriteProfileString("browser", "init", home + "Pictures/");
    CFakeView view;
    view.Open(2);
    ASSERT_TRUE(view.dialog);
    CImageBrowser& browser = view.dialog->Browser();
    CFolderTree& tree = view.dialog->Tree();
    EXPECT_EQ(browser.GetCurrentFolder(), home + "Pictures/");

    const int row = tree.GetCurrentRow();
    const std::string treeFolder = row < 0 ? std::string() : tree.GetRowPath(row);
    browser.GoUp();
    EXPECT_EQ(browser.GetCurrentFolder(), home);
    // "Folder Up" opens the parent without moving the tree.
    EXPECT_EQ(tree.GetCurrentRow(), row);
    if (row >= 0)
        EXPECT_EQ(tree.GetRowPath(tree.GetCurrentRow()), treeFolder);
    ASSERT_NE(row, -1);
    EXPECT_NE(browserpaths::WithSlash(treeFolder), home);
    // An up entry's double-click does move it.
    browser.OpenFolder(home + "Pictures/..", true);
    ASSERT_NE(tree.GetCurrentRow(), -1);
    EXPECT_EQ(browserpaths::WithSlash(tree.GetRowPath(tree.GetCurrentRow())), home);
    view.CloseImageBrowser();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Names that sort differently with and without case come in the order of their letters; a click
// on another folder opens it unfolded, also after a fold, and leaves the clicked row where it was
// on the screen although the rows above it change.
TEST_F(BrowserFixture, FolderTreeSortsWithoutCaseAndAClickedRowStaysPutAndOpensUnfolded)
{
    for (const char* name : {"apple", "Banana", "cherry", "apple/Core", "apple/seed", "cherry/pit"})
        fs::create_directory(Folder() + name);
    CFolderTree tree;
    tree.CreateInPlace(&parent, nullptr, 0);
    tree.resize(200, 400);
    tree.SelectFolder(Folder() + "apple");
    auto rowOf = [&](const std::string& name) {
        for (int r = 0; r < tree.GetRowCount(); ++r)
            if (tree.GetRowPath(r) == Folder() + name)
                return r;
        return -1;
    };
    auto top = [&](int row) { return tree.GetScrollOffset() + CFolderTree::kRowHeight * row; };
    auto click = [&](const std::string& name) {
        const int y = top(rowOf(name));
        const QPoint p(20, y + 8);
        QTest::mousePress(&tree, Qt::LeftButton, {}, p);
        QTest::mouseRelease(&tree, Qt::LeftButton, {}, p);
        return y;
    };
    const int apple = rowOf("apple/");
    ASSERT_GE(apple, 0);
    std::vector<std::string> shown;
    for (int r = apple; r < tree.GetRowCount() && tree.GetRowPath(r).starts_with(Folder()); ++r)
        shown.push_back(tree.GetRowPath(r).substr(Folder().size()));
    EXPECT_EQ(shown, (std::vector<std::string>{"apple/", "apple/Core/", "apple/seed/", "Banana/", "cherry/"}));

    // cherry moves up two rows in the list as apple folds away: the view follows it.
    int y = click("cherry/");
    EXPECT_EQ(tree.GetRowPath(tree.GetCurrentRow()), Folder() + "cherry/");
    EXPECT_EQ(top(tree.GetCurrentRow()), y);
    EXPECT_NE(rowOf("cherry/pit/"), -1);
    EXPECT_EQ(rowOf("apple/Core/"), -1);

    click("cherry/"); // folds cherry
    ASSERT_EQ(rowOf("cherry/pit/"), -1);
    y = click("apple/");
    EXPECT_EQ(tree.GetRowPath(tree.GetCurrentRow()), Folder() + "apple/");
    EXPECT_EQ(top(tree.GetCurrentRow()), y);
    EXPECT_NE(rowOf("apple/Core/"), -1);
}

// The wheel moves the list 20 pixels a notch: up (towards the first row) for a positive turn.
TEST_F(BrowserFixture, FolderTreeWheelTurnsTwentyPixelsANotchEachWay)
{
    for (int i = 0; i < 60; ++i)
        fs::create_directory(Folder() + "f" + std::to_string(100 + i));
    CFolderTree tree;
    tree.CreateInPlace(&parent, nullptr, 0);
    tree.resize(200, 200);
    tree.SelectFolder(Folder() + "f140");
    tree.grab(); // a paint works out the lowest offset
    const int start = tree.GetScrollOffset();
    ASSERT_LT(start, -40);
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(50, 50), QPointF(tree.mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&tree, &event);
        return tree.GetScrollOffset();
    };
    EXPECT_EQ(wheel(120), start + 20);
    EXPECT_EQ(wheel(-120), start);
    EXPECT_EQ(wheel(-120), start - 20);
}

} // namespace
