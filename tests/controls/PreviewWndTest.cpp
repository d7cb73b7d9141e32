/*
 * Tests two picture windows created over a placeholder control: CImagePreviewWnd, which shrinks a
 * picture to fit, and CImageWellWnd, which shows it at its own size. Place comes first in a test,
 * because the window takes its rectangle from the placeholder; then the window is created and,
 * where painting matters, given a solid picture. The outcome is read from the scaled copy, from
 * pixels of a grabbed picture, or from the notes the recording parent has gathered.
 */
#include "Recorder.h"
#include "controls/ImagePreviewWnd.h"
#include "controls/ImageWellWnd.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdlib>

namespace {

constexpr COLORREF kPicture = RGB(200, 120, 40);

// A parent with a placeholder control of the given size at (10, 10).
struct PreviewFixture : ::testing::Test {
    CRecorder parent;
    CWnd* placeholder = new CWnd(&parent);

    void Place(int w, int h)
    {
        placeholder->Create("Static", "", WS_CHILD, CRect(10, 10, 10 + w, 10 + h), &parent, 1001);
    }
    // The row pass truncates its sums: a solid colour may come out one lower.
    static bool Near(QRgb got, COLORREF want)
    {
        const QRgb w = Rgb(want);
        return std::abs(qRed(got) - qRed(w)) <= 1 && std::abs(qGreen(got) - qGreen(w)) <= 1 &&
               std::abs(qBlue(got) - qBlue(w)) <= 1;
    }
    static CDib32 Solid(int w, int h)
    {
        CDib32 image;
        image.Create(w, h);
        image.Fill(kPicture, 255);
        return image;
    }
};

} // namespace

TEST_F(PreviewFixture, ScaledCopyFitsTheWindowAndIsAtLeastOnePixelEachWay)
{
    struct Case {
        int boxW, boxH, w, h, wantW, wantH;
    };
    // A box of 201 leaves 200 for the picture, so 1000 x 500 becomes 200 x 100. In a box of 101,
    // 3000 x 20 shrinks by 30; its height of 20 / 30 would truncate to 0 and is held at 1. The
    // last case already fits and keeps its size.
    for (const Case& c : {Case{201, 201, 1000, 500, 200, 100}, Case{201, 201, 500, 1000, 100, 200},
                          Case{101, 101, 3000, 20, 100, 1}, Case{101, 101, 20, 3000, 1, 100},
                          Case{201, 201, 200, 200, 200, 200}}) {
        CImagePreviewWnd preview;
        Place(c.boxW, c.boxH);
        ASSERT_TRUE(preview.CreateOverControl(placeholder, &parent));
        EXPECT_EQ(preview.GetRectInParent(), placeholder->GetRectInParent());
        EXPECT_EQ(preview.GetDlgCtrlID(), CImagePreviewWnd::kControlId);
        const CDib32 image = Solid(c.w, c.h);
        preview.SetImage(&image);
        const CDib32& copy = preview.GetScaledCopy();
        ASSERT_TRUE(copy.IsValid()) << c.w << "x" << c.h;
        EXPECT_EQ(copy.GetWidth(), c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(copy.GetHeight(), c.wantH) << c.w << "x" << c.h;
        // A solid picture keeps its colour through both passes.
        const std::uint8_t* p = copy.GetBits();
        EXPECT_TRUE(Near(qRgb(p[2], p[1], p[0]), kPicture));
    }
}

TEST_F(PreviewFixture, PaintsTheCopyCentredAndNullClearsIt)
{
    Place(201, 201);
    CImagePreviewWnd preview;
    preview.CreateOverControl(placeholder, &parent);
    const CDib32 image = Solid(1000, 500);
    preview.SetImage(&image);
    QImage shot = preview.grab().toImage();
    // 200 x 100 drawn at (0, 50): dark above, the picture from row 50 to 149.
    EXPECT_EQ(shot.pixel(100, 49), Rgb(CImagePreviewWnd::kBackground));
    // The top row is (201 - 100) / 2 = 50 in integers, so rows 49 and 150 are the first ones
    // outside.
    EXPECT_TRUE(Near(shot.pixel(100, 50), kPicture));
    EXPECT_TRUE(Near(shot.pixel(100, 149), kPicture));
    EXPECT_EQ(shot.pixel(100, 150), Rgb(CImagePreviewWnd::kBackground));

    preview.SetImage(nullptr);
    EXPECT_FALSE(preview.GetScaledCopy().IsValid());
    shot = preview.grab().toImage();
    // This point lay inside the picture before, so the background colour shows that the old copy
    // is no longer drawn.
    EXPECT_EQ(shot.pixel(100, 100), Rgb(CImagePreviewWnd::kBackground));
}

TEST_F(PreviewFixture, EnterLeaveAndPressNotifyTheParent)
{
    Place(60, 40);
    CImagePreviewWnd* preview = new CImagePreviewWnd(&parent);
    preview->CreateOverControl(placeholder, &parent);
    // Empties the record, so the counts below do not include anything sent during creation.
    parent.Take();

    QTest::mouseMove(preview, QPoint(10, 10));
    QTest::mouseMove(preview, QPoint(12, 10)); // still inside: nothing new
    std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, 0, 0, preview}));
    EXPECT_TRUE(preview->IsHovered());

    // Leaving sends the same code 0 as entering, so the code alone does not tell the two apart;
    // IsHovered does.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(preview, &leave);
    notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, 0);
    EXPECT_FALSE(preview->IsHovered());

    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(preview->IsPressed());
    // Grabbed between press and release, while the window is still in its pressed state.
    const QImage shot = preview->grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), Rgb(RGB(208, 145, 147))); // the pressed border
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 0, preview}));
    EXPECT_FALSE(preview->IsPressed());
}

TEST_F(PreviewFixture, WellShowsThePictureUnscaledAndCentred)
{
    Place(100, 50);
    CImageWellWnd well;
    // The parent comes first here, the reverse of the preview's argument order.
    ASSERT_TRUE(well.CreateOverControl(&parent, placeholder));
    QImage shot = well.grab().toImage();
    EXPECT_EQ(shot.pixel(50, 25), Rgb(CImageWellWnd::kBackground));

    // 3000 x 20, wider than the well: centred and clipped, rows 15 to 34.
    CImageFile wide;
    ASSERT_EQ(wide.Create(3000, 20, 24), CImageFile::kOk);
    wide.FillSolid(kPicture);
    well.SetImage(wide);
    wide.FreePixels(); // the well keeps its own copy
    shot = well.grab().toImage();
    // The left edge falls at (100 - 3000) / 2 = -1450, so both outer columns of the well lie
    // inside the picture. The colour is compared exactly, without Near, as nothing is scaled.
    EXPECT_EQ(shot.pixel(0, 15), Rgb(kPicture));
    EXPECT_EQ(shot.pixel(99, 34), Rgb(kPicture));
    EXPECT_EQ(shot.pixel(50, 14), Rgb(CImageWellWnd::kBackground));
    EXPECT_EQ(shot.pixel(50, 35), Rgb(CImageWellWnd::kBackground));
}
