#include "Recorder.h"
#include "controls/PopupSliderDlg.h"
#include "controls/ValueButton.h"
#include "platform/qt/Edit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

namespace {

// A parent that also records message 2025 (wParam, lParam).
class CHost : public CRecorder {
public:
    std::vector<std::pair<WPARAM, LPARAM>> ends;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CValueButton::kEndMessage)
            ends.emplace_back(wParam, lParam);
        return CRecorder::WindowProc(message, wParam, lParam);
    }
};

struct ValueButtonFixture : ::testing::Test {
    CHost parent;
    CEdit* edit = new CEdit(&parent);
    CValueButton* button = new CValueButton(&parent);

    void SetUp() override
    {
        edit->Create("Edit", "255", WS_CHILD | WS_VISIBLE, CRect(20, 30, 70, 50), &parent, 1050);
        button->Create("Button", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &parent, 1051);
        button->AttachToEdit(edit, 0, 255);
        parent.Take();
    }
    // Presses the knob and returns the pop-up it opened (null when none).
    CPopupSliderDlg* Open(int y = 10)
    {
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
        return button->findChild<CPopupSliderDlg*>();
    }
    int EditChanges()
    {
        int n = 0;
        for (const Note& note : parent.Take())
            n += note.message == WM_COMMAND && note.code == EN_CHANGE && note.value == 1050;
        return n;
    }
};

} // namespace

TEST_F(ValueButtonFixture, SitsBesideTheEditAsANarrowKnob)
{
    EXPECT_EQ(button->GetRectInParent(), CRect(72, 30, 85, 50));
    EXPECT_EQ(button->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    // Message 2025 sent to the button reaches its parent with the button's id.
    EXPECT_EQ(button->SendMessage(CValueButton::kEndMessage, 7, 0), 1);
    ASSERT_EQ(parent.ends.size(), 1u);
    EXPECT_EQ(parent.ends[0], (std::pair<WPARAM, LPARAM>{7, 1051}));
}

TEST_F(ValueButtonFixture, DragDownWritesEveryStepAndEndsOnce)
{
    QPointer<CPopupSliderDlg> popup = Open(10);
    ASSERT_TRUE(popup);
    EXPECT_EQ(button->GetPosition(), 100); // "255" of 0..255 opens at the top
    const CRect screen = button->GetWindowRect();
    EXPECT_EQ(popup->geometry(), QRect((screen.left + screen.right) / 2 - 8, screen.top + 10 - 50, 16, 104));

    QTest::mouseMove(popup, QPoint(8, 40)); // up: already at the top
    EXPECT_EQ(edit->GetWindowText(), "255");
    EXPECT_EQ(EditChanges(), 0);
    for (int y = 50; y <= 90; y += 10) // down 50 pixels from the click
        QTest::mouseMove(popup, QPoint(8, y));
    EXPECT_EQ(button->GetPosition(), 50);
    EXPECT_EQ(edit->GetWindowText(), "127"); // 50 x 255 / 100 = 127.5
    EXPECT_EQ(EditChanges(), 5);             // every step wrote the edit
    EXPECT_TRUE(parent.ends.empty());

    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, QPoint(8, 90));
    ASSERT_EQ(parent.ends.size(), 1u);
    EXPECT_EQ(parent.ends[0], (std::pair<WPARAM, LPARAM>{0, 1051}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popup); // it deleted itself
}

// The window system's places can differ from the ones the program last heard of, early in a
// dialog's life: the press comes with a screen position below the one the button's own mapping
// gives (the dialog was moved), or the pop-up's client positions are still measured from where
// it was before it was put under the pointer. Either way the knob follows the pointer on the
// screen from the very first drag: 50 pixels down from 255 writes 127, 10 pixels 229.
TEST_F(ValueButtonFixture, TheFirstDragFollowsThePointerOnTheScreen)
{
    const struct {
        int pressLag;  // how far the press's screen position lies below the button's mapping
        int clientLag; // how far the pop-up's client positions are measured from below its top
    } cases[] = {{150, 0}, {0, 40}, {150, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pressLag << " " << c.clientLag);
        for (const auto& [down, written] : {std::pair{50, "127"}, std::pair{10, "229"}}) {
            edit->SetWindowText("255");
            const QPoint local(5, 10);
            const QPoint screen = button->mapToGlobal(local) + QPoint(0, c.pressLag);
            QMouseEvent press(QEvent::MouseButtonPress, local, screen, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
            QPointer<CPopupSliderDlg> popup = button->findChild<CPopupSliderDlg*>();
            ASSERT_TRUE(popup);
            EXPECT_EQ(popup->geometry(), QRect(screen.x() - local.x() + button->width() / 2 - 8, screen.y() - 50, 16, 104));
            for (int dy = 10; dy <= down; dy += 10) {
                const QPoint at = screen + QPoint(0, dy);
                const QPoint client = at - popup->geometry().topLeft() - QPoint(0, c.clientLag);
                QMouseEvent move(QEvent::MouseMove, client, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(popup, &move);
            }
            EXPECT_EQ(edit->GetWindowText(), written) << down;
            QMouseEvent release(QEvent::MouseButtonRelease, QPoint(8, 50), screen + QPoint(0, down), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(popup, &release);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(popup);
        }
    }
    EXPECT_EQ(parent.ends.size(), 6u);
}

TEST_F(ValueButtonFixture, TypedNumbersOutsideTheRangeOrNoNumberStartSafely)
{
    struct Case {
        const char* text;
        int before, want;
    };
    for (const Case& c : {Case{"300", 0, 100}, Case{"-5", 50, 0}, Case{"1e300", 0, 100}, Case{"-inf", 50, 0},
                          Case{"127.6", 0, 50}, Case{"nan", 30, 30}}) {
        edit->SetWindowText(c.text);
        button->SetPosition(c.before);
        QPointer<CPopupSliderDlg> popup = Open();
        ASSERT_TRUE(popup) << c.text;
        EXPECT_EQ(button->GetPosition(), c.want) << c.text;
        QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, QPoint(8, 50));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ValueButtonFixture, ZeroRangeWritesTheMinimum)
{
    button->AttachToEdit(edit, 5, 5);
    QPointer<CPopupSliderDlg> popup = Open();
    ASSERT_TRUE(popup);
    EXPECT_EQ(button->GetPosition(), 0);
    QTest::mouseMove(popup, QPoint(8, 20));
    EXPECT_EQ(edit->GetWindowText(), "5");
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, QPoint(8, 20));
}

TEST_F(ValueButtonFixture, LosingTheMouseEndsTheDragOnce)
{
    QPointer<CPopupSliderDlg> popup = Open();
    ASSERT_TRUE(popup);
    QTest::mouseMove(popup, QPoint(8, 70));
    EXPECT_EQ(edit->GetWindowText(), "204");
    popup->close(); // what Qt does when a click lands elsewhere or Escape is pressed
    ASSERT_EQ(parent.ends.size(), 1u);
    EXPECT_EQ(parent.ends[0].second, 1051);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popup);
    EXPECT_EQ(edit->GetWindowText(), "204");
}

TEST_F(ValueButtonFixture, ADisabledEditMakesTheKnobInertAndFlat)
{
    EXPECT_EQ(button->grab().toImage().pixel(0, 0), Rgb(0x19191C));
    edit->EnableWindow(false);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(button->grab().toImage().pixel(0, 0), Rgb(0x7C6963));
}
