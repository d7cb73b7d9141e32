#include "liquify/LiquifyDlg.h"

#include "imaging/Dib32.h"
#include "liquify/LiquifyHost.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/Profile.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Counts the dialog's calls and closes it the way the view does.
struct Host : CLiquifyHost {
    CLiquifyDlg* dialog = nullptr;
    int applied = 0, cancelled = 0, removed = 0;
    void ApplyLiquify() override { ++applied; dialog->CloseLater(); }
    void CancelLiquify() override { ++cancelled; dialog->CloseLater(); }
    void RemoveLiquify() override { ++removed; dialog->CloseLater(); }
};

void ForgetBrushSettings()
{
    QSettings s("Veltrane", "Corvala");
    s.remove("Settings/LiqSize");
    s.remove("Settings/LiqSt");
    s.sync();
}

struct DialogFixture : ::testing::Test {
    QWidget view;
    Host host;
    CDib32 picture;
    std::vector<brush::Cell> cells;

    CLiquifyDlg* Open(int width = 900, int height = 600, bool withSource = true)
    {
        view.resize(width, height);
        auto* dlg = new CLiquifyDlg(nullptr);
        host.dialog = dlg;
        dlg->SetHost(&host);
        if (withSource) {
            testkit::MakeNoise(picture, 120, 80, 4);
            cells.assign(120 * 80, brush::Cell{1.5f, -0.5f});
            dlg->SetSource(&picture, cells.data(), true);
        }
        EXPECT_TRUE(dlg->CreateAt(&view, CRect(0, 0, width, height)));
        return dlg;
    }
    static void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(DialogFixture, BrushSettingsStartAtDefaultsAndApplyStoresThem)
{
    ForgetBrushSettings();
    QPointer<CLiquifyDlg> dlg = Open();
    EXPECT_EQ(dlg->Window().GetBrushSize(), 25);
    EXPECT_DOUBLE_EQ(dlg->Window().GetBrushStrength(), 0.9);
    EXPECT_EQ(dlg->SizeRoller().GetRollerValue(0), 25);
    EXPECT_EQ(dlg->StrengthRoller().GetRollerValue(0), 90);

    // Cancel stores nothing; the dialog hides at once and goes from the event loop.
    dlg->Window().SetBrushSize(40);
    dlg->OnCommand(IDCANCEL, BN_CLICKED, nullptr);
    EXPECT_EQ(host.cancelled, 1);
    EXPECT_EQ(GetProfileInt("Settings", "LiqSize", -1), -1);
    ASSERT_FALSE(dlg.isNull());
    EXPECT_FALSE(dlg->isVisible());
    dlg->OnCommand(IDOK, BN_CLICKED, nullptr); // a closing dialog ignores its buttons
    EXPECT_EQ(host.applied, 0);
    DeleteLater();
    EXPECT_TRUE(dlg.isNull());

    // Remove stores nothing either.
    dlg = Open();
    dlg->OnCommand(CLiquifyDlg::IDC_REMOVE, BN_CLICKED, nullptr);
    EXPECT_EQ(host.removed, 1);
    EXPECT_EQ(GetProfileInt("Settings", "LiqSize", -1), -1);
    DeleteLater();

    // Apply stores size and strength in whole hundredths, cut rather than rounded; the 0.29 a
    // roller gives comes back as 29 although 0.29 * 100 is just below 29.
    const struct {
        double strength;
        int stored;
    } strengths[] = {{0.296, 29}, {0.999, 99}, {0.9, 90}, {0.29, 29}};
    for (const auto& c : strengths) {
        SCOPED_TRACE(c.strength);
        dlg = Open();
        dlg->Window().SetBrushSize(40);
        dlg->Window().SetBrushStrength(c.strength);
        dlg->OnCommand(IDOK, BN_CLICKED, nullptr);
        EXPECT_EQ(GetProfileInt("Settings", "LiqSize", -1), 40);
        EXPECT_EQ(GetProfileInt("Settings", "LiqSt", -1), c.stored);
        DeleteLater();
    }
    EXPECT_EQ(host.applied, 4);

    // A stored size opens on the window and the roller and is stored back as it was; beyond the
    // brush's reach it is held to 250, below a pixel to 1.
    const struct {
        int stored, used;
    } sizes[] = {{1, 1}, {150, 150}, {100000, 250}, {0, 1}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.stored);
        WriteProfileInt("Settings", "LiqSize", c.stored);
        dlg = Open();
        EXPECT_EQ(dlg->Window().GetBrushSize(), c.used);
        EXPECT_EQ(dlg->SizeRoller().GetRollerValue(0), c.used);
        EXPECT_DOUBLE_EQ(dlg->Window().GetBrushStrength(), 0.29);
        dlg->OnCommand(IDOK, BN_CLICKED, nullptr);
        EXPECT_EQ(GetProfileInt("Settings", "LiqSize", -1), c.used);
        DeleteLater();
    }
    ForgetBrushSettings();
}

