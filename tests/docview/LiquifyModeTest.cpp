#include "DocviewFixture.h"
#include "ViewUpdate.h"
#include "WaitWatch.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/DisplacementMap.h"
#include "controls/SkinScrollBar.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/FrameStatusBar.h"
#include "frame/MainFrame.h"
#include "liquify/LiquifyDlg.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CommandIds.h"
#include "platform/base/ToolOptions.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A project with a grey backdrop and one masked source of vertical stripes (any sideways push
// changes its pixels), open in source editing on that source.
struct LiquifyModeTest : DocviewFixture {
    std::unique_ptr<CCorvalaApp> app;
    CCorvalaDoc* doc = nullptr;
    CCorvalaView* view = nullptr;
    const CCommandRouter* router = nullptr;
    int id = 0;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        app = std::make_unique<CCorvalaApp>();
        ASSERT_TRUE(app->InitInstance({}, true));
        doc = app->GetDocument();
        view = app->GetView();
        router = &app->GetMainFrame()->Router();
        QApplication::processEvents();

        QImage backdrop(400, 300, QImage::Format_RGB32);
        backdrop.fill(QColor(90, 110, 130));
        ASSERT_TRUE(backdrop.save(QString::fromStdString(Path("backdrop.png"))));
        ASSERT_TRUE(doc->SetBackdrop(Path("backdrop.png")));

        QImage source(120, 90, QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixelColor(x, y, (x / 6) % 2 ? QColor(240, 200, 40) : QColor(20, 60, 200));
        QImage mask(source.size(), QImage::Format_Alpha8);
        mask.fill(0);
        QPainter painter(&mask);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(source.rect());
        painter.end();
        source.setAlphaChannel(mask);
        ASSERT_TRUE(source.save(QString::fromStdString(Path("stripes.png"))));
        dialogAnswer = Path("stripes.png");
        ASSERT_TRUE(router->Execute(ID_LOAD_PNG32));
        ASSERT_EQ(doc->m_nEditMode, CCorvalaDoc::EditSource);
        id = doc->m_workspace.GetCurrentObjectId();
        ASSERT_GT(id, 0);
    }
    void TearDown() override
    {
        app.reset();
        DocviewFixture::TearDown();
    }

    CCompObject& Object() const { return *doc->m_workspace.GetObjectList().FindObjectById(id); }
    std::vector<std::uint8_t> Pixels() const
    {
        const CCompObject& o = Object();
        const std::uint8_t* p = o.GetSourceBits();
        return {p, p + static_cast<std::size_t>(o.GetSourceWidth()) * o.GetSourceHeight() * 4};
    }
    CLiquifyDlg& Open()
    {
        EXPECT_TRUE(router->Execute(ID_LIQUIFY));
        CLiquifyDlg* dlg = view->LiquifyMode().GetDialog();
        EXPECT_NE(dlg, nullptr);
        return *dlg;
    }
    // A Move drag across the middle of the picture, in the liquify window's pixels.
    static void Stroke(CLiquifyDlg& dlg, int dx)
    {
        CLiquifyWnd& w = dlg.Window();
        const CLiquifyModel& m = w.Model();
        const QPoint c(m.GetOffsetX() + static_cast<int>(m.GetImageWidth() / 2 * m.GetZoom()),
                       m.GetOffsetY() + static_cast<int>(m.GetImageHeight() / 2 * m.GetZoom()));
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, c);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(&w, c + QPoint(dx * i / 4, 0));
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, c + QPoint(dx, 0));
    }
    // The dialog's window goes from the event loop.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QImage ExportFull(const std::string& name)
    {
        dialogAnswer = Path(name);
        EXPECT_TRUE(router->Execute(ID_EXPORT_FULL_RESOLUTION));
        EXPECT_TRUE(messages.empty());
        return QImage(QString::fromStdString(Path(name))).convertToFormat(QImage::Format_RGB888);
    }
    bool ScrollBarsShown() const
    {
        return !view->GetScrollBarCtrl(SB_HORZ)->isHidden() && !view->GetScrollBarCtrl(SB_VERT)->isHidden();
    }
    // The view shows the source as it stands: rebuilding its display image changes nothing.
    bool ShowsTheSourceAsItIs() const
    {
        const CDib32& display = doc->m_workspace.GetDisplayImage();
        const std::uint8_t* bits = display.GetBits();
        const std::size_t bytes = static_cast<std::size_t>(display.GetWidth()) * display.GetHeight() * 4;
        const std::vector<std::uint8_t> shown(bits, bits + bytes);
        doc->m_workspace.UpdateWholeDisplay();
        return std::equal(shown.begin(), shown.end(), display.GetBits());
    }
    SourcePanelMode Panel() const { return doc->GetToolOptions().panelMode; }
    static int Setting(const char* key) { return QSettings("Veltrane", "Corvala").value(QString("Settings/") + key, -1).toInt(); }
};

} // namespace

