// The full-resolution render as the commands run it (Render Full Resolution in the view, Export
// Full Resolution of the document): how often each stage moves the progress dialog, and how soon
// Cancel stops it, counted in the dialog's calls.
#include "DocviewFixture.h"
#include "platform/base/CommandIds.h"

#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "dialogs/ProgressDlg.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "platform/qt/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBackdropWidth = 320, kBackdropHeight = 1280;
const char* const kLights = "Rendering Lights (...long operation...)";

// A picture of colour fields and a grid of lines, so that every band of rows differs.
QImage Fields(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 200 / width + seed * 40) % 256, (y * 180 / height + seed * 70) % 256,
                                        (x + y) % 16 == 0 ? 250 : 60 + seed * 30));
    return picture;
}

// A 32-bit PNG whose alpha is an ellipse filling it.
bool WriteMaskedPng(int width, int height, int seed, const std::string& path)
{
    QImage picture = Fields(width, height, seed).convertToFormat(QImage::Format_ARGB32);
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

// The dialog's calls as the render makes them: the stage ("Object:" line) of each, and whether it
// moved the bar or polled Cancel.
struct Call {
    std::string stage;
    bool moved;
};

struct FullResolutionCommandTest : DocviewFixture {
    CCorvalaApp app;
    CCorvalaDoc* doc = nullptr;
    const CCommandRouter* router = nullptr;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        ASSERT_TRUE(app.InitInstance({}, true));
        doc = app.GetDocument();
        router = &app.GetMainFrame()->Router();
        QApplication::processEvents();

        // A tall JPEG backdrop of five bands of rows, its colours adjusted; two sources enlarged
        // across it, so that each stage passes over many rows.
        const std::string backdrop = Path("backdrop.jpg");
        ASSERT_TRUE(Fields(kBackdropWidth, kBackdropHeight, 0).save(QString::fromStdString(backdrop), "JPG", 92));
        ASSERT_TRUE(doc->SetBackdrop(backdrop));
        doc->m_composition.m_backdropAdjust.m_nBrightness = 12;
        for (int seed : {1, 2}) {
            const std::string png = Path("source" + std::to_string(seed) + ".png");
            ASSERT_TRUE(WriteMaskedPng(40 + 10 * seed, 90, seed, png));
            dialogAnswer = png;
            ASSERT_TRUE(router->Execute(ID_LOAD_PNG32));
        }
        ASSERT_TRUE(router->Execute(ID_TOOL_ARROW));
        CObjectList& objects = doc->m_workspace.GetObjectList();
        ASSERT_EQ(objects.GetCount(), 2);
        for (int i = 0; i < objects.GetCount(); ++i) {
            CCompObject* object = objects.GetAt(i);
            object->m_dSizeX = object->m_dSizeY = 1.2;
            object->m_dOffsetX = 0.1 * i;
            object->m_dOffsetY = 0.0;
            object->MarkChanged();
        }
        doc->m_composition.InvalidateCache();
        doc->m_composition.RenderDraft();
        messages.clear();
    }
    void TurnLightsOn()
    {
        doc->m_composition.CreateStageLights();
        doc->m_composition.m_pStageLights->AddLight();
    }
    void TearDown() override
    {
        CProgressDlg::SetCallHookForTesting({});
        DocviewFixture::TearDown();
    }

    // Runs the command, recording the dialog's calls; with `cancelAt`, Cancel is pressed at the
    // first move of the bar in that stage.
    std::vector<Call> Run(unsigned command, const std::string& cancelAt = {})
    {
        std::vector<Call> calls;
        bool pressed = false;
        CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool moved) {
            calls.push_back({dialog.ObjectText(), moved});
            if (!pressed && moved && dialog.ObjectText() == cancelAt) {
                dialog.OnCancel();
                pressed = true;
                calls.push_back({"Cancel", false});
            }
        });
        dialogAnswer = Path("out.png");
        router->Execute(command);
        CProgressDlg::SetCallHookForTesting({});
        return calls;
    }
};

// The stages in the order they first appear, with the moves of the bar in each.
std::vector<std::pair<std::string, int>> MovesByStage(const std::vector<Call>& calls)
{
    std::vector<std::pair<std::string, int>> stages;
    for (const Call& c : calls) {
        if (stages.empty() || stages.back().first != c.stage)
            stages.emplace_back(c.stage, 0);
        stages.back().second += c.moved ? 1 : 0;
    }
    return stages;
}

} // namespace

