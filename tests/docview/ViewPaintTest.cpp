#include "ViewFixture.h"

#include "imaging/GrayBuffer.h"

#include <QBuffer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>

TEST_F(ViewFixture, PaintsBackgroundFrameAndTheCentredImage)
{
    SetBackdrop(100, 50);
    Resize(412, 312);
    const QImage image = Paint();
    EXPECT_EQ(At(image, 0, 0), RGB(21, 22, 26));
    EXPECT_EQ(At(image, 411, 311), RGB(21, 22, 26));
    EXPECT_EQ(At(image, 5, 5), RGB(102, 107, 121));
    // The image's origin: ((400 - 100) / 2, (300 - 50) / 2).
    EXPECT_EQ(At(image, 150, 125), RGB(128, 128, 128));
    EXPECT_EQ(At(image, 249, 174), RGB(128, 128, 128));
    EXPECT_EQ(At(image, 149, 125), RGB(102, 107, 121));
    EXPECT_EQ(At(image, 250, 174), RGB(102, 107, 121));

    // In source editing the source, here taller than wide, is centred the same way at its zoomed
    // size: 120 x 240 at zoom 2, from (140, 30).
    doc.m_source.Create(60, 120);
    for (int i = 0; i < 60 * 120; ++i) {
        std::uint8_t* p = doc.m_source.GetBits() + i * 4;
        p[0] = 30, p[1] = 60, p[2] = 90, p[3] = 255;
    }
    doc.m_mode = IViewDocument::EditSource;
    view.SetZoom(2.0);
    view.UpdateScrollBars();
    const QImage source = Paint();
    EXPECT_EQ(At(source, 140, 30), RGB(90, 60, 30));
    EXPECT_EQ(At(source, 259, 269), RGB(90, 60, 30));
    EXPECT_EQ(At(source, 139, 150), RGB(102, 107, 121));
    EXPECT_EQ(At(source, 260, 150), RGB(102, 107, 121));
    EXPECT_EQ(At(source, 200, 29), RGB(102, 107, 121));
    EXPECT_EQ(At(source, 200, 270), RGB(102, 107, 121));
}

TEST_F(ViewFixture, SelectedObjectGetsARedFrameWithEightHandlesBlueForAClone)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    CCompObject& object = AddSelectedObject(100, 80, 50, 40);
    QImage image = Paint();
    const CRect frame = view.Painter().Layout().frame;
    EXPECT_EQ(frame, CRect(50, 40, 150, 120));
    const auto& handles = view.Painter().Layout().handles;
    const CPoint centres[8] = {{50, 40}, {150, 40}, {150, 120}, {50, 120}, {100, 40}, {150, 80}, {100, 120}, {50, 80}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(handles[i], CRect(centres[i].x - 4, centres[i].y - 4, centres[i].x + 4, centres[i].y + 4)) << i;
        EXPECT_EQ(At(image, centres[i].x, centres[i].y), RGB(255, 0, 0)) << i;
    }
    EXPECT_EQ(At(image, 75, 40), RGB(255, 0, 0)); // the frame line between handles

    object.m_nCloneOf = 99;
    image = Paint();
    EXPECT_EQ(At(image, 50, 40), RGB(0, 0, 255));
    EXPECT_EQ(At(image, 75, 40), RGB(0, 0, 255));

    // A hidden object leaves no handles to hit; a locked one says so over a pending notice.
    object.m_bHide = 1;
    Paint();
    EXPECT_TRUE(view.Painter().Layout().handles[0].IsRectEmpty());
    object.m_bHide = 0;
    object.m_nLock = 1;
    view.SetShortNoticeText("Pending");
    Paint();
    EXPECT_TRUE(view.Painter().Layout().frame.IsRectEmpty());
    EXPECT_TRUE(view.Painter().GetShortNotice().empty());
}

TEST_F(ViewFixture, DraftNoticeShowsOnlyAboveActualSizeAndNotAfterFit)
{
    SetBackdrop(400, 300);
    Resize(812, 612);
    const int cx = 406;
    view.SetZoom(1.0);
    EXPECT_EQ(At(Paint(), cx, 10), RGB(102, 107, 121));
    view.SetZoom(1.5);
    view.UpdateScrollBars();
    QImage image = Paint();
    EXPECT_EQ(At(image, cx, 5), RGB(0, 0, 0));    // the box's black edge
    EXPECT_NE(At(image, cx - 195, 10), RGB(128, 128, 128)); // gradient over the image
    EXPECT_EQ(At(image, cx - 198, 6), RGB(157, 192, 217));
    view.ZoomToFit();
    view.SetZoom(1.5);
    view.ZoomToFit();
    EXPECT_NE(At(Paint(), cx - 198, 6), RGB(157, 192, 217));
}