TEST_F(DialogFixture, EnterAndEscapeAreSwallowed)
{
    CLiquifyDlg* dlg = Open();
    QTest::keyClick(dlg, Qt::Key_Return);
    QTest::keyClick(dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg->Window(), Qt::Key_Return);
    EXPECT_EQ(host.applied + host.cancelled + host.removed, 0);
    EXPECT_FALSE(dlg->IsClosing());
    delete dlg;
}

TEST_F(DialogFixture, ToolButtonsSelectToolsAndShowTheToolState)
{
    CLiquifyDlg* dlg = Open();
    const unsigned ids[] = {ID_LIQUIFY_MOVE, ID_LIQUIFY_MAGNIFY, ID_LIQUIFY_MINIFY, ID_LIQUIFY_REVERT,
                            ID_LIQUIFY_ROTATE_CW, ID_LIQUIFY_ROTATE_CCW, ID_LIQUIFY_ADD_FREEZE, ID_LIQUIFY_ERASE_FREEZE};
    const int tools[] = {2, 0, 1, 3, 4, 5, 6, 7};
    auto checked = [&] {
        std::vector<unsigned> on;
        for (unsigned id : ids)
            if (dlg->ToolButton(id) && dlg->ToolButton(id)->isChecked())
                on.push_back(id);
        return on;
    };
    EXPECT_EQ(checked(), std::vector<unsigned>{ID_LIQUIFY_MOVE});
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(dlg->ToolButton(ids[i]), nullptr);
        dlg->ToolButton(ids[i])->click();
        EXPECT_EQ(dlg->Window().GetToolState(), tools[i]);
        EXPECT_EQ(checked(), std::vector<unsigned>{ids[i]});
    }
    dlg->ToolButton(ID_LIQUIFY_MAGNIFY)->click();
    dlg->ZoomCommand(0);
    EXPECT_EQ(dlg->Window().GetToolState(), 100);
    EXPECT_TRUE(checked().empty());
    delete dlg;
}

