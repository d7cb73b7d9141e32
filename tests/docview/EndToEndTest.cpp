#include "DocviewFixture.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/TimerClock.h"

#include "composition/Composition.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdlib>

namespace {

using EndToEndTest = DocviewFixture;

std::string Samples()
{
    const char* folder = std::getenv("CORVALA_SAMPLES");
    return folder ? folder : "data/Samples";
}

// A 32-bit PNG of the sample photograph scaled to the width, its alpha an ellipse filling it.
bool WriteMaskedPng(const std::string& sample, int width, const std::string& path)
{
    QImage picture(QString::fromStdString(Samples() + "/" + sample));
    if (picture.isNull())
        return false;
    picture = picture.scaledToWidth(width).convertToFormat(QImage::Format_ARGB32);
    QImage mask(picture.size(), QImage::Format_Alpha8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(picture.rect());
    painter.end();
    picture.setAlphaChannel(mask);
    return picture.save(QString::fromStdString(path), "PNG");
}

QByteArray ReadBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The main road through the program as a user walks it: a backdrop, two masked sources, placing
// them with the mouse, a full-resolution export, saving, opening again and exporting again.
TEST_F(EndToEndTest, ReopenedProjectExportsTheSamePicture)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CCorvalaView& view = *app.GetView();
    const CCommandRouter& router = app.GetMainFrame()->Router();
    QApplication::processEvents();

    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/rocket.jpg"));
    const std::vector<std::pair<std::string, QPoint>> sources = {{"chelsea.png", {-60, -30}}, {"coffee.png", {70, 40}}};
    for (const auto& [sample, offset] : sources) {
        const std::string png = Path(sample + "32.png");
        ASSERT_TRUE(WriteMaskedPng(sample, 160, png));
        dialogAnswer = png;
        ASSERT_TRUE(router.Execute(ID_LOAD_PNG32));
        ASSERT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
        const int id = doc.m_workspace.GetCurrentObjectId();

        // Back to the composition, select the new object and drag it by the offset.
        ASSERT_TRUE(router.Execute(ID_TOOL_ARROW));
        ASSERT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
        doc.m_composition.RenderDraft();
        view.repaint();
        const CRect r = view.ImageRectToView(doc.m_composition.GetObjectRect(id));
        ASSERT_FALSE(r.IsRectEmpty());
        const QPoint from((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        const CRect before = doc.m_composition.GetObjectRect(id);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(&view, from + offset / 2);
        QTest::mouseMove(&view, from + offset);
        CTimerClock::Advance(300); // held past a click
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, from + offset);
        // The object moved with the pointer: by the offset in view pixels, so by offset / zoom in
        // the image, to within a view pixel (the frame is placed on whole view pixels).
        const CRect after = doc.m_composition.GetObjectRect(id);
        const double zoom = view.GetZoom(), viewPixel = 1 / zoom + 1;
        ASSERT_LT(zoom, 0.5); // the backdrop shown zoomed out: view and image moves differ
        EXPECT_NEAR(after.left - before.left, offset.x() / zoom, viewPixel) << sample;
        EXPECT_NEAR(after.top - before.top, offset.y() / zoom, viewPixel) << sample;
    }
    EXPECT_TRUE(doc.IsModified());

    const std::string first = Path("first.png");
    dialogAnswer = first;
    ASSERT_TRUE(router.Execute(ID_EXPORT_FULL_RESOLUTION));
    EXPECT_TRUE(messages.empty()) << messages.front();
    const QImage exported(QString::fromStdString(first));
    ASSERT_EQ(exported.size(), QImage(QString::fromStdString(Samples() + "/rocket.jpg")).size());
    // The sources are in the picture: it is not the backdrop alone.
    EXPECT_NE(exported.convertToFormat(QImage::Format_RGB888),
              QImage(QString::fromStdString(Samples() + "/rocket.jpg")).convertToFormat(QImage::Format_RGB888));

    const std::string project = Path("road.cvl");
    ASSERT_TRUE(doc.DoSave(project));
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_NE(app.OpenDocumentFile(project), nullptr);
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 2);

    const std::string second = Path("second.png");
    dialogAnswer = second;
    ASSERT_TRUE(router.Execute(ID_EXPORT_FULL_RESOLUTION));
    EXPECT_TRUE(messages.empty());
    const QByteArray a = ReadBytes(first);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a, ReadBytes(second));
}
