/*
 * Draws a flat frame over a combo box and completes text typed into it. OnCreate installs the
 * event filter and the typing hook, so neither works before it has run. Mouse events start a timer
 * that tracks the pointer, focus events set a flag, and each flat paint turns both into the
 * frame's state, which is kept so that the timer repaints on a change alone.
 */
#include "controls/FlatComboBox.h"

#include "platform/qt/GuardedApplication.h"
#include "platform/qt/QtDC.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

CFlatComboBox::CFlatComboBox(QWidget* parent) : CComboBox(parent) {}

void CFlatComboBox::OnCreate()
{
    CComboBox::OnCreate();
    QComboBox* combo = Combo();
    combo->installEventFilter(this);
    combo->setMouseTracking(true);
    ApplyColours();
    if (QLineEdit* edit = combo->lineEdit()) {
        combo->setCompleter(nullptr); // the control completes by itself
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& typed) {
            CGuardedApplication::Reporting([&] { Complete(typed); });
        });
    }
}

void CFlatComboBox::ApplyColours()
{
    QPalette palette = Combo()->palette();
    palette.setColor(QPalette::Base, ToQColor(m_background));
    palette.setColor(QPalette::Text, Qt::black);
    Combo()->setPalette(palette);
    if (Combo()->view())
        Combo()->view()->setPalette(palette);
}

bool CFlatComboBox::PointerOver() const
{
    return isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
}

void CFlatComboBox::OnTimer(UINT_PTR id)
{
    if (id != kHoverTimer) {
        CComboBox::OnTimer(id);
        return;
    }
    if (PointerOver()) {
        if (!m_hover) {
            m_hover = TRUE;
            if (m_lastState != 2)
                Combo()->repaint();
        }
        return;
    }
    // A focused box stays lit when the pointer leaves: wanted is 2, as m_lastState is, so nothing
    // is repainted. The timer rests until the next move or enter.
    const int wanted = m_hasFocus ? 2 : 1;
    KillTimer(kHoverTimer);
    const bool wasHover = m_hover != FALSE;
    m_hover = FALSE;
    if (wasHover && wanted != m_lastState)
        Combo()->repaint();
}

bool CFlatComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Combo())
        return CComboBox::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
        if (m_flat) {
            // Leave events are not handled, so the timer has to notice that the pointer has gone.
            // The direct call lights the frame without waiting for the first tick.
            SetTimer(kHoverTimer, 10);
            OnTimer(kHoverTimer);
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (m_flat) {
            m_hasFocus = event->type() == QEvent::FocusIn;
            Combo()->update();
        }
        break;
    case QEvent::Paint:
        // The box paints itself, then the flat frame goes over it.
        static_cast<QObject*>(Combo())->event(event);
        DrawFrame(Combo());
        // True stops Qt from painting the box a second time, over the frame.
        return true;
    default:
        break;
    }
    return CComboBox::eventFilter(watched, event);
}

void CFlatComboBox::DrawFrame(QWidget* on)
{
    if (!m_flat)
        return;
    m_lastState = (m_hover || m_hasFocus) ? 2 : 1;
    QPainter p(on);
    p.setPen(ToQColor(m_lastState == 2 ? kFrameLit : kFrameIdle));
    p.drawRect(on->rect().adjusted(0, 0, -1, -1));
}

void CFlatComboBox::Complete(const QString& typed)
{
    if (!m_autoComplete)
        return;
    if (m_skipNextCompletion) {
        m_skipNextCompletion = FALSE;
        return;
    }
    QLineEdit* edit = Combo()->lineEdit();
    if (typed.isEmpty() || !edit)
        return;
    // Read before setText, which drops the selection and moves the caret to the end. With nothing
    // selected selectionStart() is -1, and the caret counts as an empty selection.
    const int selStart = edit->selectionStart() >= 0 ? edit->selectionStart() : edit->cursorPosition();
    const int selEnd = edit->selectionStart() >= 0 ? selStart + edit->selectedText().size() : selStart;
    const int found = SelectString(-1, typed.toStdString());
    if (found < 0) {
        edit->setText(typed);
        edit->setSelection(selStart, selEnd - selStart);
        return;
    }
    // With "Ar" typed and "Arial" found, selEnd is 2, so "ial" gets selected and the next key
    // replaces it. setText does not emit textEdited, so this does not call Complete again.
    edit->setText(Combo()->itemText(found));
    if (selEnd < typed.size())
        edit->setSelection(selStart, selEnd - selStart);
    else
        edit->setSelection(typed.size(), edit->text().size() - typed.size());
}