// The main road: a stroke applied with Enter warps the source, the composite's full-resolution
// export shows it, and the project keeps it through saving and opening again.
TEST_F(LiquifyModeTest, AppliedStrokeWarpsTheSourceItsExportAndSurvivesReopening)
{
    const std::vector<std::uint8_t> before = Pixels();
    ASSERT_TRUE(router->Execute(ID_TOOL_ARROW));
    const QImage plain = ExportFull("plain.png");
    doc->SetEditMode(CCorvalaDoc::EditSource);
    ASSERT_EQ(doc->m_workspace.GetCurrentObjectId(), id);

    CLiquifyDlg& dlg = Open();
    EXPECT_EQ(view->GetTool(), Liquify);
    EXPECT_EQ(Update(*view, ID_LIQUIFY).checked, 1);
    EXPECT_TRUE(Update(*view, ID_REMOVE_LIQUIFY).enabled); // the map exists while liquify is open
    dlg.Window().SetBrushSize(40);
    Stroke(dlg, 40);
    EXPECT_EQ(Pixels(), before); // nothing reaches the object before Apply
    EXPECT_EQ(view->HandleKey(VK_RETURN, 0, 0), 1);
    Settle();
    EXPECT_FALSE(view->LiquifyMode().IsOpen());
    EXPECT_EQ(view->GetTool(), PaintMask);
    EXPECT_EQ(Update(*view, ID_LIQUIFY).checked, 0);
    EXPECT_EQ(Setting("LiqSize"), -1); // Enter applies the warp; only the dialog's Apply stores the brush
    EXPECT_EQ(Setting("LiqSt"), -1);
    ASSERT_TRUE(Object().IsLiquified());
    const std::vector<std::uint8_t> warped = Pixels();
    EXPECT_NE(warped, before);
    for (std::size_t i = 3; i < warped.size(); i += 4)
        ASSERT_EQ(warped[i], before[i]) << "the mask never moves";
    EXPECT_TRUE(doc->IsModified());

    const QImage shown = ExportFull("warped.png");
    ASSERT_EQ(shown.size(), plain.size());
    EXPECT_NE(shown, plain);

    ASSERT_TRUE(doc->DoSave(Path("liquified.cvl")));
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_NE(app->OpenDocumentFile(Path("liquified.cvl")), nullptr);
    id = doc->m_workspace.GetObjectIdAt(0);
    ASSERT_TRUE(Object().IsLiquified());
    EXPECT_EQ(Pixels(), warped);
    EXPECT_EQ(ExportFull("reopened.png"), shown);
}

// Opening liquify ends interactive auto-masking and a temporary colour adjustment (the warp works
// on the source's own colours), takes the brush sliders and the scroll bars away and shows its
// prompt and help; closing it brings the scroll bars and the brush sliders back.
TEST_F(LiquifyModeTest, OpeningEndsAutoMaskingAndTemporaryColoursAndClosingRestoresTheView)
{
    const std::vector<std::uint8_t> before = Pixels();
    CSourceWorkspace& ws = doc->m_workspace;
    ws.SaveTempOriginal();
    ws.GetTempAdjustment().m_nHue = 40;
    CCompObject& object = Object();
    for (int i = 0; i < object.m_source.GetWidth() * object.m_source.GetHeight(); ++i)
        object.m_source.GetBits()[i * 4] ^= 0xFF;
    ASSERT_NE(Pixels(), before);
    view->OnInteractiveAutoMask();
    ASSERT_TRUE(view->AutoMasking().IsRunning());

    Open();
    EXPECT_FALSE(view->AutoMasking().IsRunning());
    EXPECT_FALSE(doc->IsModeOn(ViewMode::AutoMask));
    EXPECT_EQ(ws.GetTempOriginal(), nullptr);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(Panel(), SourcePanelMode::NoSliders);
    EXPECT_TRUE(view->GetScrollBarCtrl(SB_HORZ)->isHidden());
    EXPECT_TRUE(view->GetScrollBarCtrl(SB_VERT)->isHidden());
    EXPECT_EQ(app->GetMainFrame()->StatusBar()->GetPaneText(1),
              "Use the Liquify Tools to push pixels around. "
              "Press Apply (Enter) when you are finished or Cancel (Esc).");
    EXPECT_EQ(doc->m_strHelpPage, "liquify.htm");

    EXPECT_EQ(view->HandleKey(VK_RETURN, 0, 0), 1);
    Settle();
    EXPECT_TRUE(ScrollBarsShown());
    EXPECT_EQ(Panel(), SourcePanelMode::Brush);
}

