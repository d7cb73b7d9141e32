// What the Source pane's thumbnails look like for each kind of object, and which of them a click
// or a double-click redraws or opens.
#include "DocviewFixture.h"

#include "composition/ObjectList.h"
#include "controls/ThumbStrip.h"
#include "panes/IPaneDocument.h"
#include "panes/SourcePanelDlg.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

// A 40 x 30 source of one colour (red 200, green 120, blue 40) whose left half is masked in its top
// 20 rows; the rest has alpha 1: nothing is cropped and the board shows through on the right and
// under the masked part.
int AddHalfMasked(CObjectList& list)
{
    const int id = list.AddNewObject();
    CCompObject* o = list.FindObjectById(id);
    o->m_source.Create(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = o->m_source.GetBits() + (static_cast<std::size_t>(y) * 40 + x) * 4;
            p[0] = 40, p[1] = 120, p[2] = 200, p[3] = x < 20 && y >= 10 ? 255 : 1; // rows bottom-up
        }
    return id;
}

Rgb At(const CImageFile& t, int x, int y)
{
    const std::uint8_t* p = t.GetBits() + static_cast<std::size_t>(y) * t.GetRowBytes() + x * 3;
    return {p[0], p[1], p[2]};
}

// True when `pixel` is `expected(board)` (within 1) for one of the two board colours.
bool OnEitherCell(const Rgb& pixel, COLORREF first, COLORREF second, const std::function<Rgb(const Rgb&)>& expected)
{
    for (COLORREF cell : {first, second}) {
        const Rgb want = expected({GetRValue(cell), GetGValue(cell), GetBValue(cell)});
        bool same = true;
        for (int c = 0; c < 3; ++c)
            same = same && std::abs(pixel[c] - want[c]) <= 1;
        if (same)
            return true;
    }
    return false;
}

TEST(SourcePaneLook, EachKindOfObjectHasItsOwnLookAndBoard)
{
    CObjectList list;
    const CCompObject& object = *list.FindObjectById(AddHalfMasked(list));
    const COLORREF grey1 = RGB(190, 190, 190), grey2 = RGB(220, 220, 220);
    const COLORREF blue1 = RGB(154, 154, 193), blue2 = RGB(174, 174, 213);
    const COLORREF dark1 = RGB(112, 117, 130), dark2 = RGB(132, 137, 150);
    // A hidden object: its grey (0.4333 of the channel sum, 156 here) over the board at 0.6 of its alpha.
    auto hiddenOpaque = [](const Rgb& b) {
        Rgb r;
        for (int c = 0; c < 3; ++c)
            r[c] = (156 * 153 + b[c] * 102) >> 8;
        return r;
    };
    const struct {
        const char* what;
        int clone, shadow, hide;
        std::function<Rgb(const Rgb&)> opaque; // the masked left half
        COLORREF first, second;                // the board of the right half
    } cases[] = {
        {"source", 0, 0, 0, [](const Rgb&) { return Rgb{199, 119, 39}; }, grey1, grey2},
        {"clone", 1, 0, 0, [](const Rgb&) { return Rgb{119, 119, 185}; }, blue1, blue2},
        {"shadow clone", 1, 1, 0, [](const Rgb&) { return Rgb{0, 0, 0}; }, grey1, grey2},
        {"hidden", 0, 0, 1, hiddenOpaque, dark1, dark2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CImageFile t;
        CSourcePanelDlg::RenderThumbnail(object, c.clone, c.shadow, c.hide, t);
        ASSERT_EQ(t.GetWidth(), 200);
        ASSERT_EQ(t.GetHeight(), 150);
        // Alpha 1 leaves the board all but untouched.
        const auto board = [](const Rgb& b) { return Rgb{b[0] - 1, b[1] - 1, b[2] - 1}; };
        for (int y : {20, 75, 130}) {
            const Rgb left = At(t, 30, y), right = At(t, 180, y);
            const bool masked = y < 100; // the masked rows are the top two thirds
            EXPECT_TRUE(OnEitherCell(left, c.first, c.second, masked ? c.opaque : board))
                << y << ": " << left[0] << " " << left[1] << " " << left[2];
            EXPECT_TRUE(OnEitherCell(right, c.first, c.second, board))
                << y << ": " << right[0] << " " << right[1] << " " << right[2];
        }
    }
}

TEST(SourcePaneLook, BadgesByHiddenAndLockState)
{
    // A sprite of four 13-pixel cells, each filled with its own red value (10, 11, 12, 13).
    CImageFile sprite;
    ASSERT_EQ(sprite.Create(52, 11, 24), 0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 52; ++x) {
            std::uint8_t* p = sprite.GetBits() + y * sprite.GetRowBytes() + x * 3;
            p[0] = static_cast<std::uint8_t>(10 + x / 13), p[1] = 0, p[2] = 0;
        }
    const struct {
        int hide, lock;
        int left, right; // the red at the left badge's place and at the right one's (128: none)
    } cases[] = {
        {0, 0, 128, 128},
        {1, 0, 11, 128}, // the crossed-out eye
        {0, 1, 128, 12}, // the olive padlock
        {0, 2, 128, 13}, // the dark red padlock
        {1, 1, 11, 12},
    };
    for (const auto& c : cases) {
        CImageFile thumb;
        ASSERT_EQ(thumb.Create(50, 20, 24), 0);
        std::memset(thumb.GetBits(), 128, thumb.GetRowBytes() * 20);
        CSourcePanelDlg::DrawBadges(thumb, sprite, c.hide, c.lock);
        EXPECT_EQ(thumb.GetBits()[15 * thumb.GetRowBytes() + 3 * 3], c.left) << c.hide << " " << c.lock;
        EXPECT_EQ(thumb.GetBits()[15 * thumb.GetRowBytes() + 40 * 3], c.right) << c.hide << " " << c.lock;
    }
}

// A document of its own objects that records the selections and edit modes the pane asks for.
class CStripDocument : public IPaneDocument {
public:
    CDocumentNotifier& Changes() override { return m_changes; }
    EditMode GetEditMode() const override { return m_mode; }
    CObjectList* GetPaneObjects() override { return &m_objects; }
    void SetEditMode(EditMode mode) override
    {
        calls.push_back("edit " + std::to_string(static_cast<int>(mode)));
        m_mode = mode;
    }
    void SelectSourceByIndex(int index) override { calls.push_back("source " + std::to_string(index)); }
    void SelectObjectByIndex(int index) override { calls.push_back("object " + std::to_string(index)); }

    std::vector<std::string> calls;
    CObjectList m_objects;
    EditMode m_mode = EditMode::Composition;

private:
    CDocumentPublisher m_changes;
};

struct SourcePaneStripTest : DocviewFixture {
    CStripDocument doc;
    QWidget host;
    CSourcePanelDlg pane;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        for (int i = 0; i < 3; ++i)
            AddHalfMasked(doc.m_objects);
        host.resize(260, 700);
        pane.SetDocument(&doc);
        ASSERT_TRUE(pane.Create(&host));
        pane.show();
        host.show();
        ASSERT_EQ(pane.RebuildThumbnails(&doc.m_objects), 3);
    }
    QPoint Cell(int item) const
    {
        const CPoint c = pane.Strip()->CellRect(item).CenterPoint();
        return {c.x, c.y};
    }
    std::vector<std::uint8_t> Image(int item) const
    {
        const CImageFile& t = pane.Strip()->GetItemImage(item);
        return {t.GetBits(), t.GetBits() + static_cast<std::size_t>(t.GetRowBytes()) * t.GetHeight()};
    }
};

