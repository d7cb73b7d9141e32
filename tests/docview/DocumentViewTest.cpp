#include "DocviewFixture.h"

#include "docview/AppFrameServices.h"
#include "docview/CorvalaView.h"

#include <memory>
#include <string>
#include <vector>

TEST_F(DocviewFixture, DocumentReblendReachesTheViewForTheWholeImage)
{
    CCorvalaDoc doc;
    CCorvalaView view;
    view.resize(412, 312);
    view.SetDocument(&doc);
    std::vector<std::uint8_t> rgb(400 * 300 * 3, 128);
    doc.m_composition.SetBackdrop(rgb.data(), 400, 300);
    doc.m_composition.m_main.Fill(RGB(0, 0, 0), 0);

    doc.Reblend("Moving");
    ASSERT_TRUE(view.Reblend().ProgressBar().IsCreated());
    CRect area;
    view.Reblend().ProgressBar().GetArea(area);
    EXPECT_EQ(area, CRect(1, 274, 399, 280));
    EXPECT_EQ(view.Reblend().ProgressBar().m_nShown, SW_HIDE);
    EXPECT_EQ(doc.m_composition.m_main.GetBits()[0], 128);

    // With a selected object the bar shows over its area, for a pane's re-blend and for the
    // document's Delete (over the deleted object's area).
    std::vector<std::uint8_t> source(100 * 80 * 4, 200); // a mask over the whole picture
    doc.m_workspace.AddObjectFromRgba(source.data(), 100, 80, "a.png", 1.0);
    doc.m_composition.RenderDraft();
    doc.SelectObjectByIndex(0);
    const CRect objectArea = view.ImageRectToView(doc.m_composition.GetSelectedRect());
    ASSERT_GE(objectArea.Width(), 20);
    const CRect bar(objectArea.left + 1, objectArea.bottom - 6, objectArea.right - 1, objectArea.bottom);
    doc.Reblend("Opacity");
    view.Reblend().ProgressBar().GetArea(area);
    EXPECT_EQ(area, bar);
    SetMessageBoxHandler([](const std::string&, UINT) { return IDYES; });
    doc.DeleteSelected();
    ASSERT_EQ(doc.m_workspace.GetObjectList().GetCount(), 0);
    view.Reblend().ProgressBar().GetArea(area);
    EXPECT_EQ(area, bar);
}

// The view follows what the document publishes while attached, and neither side keeps the other
// once detached, whichever goes first.
TEST_F(DocviewFixture, TheAttachedViewFollowsTheDocumentsChangesAndLetsGoOfIt)
{
    auto doc = std::make_unique<CCorvalaDoc>();
    CCorvalaView view;
    view.resize(300, 200);
    view.SetDocument(doc.get());
    EXPECT_EQ(doc->GetFirstView(), static_cast<IDocumentView*>(&view));

    // The document's tool request sets the tool alone: the help page stays.
    doc->ShowHelpPage("editingmain");
    doc->SetViewTool(Hand);
    EXPECT_EQ(view.GetTool(), Hand);
    EXPECT_EQ(doc->m_strHelpPage, "editingmain.htm");
    doc->ShowNotice("Saved: Trip", NoticeLength::Long);
    EXPECT_EQ(view.Painter().GetLongNotice(), "Saved: Trip");
    doc->ShowNotice("Clone Source", NoticeLength::Short);
    EXPECT_EQ(view.Painter().GetShortNotice(), "Clone Source");

    view.SetDocument(nullptr);
    EXPECT_EQ(doc->GetFirstView(), nullptr);
    doc->SetViewTool(PaintMask);
    EXPECT_EQ(view.GetTool(), Hand);

    view.SetDocument(doc.get());
    doc.reset();
    EXPECT_EQ(view.GetDocument(), nullptr);
}

// What the engines ask of the main window reaches it as the document's changes.
TEST_F(DocviewFixture, EngineRequestsArePublishedAsTheDocumentsChanges)
{
    CCorvalaDoc doc;
    std::vector<std::uint8_t> rgb(8 * 6 * 3, 90);
    for (int i = 0; i < 3; ++i)
        doc.m_workspace.AddObjectFromRgb(rgb.data(), 8, 6, "s.png", 1.0, 0);
    std::vector<std::string> heard;
    auto subscription = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        std::string s(c.KindName());
        if (const auto* selection = c.As<CDocumentChange::ThumbnailSelection>())
            s += ":" + std::to_string(selection->index);
        else if (const auto* sources = c.As<CDocumentChange::Sources>())
            s += ":" + std::to_string(sources->objects->GetCount());
        heard.push_back(s);
    });
    CAppFrameServices services(doc);
    CFrameServices* previous = CFrameServices::Install(&services);

    CFrameServices::Get().SelectSourceThumbnail(2);
    CFrameServices::Get().RebuildSourceThumbnails(doc.m_workspace.GetObjectList());
    CFrameServices::Get().UpdateObjectParameters();
    CFrameServices::Get().UpdateCompositionPreview();
    CFrameServices::Install(previous);

    EXPECT_EQ(heard, (std::vector<std::string>{"ThumbnailSelection:2", "Sources:3", "ObjectParameters",
                                               "CompositionPreview"}));
}
