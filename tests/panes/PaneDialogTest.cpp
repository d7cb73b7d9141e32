/*
 * Checks pane dialogs from the outside: what keys and painting do in child mode, how a pane
 * follows the documents it is given, and what happens when a control's handler throws. The
 * fixtures parse and register JSON templates in SetUp, so that a window can then be created from
 * its id alone. Small subclasses record bindings, changes, commands and scrolls, and the throwing
 * tests replace the message box with a list of texts. One templated check drives both a pane and a
 * dialog, so the two are held to the same behaviour.
 */
#include "controls/SkinButton.h"
#include "controls/SkinSlider.h"
#include "controls/SliderEdit.h"
#include "panes/PaneDialog.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"
#include "tests/controls/Recorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPaneId = 9002;

// Rects are left, top, width and height: the edit's [5, 5, 40, 12] is the CRect(5, 5, 45, 17)
// mapped in the first test. The default button gives Return something to press.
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
    // The keys go to the inner line edit, where a user's typing arrives; a Return or Escape that
    // the field leaves unhandled travels up to the pane.
    QTest::keyClick(static_cast<CSliderEdit*>(edit)->LineEdit(), Qt::Key_Return);
    QTest::keyClick(static_cast<CSliderEdit*>(edit)->LineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(pane.isVisible());
    EXPECT_TRUE(pane.IsCreated());
    // No move in child mode; flat background.
    EXPECT_EQ(edit->GetRectInParent().top, pane.MapDialogRect(CRect(5, 5, 45, 17)).top);
    // The controls start 5 dialog units from the left and top, so pixel (1, 1) shows the bare
    // background.
    const QImage img = pane.grab().toImage();
    EXPECT_EQ(img.pixel(1, 1), Rgb(0x968984));
}

namespace {

// A document that only publishes its changes.
class CPublishingDocument : public IPaneDocument {
public:
    CDocumentNotifier& Changes() override { return changes; }
    CDocumentPublisher changes;
};

// A pane that records its bindings and the changes it hears.
class CBindingPane : public CPaneDialog {
public:
    CBindingPane() : CPaneDialog(kPaneId) {}
    std::vector<IPaneDocument*> bound;
    std::vector<std::string> heard;

protected:
    // Reads the member rather than a parameter, so it also shows that m_pDocument is already the
    // new document when the hook runs.
    void OnDocumentBound() override { bound.push_back(m_pDocument); }
    void OnDocumentChange(const CDocumentChange& c) override { heard.emplace_back(c.KindName()); }
};

} // namespace

// Binding shows the document; a document made where a gone one lay is observed afresh.
TEST_F(DialogFixture, ThePaneObservesEachDocumentItIsGiven)
{
    CRecorder frame;
    CBindingPane pane;
    ASSERT_TRUE(pane.Create(&frame));
    // The optional keeps its object in place, so a second emplace builds the new document at the
    // old address. A pane that took an equal pointer for the same document would skip the second
    // SetDocument and never hear the title change.
    std::optional<CPublishingDocument> doc;
    doc.emplace();
    IPaneDocument* first = &*doc;
    pane.SetDocument(first);
    EXPECT_EQ(pane.bound, (std::vector<IPaneDocument*>{first}));
    doc.reset();
    doc.emplace();
    ASSERT_EQ(static_cast<IPaneDocument*>(&*doc), first);
    pane.SetDocument(&*doc);
    doc->changes.Publish(CDocumentChange::Title{"Trip.cvl"});
    EXPECT_EQ(pane.heard, (std::vector<std::string>{"Title"}));
}

namespace {

constexpr unsigned kDialogId = 9003;

// A pane and a dialog with a button and a slider, each control's handler told what to do.
const char* kControlsPaneTemplate = R"({
  "id": 9002, "caption": "", "rect": [0, 0, 120, 80], "style": ["WS_CHILD", "WS_VISIBLE"],
  "controls": [
    {"class": "Button", "id": 1201, "text": "Go", "rect": [5, 5, 50, 14]},
    {"class": "msctls_trackbar32", "id": 1202, "rect": [5, 30, 100, 14]}
  ]
})";
const char* kControlsDialogTemplate = R"({
  "id": 9003, "caption": "Controls", "rect": [0, 0, 160, 90], "style": ["WS_POPUP", "WS_CAPTION"],
  "controls": [
    {"class": "Button", "id": 1201, "text": "Go", "rect": [5, 5, 50, 14]},
    {"class": "msctls_trackbar32", "id": 1202, "rect": [5, 30, 100, 14]}
  ]
})";