// Both commands: the backdrop's decode and its copy into the picture, its lights, its colour
// adjustment, and each object's render and blend move the bar again and again, every stage in turn.
TEST_F(FullResolutionCommandTest, EveryStageOfBothCommandsMovesTheBarAsItGoes)
{
    const int draftWidth = doc->m_composition.m_main.GetWidth();
    const struct {
        unsigned command;
        bool lights;
    } cases[] = {{ID_RENDER_FULL_RESOLUTION, false}, {ID_EXPORT_FULL_RESOLUTION, false},
                 {ID_RENDER_FULL_RESOLUTION, true}, {ID_EXPORT_FULL_RESOLUTION, true}};
    for (const auto& c : cases) {
        const unsigned command = c.command;
        SCOPED_TRACE(command);
        SCOPED_TRACE(c.lights ? "lights" : "no lights");
        if (c.lights && !doc->m_composition.HasStageLights())
            TurnLightsOn();
        const std::vector<std::pair<std::string, int>> stages = MovesByStage(Run(command));
        std::vector<std::string> order = {"Main Image", "Adjusting Colors", "Source 1", "Source 2"};
        if (c.lights)
            order.insert(order.begin() + 1, kLights);
        ASSERT_EQ(stages.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(stages[i].first, order[i]);
            EXPECT_GE(stages[i].second, 4) << order[i];
        }
        EXPECT_TRUE(messages.empty()) << messages.front();
        // The render shows the picture; the export writes it and goes back to the draft.
        EXPECT_EQ(doc->m_composition.m_main.GetWidth(), command == ID_RENDER_FULL_RESOLUTION ? kBackdropWidth : draftWidth);
        router->Execute(ID_TOOL_ARROW);
    }
}

// Cancel pressed at a stage's first move stops the render at its next call: the bar does not move
// again, no later stage begins, and the draft comes back with the message.
TEST_F(FullResolutionCommandTest, CancelAtAnyStageStopsAtTheNextCall)
{
    TurnLightsOn();
    doc->m_composition.RenderDraft();
    const int draftWidth = doc->m_composition.m_main.GetWidth();
    for (const std::string stage : {"Main Image", kLights, "Adjusting Colors", "Source 1", "Source 2"}) {
        SCOPED_TRACE(stage);
        messages.clear();
        const std::vector<Call> calls = Run(ID_RENDER_FULL_RESOLUTION, stage);
        std::size_t press = 0;
        while (press < calls.size() && calls[press].stage != "Cancel")
            ++press;
        ASSERT_LT(press, calls.size()) << "the stage never moved the bar";
        int movesAfter = 0;
        for (std::size_t i = press + 1; i < calls.size(); ++i) {
            movesAfter += calls[i].moved ? 1 : 0;
            EXPECT_EQ(calls[i].stage, stage);
        }
        // The decode in flight may finish its band of rows.
        EXPECT_LE(movesAfter, stage == "Main Image" ? 1 : 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Operation was Stopped\nThe rendering was interrupted by user.");
        EXPECT_EQ(doc->m_composition.m_main.GetWidth(), draftWidth);
    }
}

// The message of a cancelled render is shown over the draft, already rendered again, and with the
// normal pointer; the view is not left blank or half-rendered behind it.
TEST_F(FullResolutionCommandTest, TheDraftIsBackBehindTheMessageOfACancelledRender)
{
    const int draftWidth = doc->m_composition.m_main.GetWidth();
    int widthShown = -1;
    Qt::CursorShape pointer = Qt::BusyCursor;
    SetMessageBoxHandler([&](const std::string& text, UINT) {
        messages.push_back(text);
        const CDib32& main = doc->m_composition.m_main;
        widthShown = main.IsValid() ? main.GetWidth() : 0;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        pointer = cursor ? cursor->shape() : Qt::ArrowCursor;
        return IDOK;
    });
    Run(ID_RENDER_FULL_RESOLUTION, "Source 1");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Operation was Stopped\nThe rendering was interrupted by user.");
    EXPECT_EQ(widthShown, draftWidth);
    EXPECT_EQ(pointer, Qt::ArrowCursor);
    EXPECT_EQ(doc->m_composition.m_main.GetWidth(), draftWidth);
}
