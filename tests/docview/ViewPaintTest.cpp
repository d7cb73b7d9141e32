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
