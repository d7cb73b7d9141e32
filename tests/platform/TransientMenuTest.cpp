/*
 * Opens menus from inside a running event loop, sends them synthetic clicks or keys, and checks
 * when the objects are destroyed. A helper plays one click and returns what it saw; the first test
 * runs it for menu and submenu items under both ways of pumping, and the second closes a menu with
 * Escape. Guarded pointers report the destruction, so nothing touches a deleted menu. Deferred
 * deletions are delivered by hand before the final check.
 */
#include "platform/qt/TransientMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <string>

namespace {

// Clicks an item of a menu shown with PopUpOnce from inside the event loop, as the user does;
// the item's command pumps events the way a render's progress dialog does, and notes whether the
// menu, the submenu and the action were still there when the command returned.
struct ClickOutcome {
    bool ran = false;
    bool menuKeptDuringCommand = false;
    bool menuGoneAfterwards = false;
};

// How the command lets events in: a progress dialog's pumps, or a modal dialog's loop.
enum class Pump { ProcessEvents, NestedLoop };

ClickOutcome ClickItemThatPumps(bool inSubmenu, Pump pump)
{
    ClickOutcome outcome;
    auto* menu = new CTransientMenu;
    QMenu* submenu = CTransientMenu::AddSubmenu(menu, QStringLiteral("Adjust"));
    QAction* render = (inSubmenu ? submenu : menu)->addAction(QStringLiteral("Render"));
    QPointer<QMenu> watchedMenu(menu), watchedSubmenu(submenu);
    QPointer<QAction> watchedAction(render);
    QObject::connect(render, &QAction::triggered, [&] {
        outcome.ran = true;
        if (pump == Pump::ProcessEvents) {
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        } else {
            QEventLoop modal;
            // The zero timer fires only once the loop below runs, so events are pumped one level
            // deeper, and its quit is what lets exec return.
            QTimer::singleShot(0, &modal, [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                modal.quit();
            });
            modal.exec();
        }
        // A QPointer turns null when its object is destroyed, so one false here means that
        // something went while the command was still running.
        outcome.menuKeptDuringCommand = watchedMenu && watchedSubmenu && watchedAction;
    });

    QEventLoop loop;
    QTimer::singleShot(0, [&] {
        CTransientMenu::PopUpOnce(menu, QPoint(40, 40));
        QMenu* target = menu;
        if (inSubmenu) {
            menu->setActiveAction(submenu->menuAction());
            // The geometry of an item is relative to its menu, so it is mapped to the screen
            // before the submenu is opened at the item's top right corner.
            submenu->popup(menu->mapToGlobal(menu->actionGeometry(submenu->menuAction()).topRight()));
            target = submenu;
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, target->actionGeometry(render).center());
        loop.quit();
    });
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The outcome is noted before the fallback deletion below, which would otherwise make a
    // surviving menu look as if it had gone by itself.
    outcome.menuGoneAfterwards = watchedMenu.isNull();
    if (watchedMenu)
        delete watchedMenu.data();
    return outcome;
}

TEST(TransientMenuTest, ACommandThatPumpsEventsRunsWithItsMenuInPlaceAndTheMenuGoesAfterwards)
{
    for (const Pump pump : {Pump::ProcessEvents, Pump::NestedLoop}) {
        for (const bool inSubmenu : {false, true}) {
            SCOPED_TRACE(std::string(inSubmenu ? "item of a submenu" : "item of the menu") +
                         (pump == Pump::ProcessEvents ? ", events pumped" : ", nested loop"));
            const ClickOutcome outcome = ClickItemThatPumps(inSubmenu, pump);
            ASSERT_TRUE(outcome.ran);
            EXPECT_TRUE(outcome.menuKeptDuringCommand);
            EXPECT_TRUE(outcome.menuGoneAfterwards);
        }
    }
}

TEST(TransientMenuTest, AMenuClosedWithoutACommandGoes)
{
    auto* menu = new CTransientMenu;
    menu->addAction(QStringLiteral("Item"));
    QPointer<QMenu> watched(menu);
    QEventLoop loop;
    QTimer::singleShot(0, [&] {
        CTransientMenu::PopUpOnce(menu, QPoint(40, 40));
        QTest::keyClick(menu, Qt::Key_Escape);
        loop.quit();
    });
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    delete watched.data();
}

} // namespace