TEST_F(ViewFixture, PrintsWhatTheViewShowsToAPdfFile)
{
    SetBackdrop(200, 100);
    Resize(412, 312);
    QTemporaryDir folder;
    const QString path = folder.filePath("view.pdf");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    view.Painter().PrintTo(printer);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GT(bytes.size(), 1000);
}

TEST_F(ViewFixture, PerspectiveToolDrawsTheQuadWithCornerHandles)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    CCompObject& object = AddSelectedObject(90, 60, 60, 30);
    object.m_corners[3] = {0.9, 1.0}; // bottom-right pulled in
    view.SetTool(Perspective);
    const QImage image = Paint();
    const auto& q = view.Painter().Layout().quad;
    EXPECT_EQ(q[0], CPoint(60, 30));
    EXPECT_EQ(q[1], CPoint(150, 30));
    EXPECT_EQ(q[2], CPoint(141, 90));
    EXPECT_EQ(q[3], CPoint(60, 90));
    EXPECT_EQ(At(image, 56, 26), RGB(255, 0, 0));     // outer square of the top-left handle
    EXPECT_EQ(At(image, 60, 30), RGB(255, 224, 224)); // its inner square
    EXPECT_EQ(view.Painter().Layout().frame, CRect(60, 30, 150, 90));

    // Rotate3D without angles projects the corners onto the frame.
    view.SetTool(Rotate3D);
    Paint();
    EXPECT_EQ(view.Painter().Layout().quad[0], CPoint(60, 30));
    EXPECT_EQ(view.Painter().Layout().quad[2], CPoint(150, 90));
}

// The knock-out overlay tints the picture by its own switch alone, whatever the vector switches say.
TEST_F(ViewFixture, KnockOutOverlayFollowsItsOwnSwitch)
{
    SetBackdrop(100, 50);
    Resize(412, 312);
    AddSelectedObject(30, 20, 10, 10);
    ASSERT_TRUE(doc.m_composition.CreateSelectedKnockOutMask());
    CGrayBuffer& mask = doc.m_composition.GetSelectedObject()->m_knockOut;
    std::fill(mask.GetBits(), mask.GetBits() + static_cast<std::size_t>(mask.GetWidth()) * mask.GetHeight(), 200);
    view.m_nShowNormals = view.m_nShowSelNormals = 0;
    view.m_nShowKnockout = 0;
    EXPECT_EQ(At(Paint(), 200, 160), RGB(128, 128, 128));
    view.m_nShowKnockout = 1;
    EXPECT_NE(At(Paint(), 200, 160), RGB(128, 128, 128));
}

// The frame's colour says what the object is; a hidden object is crossed out, a locked one loses
// its handles; in anaglyph mode the frame and the short notice take the mode's colours.
TEST_F(ViewFixture, FrameAndShortNoticeColoursFollowTheObjectAndTheMode)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    CCompObject& object = AddSelectedObject(100, 80, 50, 40); // frame (50, 40)-(150, 120)
    const COLORREF notice = RGB(196, 126, 129), noticeAnaglyph = RGB(192, 192, 0);
    auto count = [](const QImage& image, COLORREF colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += At(image, x, y) == colour ? 1 : 0;
        return n;
    };
    // Red somewhere in the 3 x 3 pixels round (x, y): a diagonal line of the cross.
    auto redNear = [](const QImage& image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(image, x + dx, y + dy) == RGB(255, 0, 0))
                    return true;
        return false;
    };
    struct Case {
        const char* name;
        int clone, stereo, hide, lock;
        COLORREF edge; // the top edge between two handles
        bool handles, cross;
        COLORREF noticeBack; // of a pending notice; 0 when none is pending
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, RGB(255, 0, 0), true, false, notice},
        {"anaglyph", 0, 1, 0, 0, RGB(64, 64, 64), true, false, noticeAnaglyph},
        {"anaglyph clone", 1, 1, 0, 0, RGB(0, 0, 255), true, false, 0},
        {"hidden", 0, 0, 1, 0, RGB(255, 0, 0), false, true, notice},
        {"locked", 0, 0, 0, 1, RGB(192, 192, 0), false, false, 0},
        {"fully locked", 0, 0, 0, 2, RGB(0, 192, 192), false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object.m_nCloneOf = c.clone ? 99 : 0;
        object.m_bHide = c.hide;
        object.m_nLock = c.lock;
        if (c.stereo)
            doc.m_composition.m_secondEye.Create(400, 300);
        else
            doc.m_composition.m_secondEye.Free();
        view.SetShortNoticeText(c.noticeBack ? "Pending" : "");
        const QImage image = Paint();
        EXPECT_EQ(At(image, 75, 40), c.edge);
        EXPECT_EQ(At(image, 50, 100), c.edge); // the left edge below the notice
        EXPECT_EQ(!view.Painter().Layout().handles[0].IsRectEmpty(), c.handles);
        // Both diagonals, a quarter of the way along: (75, 60) and (125, 60).
        EXPECT_EQ(redNear(image, 75, 60), c.cross);
        EXPECT_EQ(redNear(image, 125, 60), c.cross);
        if (c.noticeBack) {
            EXPECT_GT(count(image, c.noticeBack), 0);
            EXPECT_EQ(count(image, c.noticeBack == notice ? noticeAnaglyph : notice), 0);
        }
        EXPECT_TRUE(view.Painter().GetShortNotice().empty()) << "a notice lasts one paint";
    }

    // While the bar shows a re-blend the frame and its handles wait for it.
    object.m_nLock = 0;
    view.Reblend().ProgressBar().m_nShown = SW_SHOW;
    const QImage image = Paint();
    EXPECT_TRUE(view.Painter().Layout().frame.IsRectEmpty());
    EXPECT_TRUE(view.Painter().Layout().handles[0].IsRectEmpty());
    EXPECT_EQ(At(image, 75, 40), RGB(128, 128, 128));
    view.Reblend().ProgressBar().m_nShown = SW_HIDE;
}

