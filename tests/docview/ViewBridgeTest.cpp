/*
 * Checks that a document's reblend passes through the bridge to the view, which creates its
 * progress bar and hides it again afterwards.
 */
#include "DocviewFixture.h"

#include "docview/CorvalaView.h"
#include "docview/DocumentViewBridge.h"

#include <vector>

TEST_F(DocviewFixture, DocumentReblendReachesTheViewForTheWholeImage)
{
    CCorvalaDoc doc;
    CCorvalaView view;
    view.resize(412, 312);
    CDocumentViewBridge bridge(doc, view);
    std::vector<std::uint8_t> rgb(400 * 300 * 3, 128);
    doc.m_composition.SetBackdrop(rgb.data(), 400, 300);
    // Starts from black, so the 128 found below must come from the reblend.
    doc.m_composition.m_main.Fill(RGB(0, 0, 0), 0);

    doc.Reblend("Moving");
    ASSERT_TRUE(view.ProgressBar().IsCreated());
    CRect area;
    view.ProgressBar().GetArea(area);
    EXPECT_EQ(area, CRect(1, 274, 399, 280));
    EXPECT_EQ(view.ProgressBar().m_nShown, SW_HIDE);
    EXPECT_EQ(doc.m_composition.m_main.GetBits()[0], 128);
}