// Cancel (Esc, or the command again) discards the session: a first session's map without
// displacement goes, a warp applied earlier stays as it was.
TEST_F(LiquifyModeTest, CancelDiscardsTheSessionAndKeepsAnEarlierWarp)
{
    const std::vector<std::uint8_t> before = Pixels();
    Stroke(Open(), 40);
    EXPECT_EQ(view->HandleKey(VK_ESCAPE, 0, 0), 1);
    Settle();
    EXPECT_FALSE(view->LiquifyMode().IsOpen());
    EXPECT_EQ(view->GetTool(), PaintMask);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(Object().m_pLiquify, nullptr);

    Open();
    ASSERT_TRUE(router->Execute(ID_LIQUIFY)); // pressed twice: cancels the first opening
    Settle();
    EXPECT_FALSE(view->LiquifyMode().IsOpen());
    EXPECT_EQ(Object().m_pLiquify, nullptr);

    Stroke(Open(), 40);
    view->HandleKey(VK_RETURN, 0, 0);
    Settle();
    const std::vector<std::uint8_t> warped = Pixels();
    Stroke(Open(), -60);
    view->HandleKey(VK_ESCAPE, 0, 0);
    Settle();
    EXPECT_EQ(Pixels(), warped);
    EXPECT_TRUE(Object().IsLiquified());
}

// Liquify opened again on a source warped before starts from that warp: the window holds the
// map's cells and previews them before any new stroke, and Apply then keeps the warp, whether
// nothing more was done or another stroke was added to it.
TEST_F(LiquifyModeTest, OpeningAgainStartsFromTheEarlierWarpAndApplyKeepsIt)
{
    const std::vector<std::uint8_t> before = Pixels();
    Stroke(Open(), 40);
    view->HandleKey(VK_RETURN, 0, 0);
    Settle();
    const std::vector<std::uint8_t> warped = Pixels();
    ASSERT_NE(warped, before);
    auto mapCells = [this] {
        const CDisplacementMap& map = *Object().m_pLiquify;
        std::vector<std::pair<float, float>> cells;
        for (int i = 0; i < map.GetWidth() * map.GetHeight(); ++i)
            cells.emplace_back(map.GetCells()[i].dx, map.GetCells()[i].dy);
        return cells;
    };
    const std::vector<std::pair<float, float>> first = mapCells();

    for (const bool anotherStroke : {false, true}) {
        SCOPED_TRACE(anotherStroke ? "another stroke" : "no new stroke");
        CLiquifyDlg& dlg = Open();
        const CLiquifyModel& model = dlg.Window().Model();
        ASSERT_EQ(model.GetCellsWidth() * model.GetCellsHeight(), static_cast<int>(first.size()));
        std::size_t moved = 0, differ = 0;
        for (std::size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(std::make_pair(model.GetCells()[i].dx, model.GetCells()[i].dy), first[i]) << i;
            moved += first[i] != std::make_pair(0.0f, 0.0f) ? 1 : 0;
            differ += std::memcmp(model.GetDisplay().GetBits() + 4 * i, model.GetSource().GetBits() + 4 * i, 3) ? 1 : 0;
        }
        EXPECT_GT(moved, 100u);
        EXPECT_GT(differ, 100u) << "the preview shows the warp";
        if (anotherStroke)
            Stroke(dlg, -30);
        dlg.OnOK();
        Settle();
        ASSERT_FALSE(view->LiquifyMode().IsOpen());
        if (!anotherStroke) {
            EXPECT_EQ(Pixels(), warped);
            EXPECT_EQ(mapCells(), first);
            continue;
        }
        // The second stroke starts where the first did and pulls back over it: the cells it did not
        // reach keep the first warp.
        const std::vector<std::pair<float, float>> now = mapCells();
        std::size_t kept = 0, changed = 0;
        for (std::size_t i = 0; i < first.size(); ++i)
            if (first[i] != std::make_pair(0.0f, 0.0f))
                (now[i] == first[i] ? kept : changed) += 1;
        EXPECT_GT(changed, 0u);
        EXPECT_GT(kept, 0u);
        EXPECT_NE(Pixels(), warped);
    }
}

