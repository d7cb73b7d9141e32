#include "controls/SliderEdit.h"

#include "controls/SkinSlider.h"
#include "platform/base/NumberText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <climits>

CSliderEdit::CSliderEdit(QWidget* parent) : CEdit(parent) {}

void CSliderEdit::OnCreate()
{
    // Flat: the sunken client edge becomes a 1-pixel border, and the box shrinks to stay within
    // the space of the old one.
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    ModifyStyle(0, WS_BORDER);
    m_readOnly = (GetStyle() & ES_READONLY) != 0;
    ModifyStyle(ES_READONLY, 0);
    CEdit::OnCreate();
    resize(std::max(width() - 2, 1), std::max(height() - 3, 1));
    QWidget* editor = Editor();
    editor->setStyleSheet(QStringLiteral("background-color: #CBCFDA; color: black; border: 1px solid black;"
                                         "padding: 0px; selection-background-color: #6A5A55;"));
    if (LineEdit())
        LineEdit()->setFrame(false);
    editor->installEventFilter(this);
    if (m_readOnly) {
        // Edit colours, but no caret, no text cursor and no input.
        editor->setFocusPolicy(Qt::NoFocus);
        setFocusPolicy(Qt::NoFocus);
        editor->setCursor(Qt::ArrowCursor);
        if (QPlainTextEdit* t = TextEdit()) {
            t->viewport()->setCursor(Qt::ArrowCursor);
            t->setReadOnly(true);
        }
        if (QLineEdit* l = LineEdit())
            l->setReadOnly(true);
    }
}

void CSliderEdit::LinkSlider(CSkinSlider* slider, double scale, int offset)
{
    m_slider = slider;
    m_scale = scale;
    m_offset = offset;
}

void CSliderEdit::ApplyTypedValue()
{
    if (!m_slider)
        return;
    const std::string text = GetWindowText();
    const double position = ParseLeadingInt(text) * m_scale + m_offset;
    m_slider->SetPosFromEdit(static_cast<int>(std::clamp(position, double(INT_MIN), double(INT_MAX))));
}

namespace {

// Whether a key press is a character message to the box: printable text, Backspace, and the
// control characters it acts on itself (Ctrl+V pastes, Ctrl+X cuts, Ctrl+Z undoes...). Some
// systems give Ctrl with a letter no text; it is the same character. Enter, Tab and Esc belong to
// the dialog. Delete is an editing key, not a character, though X11 gives it the text U+007F: it
// changes the text and leaves the slider where it is.
bool IsCharacterKey(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        return false;
    case Qt::Key_Backspace:
        return true;
    default:
        break;
    }
    if (!key.text().isEmpty())
        return true;
    return (key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z;
}

} // namespace

bool CSliderEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Editor())
        return CEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (m_readOnly)
            return true;
        if (!IsCharacterKey(*static_cast<QKeyEvent*>(event)))
            return false;
        // The character goes into the text first (a paste or a cut too); then the slider follows.
        static_cast<QObject*>(watched)->event(event);
        ApplyTypedValue();
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
        return m_readOnly;
    default:
        return false;
    }
}

int CSliderEdit::HandleMouseWheel(UINT flags, short delta, CPoint screenPoint)
{
    if (!isEnabled() || !isVisible() || !GetWindowRect().PtInRect(screenPoint))
        return 0;
    if (m_slider) {
        const CRect r = m_slider->GetWindowRect();
        m_slider->HandleMouseWheel(flags, delta, CPoint(r.left + 5, r.top + 1));
    }
    return 1;
}