// Resting on a tool button puts its prompt into the status bar of the window around the dialog;
// leaving it takes the prompt away. The tooltip is the string's short form.
TEST_F(DialogFixture, ToolButtonsGiveStatusPromptsAndTooltips)
{
    struct TipRecorder : QObject {
        std::vector<std::string> tips;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::StatusTip)
                tips.push_back(static_cast<QStatusTipEvent*>(event)->tip().toStdString());
            return false;
        }
    } recorder;
    view.installEventFilter(&recorder);
    CLiquifyDlg* dlg = Open();
    const struct {
        unsigned id;
        const char* prompt;
        const char* tooltip;
    } cases[] = {
        {ID_LIQUIFY_MOVE, "Move", "Move"},
        {ID_LIQUIFY_MAGNIFY, "Magnify", "Magnify"},
        {ID_LIQUIFY_MINIFY, "Minify", "Minify"},
        {ID_LIQUIFY_REVERT, "Revert to original", "Revert"},
        {ID_LIQUIFY_ROTATE_CW, "Rotate CW", "Rotate CW"},
        {ID_LIQUIFY_ROTATE_CCW, "Rotate CCW", "Rotate CCW"},
        {ID_LIQUIFY_ADD_FREEZE, "Add Freeze Mask", "Add Freeze Mask"},
        {ID_LIQUIFY_ERASE_FREEZE, "Erase Freeze mask", "Erase Freeze Mask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        QToolButton* button = dlg->ToolButton(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip().toStdString(), c.tooltip);
        recorder.tips.clear();
        const QPointF inside(5, 5);
        QEnterEvent enter(inside, inside, button->mapToGlobal(inside));
        QCoreApplication::sendEvent(button, &enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        EXPECT_EQ(recorder.tips, (std::vector<std::string>{c.prompt, ""}));
    }
    delete dlg;
}

TEST_F(DialogFixture, WindowShowsTheSourceWithItsCellsOrABlankGrid)
{
    CLiquifyDlg* dlg = Open();
    const CLiquifyModel& model = dlg->Window().Model();
    EXPECT_EQ(model.GetImageWidth(), 120);
    EXPECT_TRUE(model.IsColourSource());
    std::vector<brush::Cell> out(120 * 80);
    dlg->Window().GetDisplacement(out.data());
    EXPECT_EQ(out[500].dx, 1.5f);
    EXPECT_EQ(out[500].dy, -0.5f);
    // Zoomed to fit under the tool row, spanning the dialog's width.
    const CRect wnd = dlg->Window().GetRectInParent();
    EXPECT_EQ(wnd.left, 0);
    EXPECT_EQ(wnd.right, 900);
    EXPECT_EQ(wnd.bottom, 600);
    EXPECT_GT(model.GetZoom(), 1.0);
    delete dlg;

    dlg = Open(900, 600, false);
    EXPECT_EQ(dlg->Window().Model().GetImageWidth(), 800);
    EXPECT_FALSE(dlg->Window().Model().IsColourSource());
    delete dlg;
}

// A picture larger than its window opens zoomed to fit about the picture's centre: in the middle
// along a side that leaves room, at the start of the scroll bar along a side that overhangs by less
// than the bar. The same whether the picture is loaded before the dialog makes its window (as the
// view loads it, beside the windows) or as the dialog starts; the window's resizes come after.
TEST_F(DialogFixture, ALargePictureOpensCentredWhetherLoadedBeforeTheWindowOrAfter)
{
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1200, 800}, Case{4000, 3000}}) {
        CDib32 big;
        testkit::MakeNoise(big, c.w, c.h, 9);
        for (const bool early : {true, false}) {
            SCOPED_TRACE(std::to_string(c.w) + (early ? " loaded before the window" : " loaded as the dialog starts"));
            view.resize(800, 520);
            auto* dlg = new CLiquifyDlg(nullptr);
            dlg->SetSource(&big, nullptr, true);
            if (early)
                dlg->LoadSource();
            ASSERT_TRUE(dlg->CreateAt(&view, CRect(0, 0, 800, 520)));
            CLiquifyWnd& wnd = dlg->Window();
            wnd.grab(); // the window's pending resizes
            const CLiquifyModel& m = wnd.Model();
            ASSERT_EQ(m.GetClientWidth(), wnd.width());
            ASSERT_EQ(m.GetClientHeight(), wnd.height());
            const double zoom = std::min(double(m.GetClientWidth()) / (c.w + 15), double(m.GetClientHeight()) / (c.h + 15));
            EXPECT_EQ(m.GetZoom(), zoom);
            auto expectCentred = [&](const char* side, int size, int client, int offset, const CLiquifyModel::ScrollBar& bar) {
                const int overhang = static_cast<int>(size * zoom - client + CLiquifyModel::kBarSize);
                EXPECT_EQ(offset, overhang < 0 ? static_cast<int>((client - size * zoom) * 0.5) : 0) << side;
                EXPECT_EQ(bar.max, std::max(overhang, 0)) << side;
                EXPECT_EQ(bar.visible, overhang > 0) << side;
                if (bar.visible) {
                    EXPECT_EQ(bar.position, 0) << side;
                }
            };
            ASSERT_TRUE(m.GetHorzBar().visible || m.GetVertBar().visible) << "a side overhangs";
            expectCentred("across", c.w, m.GetClientWidth(), m.GetOffsetX(), m.GetHorzBar());
            expectCentred("down", c.h, m.GetClientHeight(), m.GetOffsetY(), m.GetVertBar());
            delete dlg;
        }
    }
}

// The black frame lies on the picture's outermost pixels, at zoom 1 and zoomed to fit.
TEST_F(DialogFixture, TheFrameIsDrawnOnThePicturesEdgePixels)
{
    CLiquifyDlg* dlg = Open();
    CLiquifyWnd& wnd = dlg->Window();
    for (bool fitted : {true, false}) {
        SCOPED_TRACE(fitted ? "fitted" : "actual size");
        if (!fitted)
            wnd.ZoomCommand(2);
        // The grab lays the window out first: the offsets are read after it.
        const QImage shot = wnd.grab().toImage();
        const CLiquifyModel& model = wnd.Model();
        const int ox = model.GetOffsetX(), oy = model.GetOffsetY();
        const int w = static_cast<int>(model.GetImageWidth() * model.GetZoom());
        const int h = static_cast<int>(model.GetImageHeight() * model.GetZoom());
        ASSERT_GT(ox, 0);
        ASSERT_GT(oy, 1);
        ASSERT_LT(ox + w, shot.width());
        ASSERT_LT(oy + h, shot.height());
        const QRgb black = qRgb(0, 0, 0), ground = qRgb(102, 107, 121);
        auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
        for (int y = oy; y < oy + h; y += 7) {
            EXPECT_EQ(at(ox, y), black & 0xFFFFFF) << y;
            EXPECT_EQ(at(ox + w - 1, y), black & 0xFFFFFF) << y;
            EXPECT_EQ(at(ox - 1, y), ground & 0xFFFFFF) << y;
            EXPECT_EQ(at(ox + w, y), ground & 0xFFFFFF) << y;
        }
        for (int x = ox; x < ox + w; x += 7) {
            EXPECT_EQ(at(x, oy), black & 0xFFFFFF) << x;
            EXPECT_EQ(at(x, oy + h - 1), black & 0xFFFFFF) << x;
            EXPECT_EQ(at(x, oy - 1), ground & 0xFFFFFF) << x;
            EXPECT_EQ(at(x, oy + h), ground & 0xFFFFFF) << x;
        }
    }
    delete dlg;
}