// The full-resolution render shows no object frame; with the Hand tool it shows the banner whose
// Esc box, a click in it, returns to the draft.
TEST_F(ViewFixture, FullResolutionBannerShowsWithTheHandToolAndItsEscBoxReturnsToTheDraft)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    AddSelectedObject(100, 80, 50, 40);
    view.Reblend().SetFullResolution(1);
    const int cx = 206;
    const COLORREF bannerTop = RGB(157, 192, 217), escTop = RGB(224, 170, 171);
    view.SetTool(Arrow);
    QImage image = Paint();
    EXPECT_NE(At(image, cx - 98, 2), bannerTop);
    EXPECT_TRUE(view.Painter().Layout().frame.IsRectEmpty());
    EXPECT_TRUE(view.Painter().Layout().handles[0].IsRectEmpty());
    EXPECT_EQ(At(image, 75, 40), RGB(128, 128, 128)) << "no frame line";

    view.SetTool(Hand);
    image = Paint();
    EXPECT_EQ(At(image, cx - 98, 2), bannerTop);
    EXPECT_EQ(At(image, cx + 98, 2), bannerTop);
    // The Esc box: 40 pixels at the banner's right end, 5 in from it.
    EXPECT_EQ(At(image, cx + 55, 5), escTop);
    EXPECT_EQ(At(image, cx + 92, 5), escTop);
    EXPECT_NE(At(image, cx + 95, 5), escTop);
    view.OnLButtonDown(MK_LBUTTON, CPoint(cx + 56, 12));
    EXPECT_FALSE(view.Reblend().IsFullResolution());
}

// The selected object's knock-out mask is tinted blue over the whole image, at the image's own
// width and height, zoomed and scrolled with it; a locked object shows none.
TEST_F(ViewFixture, KnockOutOverlayTintsTheMaskedPixelsUnlessTheObjectIsLocked)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    view.SetZoom(2.0);
    view.UpdateScrollBars();
    view.ScrollTo(-120, 130, 0); // image point (x, y) at view point (2x - 80, 2y - 280)
    CCompObject& object = AddSelectedObject(100, 80, 50, 40);
    object.m_knockOut.Create(400, 300);
    // Columns 150-399 of the rows 100-249 stored bottom-up, like the image's: image rows 50-199.
    for (int y = 100; y < 250; ++y)
        for (int x = 150; x < 400; ++x)
            object.m_knockOut.GetBits()[y * 400 + x] = 255;
    const COLORREF tinted = RGB(64, 64, 191), grey = RGB(128, 128, 128);
    QImage image = Paint();
    EXPECT_EQ(At(image, 380, 100), tinted); // image (230, 190)
    EXPECT_EQ(At(image, 240, 80), tinted);  // image (160, 180)
    EXPECT_EQ(At(image, 200, 80), grey);    // image (140, 180)
    EXPECT_EQ(At(image, 380, 130), grey);   // image (230, 205)

    object.m_nLock = 1;
    image = Paint();
    EXPECT_EQ(At(image, 380, 100), grey);
    EXPECT_EQ(At(image, 240, 80), grey);
}