// Remove drops the warp, from the dialog's button or from the command while liquify is closed;
// on a source never liquified the command is greyed and does nothing.
TEST_F(LiquifyModeTest, RemoveDropsTheWarp)
{
    const std::vector<std::uint8_t> before = Pixels();
    EXPECT_FALSE(Update(*view, ID_REMOVE_LIQUIFY).enabled);
    view->OnRemoveLiquify();
    EXPECT_EQ(Pixels(), before);

    for (bool fromDialog : {true, false}) {
        Stroke(Open(), 40);
        view->HandleKey(VK_RETURN, 0, 0);
        Settle();
        ASSERT_NE(Pixels(), before);
        doc->SetEditMode(CCorvalaDoc::EditComposition);
        EXPECT_FALSE(Update(*view, ID_REMOVE_LIQUIFY).enabled) << "only in source editing";
        doc->SetEditMode(CCorvalaDoc::EditSource);
        ASSERT_EQ(doc->m_workspace.GetCurrentObjectId(), id);
        if (fromDialog) {
            CLiquifyDlg& dlg = Open();
            dlg.OnCommand(CLiquifyDlg::IDC_REMOVE, BN_CLICKED, nullptr);
            EXPECT_EQ(view->GetTool(), PaintMask);
        } else {
            EXPECT_TRUE(Update(*view, ID_REMOVE_LIQUIFY).enabled);
            EXPECT_TRUE(router->Execute(ID_REMOVE_LIQUIFY));
        }
        Settle();
        EXPECT_FALSE(view->LiquifyMode().IsOpen());
        EXPECT_EQ(Pixels(), before) << fromDialog;
        EXPECT_EQ(Object().m_pLiquify, nullptr);
        EXPECT_TRUE(ShowsTheSourceAsItIs()) << fromDialog;
        EXPECT_FALSE(Update(*view, ID_REMOVE_LIQUIFY).enabled);
    }
}

// Another command that needs the view keeps the warp, stores the brush and takes its own tool;
// another current source closes liquify and leaves the tool and the pane's panel as they were.
TEST_F(LiquifyModeTest, LeavingForAnotherCommandKeepsTheWarpAndStoresTheBrush)
{
    const std::vector<std::uint8_t> before = Pixels();
    CLiquifyDlg& dlg = Open();
    dlg.Window().SetBrushSize(40);
    dlg.Window().SetBrushStrength(0.29);
    Stroke(dlg, 40);
    ASSERT_TRUE(router->Execute(ID_TOOL_ERASE_MASK));
    Settle();
    EXPECT_FALSE(view->LiquifyMode().IsOpen());
    EXPECT_EQ(view->GetTool(), EraseMask);
    EXPECT_NE(Pixels(), before);
    EXPECT_EQ(Setting("LiqSize"), 40);
    EXPECT_EQ(Setting("LiqSt"), 29);

    CLiquifyDlg& again = Open();
    EXPECT_EQ(again.Window().GetBrushSize(), 40);
    const std::vector<std::uint8_t> warped = Pixels();
    Stroke(again, -40);
    view->OnSourceChanged();
    Settle();
    EXPECT_FALSE(view->LiquifyMode().IsOpen());
    EXPECT_EQ(view->GetTool(), Liquify);
    EXPECT_EQ(Panel(), SourcePanelMode::NoSliders);
    EXPECT_NE(Pixels(), warped);
}

// A clone shows its original's source: applying a warp and removing it mark the clone changed, so
// that the composition renders it again.
TEST_F(LiquifyModeTest, ClonesFollowTheWarpAndItsRemoval)
{
    ASSERT_TRUE(router->Execute(ID_TOOL_ARROW));
    doc->m_composition.SelectById(id);
    ASSERT_TRUE(router->Execute(ID_CREATE_CLONE));
    CCompObject* clone = doc->m_composition.GetSelectedObject();
    ASSERT_TRUE(clone && clone->m_nCloneOf == id);
    doc->SetEditMode(CCorvalaDoc::EditSource);
    doc->m_workspace.SelectSourceObject(id);
    ASSERT_EQ(doc->m_workspace.GetCurrentObjectId(), id);

    clone->m_bChanged = 0;
    Stroke(Open(), 40);
    EXPECT_EQ(view->HandleKey(VK_RETURN, 0, 0), 1);
    Settle();
    EXPECT_EQ(clone->m_bChanged, 1);

    clone->m_bChanged = 0;
    ASSERT_TRUE(router->Execute(ID_REMOVE_LIQUIFY));
    EXPECT_EQ(Object().m_pLiquify, nullptr);
    EXPECT_EQ(clone->m_bChanged, 1);
}