// In source editing a click on another thumbnail redraws the one selected before it (whose
// source may have changed while it was edited) and leaves the others as they were, wherever in
// the strip the two lie.
TEST_F(SourcePaneStripTest, ClickInSourceEditingRedrawsThePreviousThumbnail)
{
    doc.m_mode = EditMode::Source;
    const struct {
        int previous, clicked;
    } cases[] = {{2, 0}, {0, 1}, {0, 2}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " then " << c.clicked);
        for (int i = 0; i < 3; ++i)
            doc.m_objects.GetAt(i)->m_bHide = 0;
        pane.RedrawThumbnails(&doc.m_objects, 0, 0);
        pane.Strip()->SetSelection(c.previous);
        std::vector<std::vector<std::uint8_t>> before;
        for (int i = 0; i < 3; ++i)
            before.push_back(Image(i));
        // Every source changes; only the thumbnail left should show it.
        for (int i = 0; i < 3; ++i)
            doc.m_objects.GetAt(i)->m_bHide = 1;
        doc.calls.clear();
        QTest::mouseClick(pane.Strip(), Qt::LeftButton, Qt::NoModifier, Cell(c.clicked));
        QApplication::processEvents();
        EXPECT_EQ(doc.calls, std::vector<std::string>{"source " + std::to_string(c.clicked)});
        for (int i = 0; i < 3; ++i) {
            if (i == c.previous)
                EXPECT_NE(Image(i), before[static_cast<std::size_t>(i)]) << "the thumbnail left shows its source as it is now";
            else
                EXPECT_EQ(Image(i), before[static_cast<std::size_t>(i)]) << "item " << i;
        }
    }
}

TEST_F(SourcePaneStripTest, DoubleClickInCompositionEditingOpensThatSource)
{
    // The double-click's first click selects the thumbnail.
    QTest::mouseClick(pane.Strip(), Qt::LeftButton, Qt::NoModifier, Cell(1));
    QApplication::processEvents();
    doc.calls.clear();
    QTest::mouseDClick(pane.Strip(), Qt::LeftButton, Qt::NoModifier, Cell(1));
    QApplication::processEvents();
    auto called = [&](const std::string& call) {
        return std::find(doc.calls.begin(), doc.calls.end(), call) != doc.calls.end();
    };
    EXPECT_TRUE(called("source 1"));
    EXPECT_TRUE(called("edit 1"));
    EXPECT_EQ(doc.m_mode, EditMode::Source);
}

} // namespace