template <class Base>
class CThrowingControls : public Base {
public:
    using Base::Base;
    std::function<void()> handler;
    int commands = 0, scrolls = 0;
    // Counts before calling the handler, so a command that throws is counted too; ids other than
    // the button's go to the base class.
    bool OnCommand(int id, int code, CWnd* sender) override
    {
        if (id != 1201)
            return Base::OnCommand(id, code, sender);
        ++commands;
        if (handler)
            handler();
        return true;
    }
    void OnHScroll(int code, int value, CWnd* sender) override
    {
        ++scrolls;
        if (handler)
            handler();
        // Reached only when the handler returns; a throw leaves before the base class sees the
        // scroll.
        Base::OnHScroll(code, value, sender);
    }
};

struct ControlHandlerTest : ::testing::Test {
    std::vector<std::string> messages;
    void SetUp() override
    {
        for (const char* json : {kControlsPaneTemplate, kControlsDialogTemplate}) {
            CDialogTemplate t;
            std::string error;
            ASSERT_TRUE(CDialogTemplate::Parse(json, t, &error)) << error;
            CDialogTemplate::Register(t);
        }
        // Stands in for the box, which would wait for a user, and answers IDOK at once. It
        // captures this, so TearDown must take it out before the fixture is destroyed.
        SetMessageBoxHandler([this](const std::string& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxHandler({}); }

    // Clicks the button and moves the slider with each failure in turn: the failure is reported
    // where the control hands it to the handler, with the message of a failing command, and never
    // leaves the control's own code; then the controls work as before.
    template <class Window>
    void Check(Window& window)
    {
        auto* button = qobject_cast<CSkinButton*>(window.GetControl(1201));
        auto* slider = qobject_cast<CSkinSlider*>(window.GetControl(1202));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(slider, nullptr);
        window.SetSliderRange(1202, 0, 100, 0, 0);
        const struct {
            const char* what;
            std::function<void()> fail;
            const char* message;
        } cases[] = {
            {"memory exception", [] { throw CMemoryException(); }, CGuardedApplication::kMemoryMessage},
            {"bad_alloc", [] { throw std::bad_alloc(); }, CGuardedApplication::kMemoryMessage},
            {"runtime_error", [] { throw std::runtime_error("broken"); }, CGuardedApplication::kFailureMessage},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            messages.clear();
            window.handler = c.fail;
            // The counters run on through the cases, so each case compares with its own start: the
            // first goes from 0 to 2 and then 3, the second from 3 to 5 and then 6.
            const int commands = window.commands, scrolls = window.scrolls;
            EXPECT_NO_THROW(button->Click());
            EXPECT_NO_THROW(QTest::mouseClick(button, Qt::LeftButton));
            EXPECT_EQ(window.commands, commands + 2);
            EXPECT_EQ(messages, (std::vector<std::string>{c.message, c.message}));

            messages.clear();
            // Back to 0, so that a click at three quarters of the width moves the slider in every
            // case, not just in the first.
            window.SetSliderPos(1202, 0);
            QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
            EXPECT_NO_THROW(QApplication::processEvents());
            EXPECT_GT(window.scrolls, scrolls);
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages[0], c.message);

            messages.clear();
            window.handler = nullptr;
            QTest::mouseClick(button, Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(window.commands, commands + 3);
            EXPECT_TRUE(messages.empty());
        }
    }
};

} // namespace

TEST_F(ControlHandlerTest, AControlHandlerThatThrowsIsReportedAndThePaneGoesOn)
{
    CRecorder frame;
    CThrowingControls<CPaneDialog> pane(kPaneId);
    ASSERT_TRUE(pane.Create(&frame));
    Check(pane);
}

TEST_F(ControlHandlerTest, AControlHandlerThatThrowsIsReportedAndTheDialogGoesOn)
{
    CThrowingControls<CSkinDialog> dialog(kDialogId);
    ASSERT_TRUE(dialog.Create());
    // This template lacks the pane's WS_VISIBLE, so the dialog is shown by hand before the mouse
    // clicks.
    dialog.show();
    Check(dialog);
}