// While liquify is open the zoom commands act on the liquify window, the mask display toggle and
// the view's own zoom stay as they are, and the dialog follows the view's size.
TEST_F(LiquifyModeTest, ZoomCommandsGoToTheLiquifyWindowAndMaskCommandsDoNothing)
{
    const double zoom = view->GetZoom();
    CLiquifyDlg& dlg = Open();
    const CLiquifyModel& model = dlg.Window().Model();
    const double fit = model.GetZoom();
    ASSERT_TRUE(router->Execute(ID_ZOOM_IN));
    EXPECT_EQ(dlg.Window().GetToolState(), 100);
    ASSERT_TRUE(router->Execute(ID_ZOOM_OUT));
    EXPECT_EQ(dlg.Window().GetToolState(), 200);
    ASSERT_TRUE(router->Execute(ID_ZOOM_ACTUAL));
    EXPECT_DOUBLE_EQ(model.GetZoom(), 1.0);
    ASSERT_TRUE(router->Execute(ID_ZOOM_FIT));
    EXPECT_DOUBLE_EQ(model.GetZoom(), fit);
    EXPECT_DOUBLE_EQ(view->GetZoom(), zoom);

    EXPECT_EQ(view->ToggleMaskDisplay(), 0);
    EXPECT_FALSE(view->IsMaskHidden());

    // The mask commands leave the source's mask and its undo list alone.
    const std::vector<std::uint8_t> before = Pixels();
    const int couldUndo = doc->m_workspace.CanUndoMask();
    for (unsigned command : {ID_MASK_FEATHER, ID_MASK_INVERT, ID_MASK_CLEAR, ID_MASK_REMOVE_SPECKS})
        router->Execute(command);
    EXPECT_TRUE(Pixels() == before);
    EXPECT_EQ(doc->m_workspace.CanUndoMask(), couldUndo);

    view->resize(view->width() + 30, view->height() + 20);
    EXPECT_EQ(dlg.size(), view->size());
}

// A new project while liquify is open: the dialog closes without touching the objects that went.
TEST_F(LiquifyModeTest, NewProjectClosesLiquify)
{
    Stroke(Open(), 40);
    ASSERT_TRUE(doc->OnNewDocument());
    Settle();
    EXPECT_FALSE(view->LiquifyMode().IsOpen());
    EXPECT_NE(view->GetTool(), Liquify);
}

// The dialog works on the source's colours, and the command pressed again with a stroke made
// cancels it: nothing reaches the source and a first session leaves no map.
TEST_F(LiquifyModeTest, TheDialogShowsTheColoursAndTheCommandAgainCancelsAStroke)
{
    const std::vector<std::uint8_t> before = Pixels();
    CLiquifyDlg& dlg = Open();
    EXPECT_TRUE(dlg.Window().Model().IsColourSource());
    Stroke(dlg, 40);
    ASSERT_TRUE(router->Execute(ID_LIQUIFY));
    Settle();
    EXPECT_FALSE(view->LiquifyMode().IsOpen());
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(Object().m_pLiquify, nullptr);
}

// Opening makes the map and the copies of the source (seconds for a large one) while the windows
// paint, under the wait cursor.
TEST_F(LiquifyModeTest, OpeningPaintsTheWindowsUnderTheWaitCursor)
{
    std::vector<CWaitWatch::Seen> seen;
    {
        CWaitWatch watch(view);
        Open();
        seen = watch.seen;
    }
    ASSERT_FALSE(seen.empty());
    for (const CWaitWatch::Seen& s : seen) {
        EXPECT_TRUE(s.waitCursor);
        EXPECT_TRUE(s.repainted);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    CLiquifyDlg* dlg = view->LiquifyMode().GetDialog();
    ASSERT_NE(dlg, nullptr);
    const CDib32* original = Object().GetLiquifyOriginal();
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(dlg->Window().Model().GetImageWidth(), original->GetWidth());
    EXPECT_EQ(dlg->Window().Model().GetImageHeight(), original->GetHeight());
}