// The zoom-in tool's drag rectangle inverts the pixels under its edge, so it shows over black as
// over white: every other pixel stays as it was.
TEST_F(DialogFixture, TheZoomInRectangleInvertsWhatLiesUnderIt)
{
    struct Case {
        const char* name;
        int grey; // -1: noise
    };
    for (const Case c : {Case{"black", 0}, Case{"white", 255}, Case{"noise", -1}}) {
        SCOPED_TRACE(c.name);
        view.resize(900, 600);
        auto* dlg = new CLiquifyDlg(nullptr);
        host.dialog = dlg;
        dlg->SetHost(&host);
        if (c.grey < 0)
            testkit::MakeNoise(picture, 120, 80, 9);
        else {
            picture.Create(120, 80);
            picture.Fill(RGB(c.grey, c.grey, c.grey), 255);
        }
        dlg->SetSource(&picture, nullptr, true);
        ASSERT_TRUE(dlg->CreateAt(&view, CRect(0, 0, 900, 600)));
        CLiquifyWnd& wnd = dlg->Window();
        wnd.ZoomCommand(2); // actual size
        wnd.ZoomCommand(0); // the zoom-in tool
        const QImage before = wnd.grab().toImage();
        const int ox = wnd.Model().GetOffsetX(), oy = wnd.Model().GetOffsetY();
        // Dragged up and to the left: the rectangle is normalised.
        const QPoint from(ox + 70, oy + 50), to(ox + 10, oy + 8);
        QTest::mousePress(&wnd, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(wnd.mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&wnd, &move);
        const QImage during = wnd.grab().toImage();
        ASSERT_EQ(during.size(), before.size());
        for (int y = oy - 2; y < oy + 82; ++y)
            for (int x = ox - 2; x < ox + 122; ++x) {
                const bool inside = x >= to.x() && x <= from.x() && y >= to.y() && y <= from.y();
                const bool edge = inside && (x == to.x() || x == from.x() || y == to.y() || y == from.y());
                const QRgb was = before.pixel(x, y) & 0xFFFFFF;
                ASSERT_EQ(during.pixel(x, y) & 0xFFFFFF, edge ? ~was & 0xFFFFFF : was) << x << "," << y;
            }
        delete dlg;
    }
}

TEST_F(DialogFixture, ANarrowDialogPlacesItsButtonsAsIfWide)
{
    CLiquifyDlg* dlg = Open(400, 300);
    const int ids[] = {IDOK, IDCANCEL, CLiquifyDlg::IDC_REMOVE};
    for (int slot = 1; slot <= 3; ++slot) {
        CWnd* button = dlg->GetControl(ids[slot - 1]);
        ASSERT_NE(button, nullptr);
        const int b = button->width();
        EXPECT_EQ(button->GetRectInParent().left, 694 - slot * b - slot * 5) << slot;
    }
    delete dlg;
}

// Each roller sets its own brush setting and leaves the other: dragged left and right.
TEST_F(DialogFixture, RollersSetTheirOwnBrushSetting)
{
    CLiquifyDlg* dlg = Open();
    auto drag = [](CMultiRoller& roller, int dx) {
        const CRect r = roller.GetRollerRect(0);
        const QPoint from((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        QTest::mousePress(&roller, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(&roller, from + QPoint(dx / 2, 0));
        QTest::mouseMove(&roller, from + QPoint(dx, 0));
        QTest::mouseRelease(&roller, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
        QCoreApplication::sendPostedEvents();
    };
    drag(dlg->StrengthRoller(), -30);
    const int strength = dlg->StrengthRoller().GetRollerValue(0);
    ASSERT_LT(strength, 90);
    EXPECT_DOUBLE_EQ(dlg->Window().GetBrushStrength(), strength * 0.01);
    EXPECT_EQ(dlg->Window().GetBrushSize(), 25);

    drag(dlg->SizeRoller(), 30);
    const int size = dlg->SizeRoller().GetRollerValue(0);
    ASSERT_GT(size, 25);
    EXPECT_EQ(dlg->Window().GetBrushSize(), size);
    EXPECT_DOUBLE_EQ(dlg->Window().GetBrushStrength(), strength * 0.01);
    delete dlg;
}

} // namespace
