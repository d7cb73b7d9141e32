#include "controls/SliderEdit.h"
#include "panes/PaneDialog.h"
#include "platform/qt/DialogTemplate.h"
#include "tests/controls/Recorder.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

namespace {

constexpr unsigned kPaneId = 9002;

const char* kPaneTemplate = R"({
  "id": 9002, "caption": "", "rect": [0, 0, 120, 80], "style": ["WS_CHILD", "WS_VISIBLE"],
  "controls": [
    {"class": "Edit", "id": 1101, "rect": [5, 5, 40, 12], "exStyle": ["WS_EX_CLIENTEDGE"], "style": ["WS_TABSTOP"]},
    {"class": "Button", "id": 1, "text": "Apply", "rect": [5, 60, 50, 14], "style": ["BS_DEFPUSHBUTTON"]}
  ]
})";

struct DialogFixture : ::testing::Test {
    void SetUp() override
    {
        CDialogTemplate t;
        std::string error;
        ASSERT_TRUE(CDialogTemplate::Parse(kPaneTemplate, t, &error)) << error;
        CDialogTemplate::Register(t);
    }
};

} // namespace

TEST_F(DialogFixture, PaneSwallowsEnterAndEscapeAndPaintsFlat)
{
    CRecorder frame;
    CPaneDialog pane(kPaneId);
    ASSERT_TRUE(pane.Create(&frame));
    EXPECT_TRUE(pane.IsChildMode());
    EXPECT_EQ(pane.GetDocument(), nullptr);
    auto* edit = pane.GetControl(1101);
    ASSERT_NE(qobject_cast<CSliderEdit*>(edit), nullptr);
    QTest::keyClick(static_cast<CSliderEdit*>(edit)->LineEdit(), Qt::Key_Return);
    QTest::keyClick(static_cast<CSliderEdit*>(edit)->LineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(pane.isVisible());
    EXPECT_TRUE(pane.IsCreated());
    // No move in child mode; flat background.
    EXPECT_EQ(edit->GetRectInParent().top, pane.MapDialogRect(CRect(5, 5, 45, 17)).top);
    const QImage img = pane.grab().toImage();
    EXPECT_EQ(img.pixel(1, 1), Rgb(0x968984));
}
