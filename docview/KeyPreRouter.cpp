#include "docview/KeyPreRouter.h"

#include "platform/qt/GuardedApplication.h"
#include "platform/qt/KeyMap.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool TakesText(const QWidget* w)
{
    if (!w)
        return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

// Whether `inner` is `outer` or lies inside it, across window boundaries.
bool IsWithin(const QWidget* inner, const QWidget* outer)
{
    for (const QWidget* p = inner; p; p = p->parentWidget())
        if (p == outer)
            return true;
    return false;
}

} // namespace

CKeyPreRouter::CKeyPreRouter(QWidget* mainWindow, std::function<int(UINT)> handleViewKey, QObject* parent)
    : QObject(parent), m_frame(mainWindow), m_handleViewKey(std::move(handleViewKey))
{
}

UINT CKeyPreRouter::OfferedKey(int qtKey)
{
    const UINT vk = VirtualKeyFromQt(qtKey);
    switch (vk) {
    case VK_ESCAPE: case VK_TAB: case VK_RETURN: case VK_DELETE: case 'Z': return vk;
    default: return 0;
    }
}

bool CKeyPreRouter::IsOfferable(const QWidget* target) const
{
    if (!m_frame || !target || TakesText(target) || TakesText(target->focusProxy()))
        return false;
    for (const QWidget* p = target; p; p = p->parentWidget()) {
        if (p == m_frame)
            return true;
        // The menu bar with the keyboard walks its menus with the keys and leaves with Esc.
        if (qobject_cast<const QMenuBar*>(p))
            return false;
        // A dialog or menu is a window of its own even when the main window owns it; a pane
        // stays part of the main window when it floats.
        if (p->isWindow() && !qobject_cast<const QDockWidget*>(p))
            return false;
    }
    return false;
}

bool CKeyPreRouter::Offered::Matches(const QKeyEvent& e) const
{
    return valid && key == e.key() && modifiers == e.modifiers() && timestamp == e.timestamp();
}

bool CKeyPreRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
        // A press is over: nothing of it may be matched by a later one.
        m_seen = nullptr;
        m_offered = {};
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const UINT vk = OfferedKey(key->key());
    if (!vk)
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // An event the first receiver ignored travels on to its parents: it was offered already.
    if (event == m_seen && m_seenAt && IsWithin(m_seenAt, target))
        return false;
    m_seen = event;
    m_seenAt = target;

    if (type == QEvent::KeyPress && m_offered.Matches(*key)) {
        // The press follows its shortcut override, where the view had it.
        const bool used = m_offered.used;
        m_offered = {};
        return used;
    }
    m_offered = {};
    if (!IsOfferable(target))
        return false;
    bool used = false;
    {
        const CKeyStateScope keyState(key->modifiers());
        // The filter runs inside the toolkit's event delivery: a failure of the view's handling is
        // reported here. The view took the key up, so it goes no further.
        if (m_handleViewKey && !CGuardedApplication::Reporting([&] { used = m_handleViewKey(vk) != 0; }))
            used = true;
    }
    if (type == QEvent::ShortcutOverride) {
        // Decided here, before any shortcut runs; the press that follows gets the same answer.
        m_offered = {true, key->key(), key->modifiers(), key->timestamp(), used};
        if (used)
            event->accept();
    }
    return used;
}
