/*
 * Checks the About box in two ways: what it shows and where, and how it ends. The layout test
 * creates the dialog without running it, then reads its child windows through the two helpers and
 * compares their texts and geometry. The closing test runs the dialog modally, once for each way
 * of leaving it, and compares the result codes.
 */
#include "controls/SkinButton.h"
#include "docview/AboutDlg.h"
#include "platform/qt/Static.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QTimer>

namespace {

// The visible static texts of the dialog, top to bottom and left to right.
std::vector<std::string> StaticTexts(const CAboutDlg& dlg)
{
    // The key is (y, x), so the sort goes by row first and by column within a row: (40, 10) comes
    // before (40, 90), and both before (60, 5). isVisible() also needs the dialog itself to be
    // shown.
    std::vector<std::pair<std::pair<int, int>, std::string>> found;
    for (CWnd* c : dlg.GetChildWindows())
        if (auto* s = qobject_cast<CStatic*>(c); s && !s->IsBitmap() && s->isVisible())
            found.push_back({{s->y(), s->x()}, s->Label()->text().toStdString()});
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

// Gives the first bitmap static, or null if there is none, so callers check before using it.
CStatic* Picture(const CAboutDlg& dlg)
{
    for (CWnd* c : dlg.GetChildWindows())
        if (auto* s = qobject_cast<CStatic*>(c); s && s->IsBitmap())
            return s;
    return nullptr;
}

} // namespace

TEST(AboutDlg, ShowsThePictureTheVersionTheRealBuildAndASkinnedCloseButton)
{
    QWidget owner;
    CAboutDlg dlg(&owner);
    ASSERT_TRUE(dlg.Create(&owner));
    EXPECT_EQ(dlg.GetWindowText(), "About Corvala");
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint); // the skin paints its own title

    const std::string build = sizeof(void*) == 8 ? "64 bit build" : "32 bit build";
    const std::vector<std::string> texts = StaticTexts(dlg);
    // Stops the test here on a wrong count, since the indexing below would run past the end.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Corvala 3D v.2.1");
    EXPECT_EQ(texts[1], build);
    EXPECT_FALSE(texts[2].empty());
    EXPECT_FALSE(texts[3].empty());
    EXPECT_EQ(dlg.GetDlgItem(CAboutDlg::kBuild)->GetWindowText(), build);

    // Bitmap 230 fills its 346 x 217 dialog-unit frame across the top, below the title band.
    CStatic* picture = Picture(dlg);
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->Label()->pixmap().isNull());
    const CRect frame = dlg.MapDialogRect(CRect(10, 5, 356, 222));
    EXPECT_EQ(picture->width(), frame.Width());
    EXPECT_EQ(picture->height(), frame.Height());
    EXPECT_GE(picture->y(), CSkinDialog::kTitleHeight);
    // QRect's bottom() is y + height - 1, the last row inside, so strictly less means no overlap.
    EXPECT_LT(picture->geometry().bottom(), dlg.GetDlgItem(CAboutDlg::kBuild)->y());

    auto* close = qobject_cast<CSkinButton*>(dlg.FindSkinnedControl(IDOK));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetWindowText(), "Close this Thing");
    // The button and the two bottom lines share the bottom row, below everything else.
    for (int id : {CAboutDlg::kFooterLeft, CAboutDlg::kFooterRight}) {
        CWnd* line = dlg.GetDlgItem(id);
        EXPECT_GT(line->y(), dlg.GetDlgItem(CAboutDlg::kBuild)->geometry().bottom()) << id;
        // Integer centres round, so controls of odd and even height may differ by one pixel.
        EXPECT_LE(std::abs(line->geometry().center().y() - close->geometry().center().y()), 1) << id;
    }
    EXPECT_LE(close->geometry().bottom(), dlg.height());
}

TEST(AboutDlg, CloseButtonAndEscapeEndTheModalBox)
{
    QWidget owner;
    struct Case {
        const char* what;
        std::function<void(CAboutDlg&)> act;
        int result;
    };
    const Case cases[] = {
        {"button", [](CAboutDlg& d) { QTest::mouseClick(d.FindSkinnedControl(IDOK), Qt::LeftButton); }, IDOK},
        {"escape", [](CAboutDlg& d) { QTest::keyClick(d.FindSkinnedControl(IDOK), Qt::Key_Escape); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        CAboutDlg dlg(&owner);
        // Queued before DoModal(), which blocks until the dialog ends; the action runs from the
        // modal loop.
        QTimer::singleShot(0, &dlg, [&dlg, &c] { c.act(dlg); });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.what;
    }
}
