#include "DocviewFixture.h"

#include "docview/CorvalaView.h"
#include "masking/SourceWorkspace.h"

#include <QImage>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

// The real document and view: what the document's operations do to the view.
struct ViewDocumentTest : DocviewFixture {
    CCorvalaDoc doc;
    CCorvalaView view;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        doc.OnNewDocument();
        view.SetDocument(&doc);
        view.resize(300, 200);
    }
    void TearDown() override
    {
        view.SetDocument(nullptr);
        DocviewFixture::TearDown();
    }
    std::string WritePicture(const std::string& name)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const std::string path = Path(name);
        image.save(QString::fromStdString(path));
        return path;
    }
};

} // namespace

TEST_F(ViewDocumentTest, ImportsHandTheViewTheirToolAndModeSwitchesPrepareIt)
{
    ASSERT_TRUE(doc.SetBackdrop(WritePicture("back.jpg")));
    EXPECT_EQ(view.GetTool(), Arrow);
    view.SetZoom(0.5);
    ASSERT_EQ(doc.AddSource(WritePicture("one.jpg")), 1);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_EQ(view.GetTool(), PaintMask);
    // The tool handed over comes with the source's picture fitted into the 300 x 200 view.
    const CDib32& shown = doc.GetViewImage();
    EXPECT_TRUE(view.IsFit());
    EXPECT_DOUBLE_EQ(view.GetZoom(), std::min(300.0 / (shown.GetWidth() + 24), 200.0 / (shown.GetHeight() + 24)));

    // Back in composition editing the view has the Arrow tool and no selection path; the status
    // pane is written once, with the mode's text.
    view.SelectTool(EraseMask);
    std::vector<std::string> statuses;
    {
        auto subscription = doc.Changes().Subscribe([&](const CDocumentChange& c) {
            if (const auto* status = std::get_if<CDocumentChange::EditStatus>(&c.what))
                statuses.push_back(status->text);
        });
        doc.SetEditMode(CCorvalaDoc::EditComposition);
    }
    EXPECT_EQ(statuses, std::vector<std::string>{"Editing Composition"});
    EXPECT_EQ(view.GetTool(), Arrow);
    // Entering source editing again takes the last mask tool.
    doc.SetEditMode(CCorvalaDoc::EditSource);
    EXPECT_EQ(view.GetTool(), EraseMask);
    // Push/pull is not taken again without the push/pull command's source; a curve tool gives the brush.
    view.SelectTool(Curve);
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    doc.SetEditMode(CCorvalaDoc::EditSource);
    EXPECT_EQ(view.GetTool(), PaintMask);
}

TEST_F(ViewDocumentTest, ANewProjectDropsTheViewsPendingWork)
{
    ASSERT_TRUE(doc.SetBackdrop(WritePicture("back.jpg")));
    ASSERT_EQ(doc.AddSource(WritePicture("one.jpg")), 1);
    view.SelectTool(Curve);
    view.OnLButtonDown(0, view.ImageToView({100, 100}));
    view.OnLButtonUp(0, view.ImageToView({100, 100}));
    view.OnLButtonDown(0, view.ImageToView({300, 100}));
    view.OnLButtonUp(0, view.ImageToView({300, 100}));
    ASSERT_TRUE(view.SourceInput().GetDrawingCurve().HasPoints());
    doc.m_composition.CreateStageLights();
    ASSERT_TRUE(doc.m_composition.HasStageLights());
    doc.OnNewDocument();
    EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
    EXPECT_FALSE(doc.m_composition.HasStageLights()) << "the old project's stage lights go";
}
