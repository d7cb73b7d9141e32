/*
 * Paints push buttons, check boxes and radio buttons from state flags and turns mouse and keyboard
 * input into clicks. Creation reads the window style once to settle which kind the button is. The
 * event handlers then change the pressed, hover and inside flags and request a repaint, and the
 * drawing code picks colours from those flags. Mouse, Space and programmatic clicks meet in one
 * routine that updates the check state before it notifies the parent.
 */
#include "controls/SkinButton.h"

#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"
#include "platform/qt/PenSelector.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A push button's gradient ends and its two nested frames. COLORREF keeps red in the lowest byte,
// so 0xB77844 is blue B7, green 78, red 44.
struct Face {
    COLORREF top, bottom, outer, inner;
};
constexpr Face kDisabled{0xA79B97, 0x82746F, 0x4C433F, 0x948580};
constexpr Face kNormal{0xD5CFCD, 0x8B817D, 0x201F1E, 0xB0A39F};
constexpr Face kAccent{0xEFD8C0, 0xB08C62, 0x201F1E, 0xE6BC8C};
constexpr Face kAccentActive{0xB6B5E7, 0x7673BD, 0x201F1E, 0x8C8FE7};
constexpr Face kHovered{0xE0CDAE, 0xB77844, 0x201F1E, 0xECA56A};
constexpr Face kHoveredActive{0xA5A9DE, 0x5952BD, 0x201F1E, 0x6B6DEF};

// The border colour also draws the check mark or the radio dot.
struct Box {
    COLORREF top, bottom, border;
};
// Both gradient ends equal kDialog, so on the dialog background a disabled box shows as a bare
// outline.
constexpr Box kBoxDisabled{0x968984, 0x968984, 0x84716C};
constexpr Box kBoxCheckedHot{0xFFF2D1, 0xDFA06C, 0x484746};
constexpr Box kBoxChecked{0xF3CAA9, 0xB77944, 0x201F1E};
constexpr Box kBoxHot{0xD8CFCC, 0xADA19D, 0x484746};
constexpr Box kBoxPlain{0xBFB6B3, 0x948884, 0x201F1E};

constexpr COLORREF kDialog = 0x968984;
constexpr COLORREF kBottomBand = 0x645550;
constexpr COLORREF kGrayText = 0x808080;

// Pixels of the check mark, relative to the box's top-left plus one.
constexpr int kTick[][2] = {{2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {3, 6}, {4, 5}, {4, 6}, {4, 7},
                            {5, 4}, {5, 5}, {5, 6}, {6, 3}, {6, 4}, {6, 5}, {7, 2}, {7, 3}, {7, 4},
                            {8, 1}, {8, 2}, {8, 3}};

// Asks for the keyboard's present state instead of that of the last event, since the key may go to
// another window while the mouse rests here.
bool ShiftDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

} // namespace

CSkinButton::CSkinButton(QWidget* parent) : CButton(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a mouse button is down, and hovering could not
    // follow the mouse.
    setMouseTracking(true);
}

void CSkinButton::OnCreate()
{
    // Nothing of Qt's own button: the look is painted here. The style keeps its type bits, so
    // dialog code still asks what kind of button it is.
    const DWORD type = GetStyle() & BS_TYPEMASK;
    // The BS_CHECKBOX bit (2) is also set in other types: 3 is an automatic check box, but 7 is a
    // group box and 11 owner-drawn, hence the exclusions.
    m_checkStyle = (GetStyle() & BS_CHECKBOX) != 0 && type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON &&
                   type != BS_GROUPBOX && type != BS_OWNERDRAW;
    m_radioStyle = type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON;
    m_default = (GetStyle() & 0x1F) == BS_DEFPUSHBUTTON;
    // A button that is no tab stop can still take the focus by a click.
    setFocusPolicy((GetStyle() & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
}

// Neither notifies the parent nor unchecks the other radio buttons of the group; those steps
// belong to a click. A push button ignores the call.
int CSkinButton::SetCheckState(int check, bool redraw)
{
    if (!m_checkStyle && !m_radioStyle)
        return 0;
    m_checked = check ? 1 : 0;
    if (redraw)
        update();
    return 0;
}

void CSkinButton::SetImageList(const QImage& strip, int imageWidth, COLORREF mask)
{
    // The old icons go first, so an unusable strip leaves the button without any.
    m_images.clear();
    if (strip.isNull() || imageWidth <= 0)
        return;
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    for (int y = 0; y < argb.height(); ++y) {
        // scanLine detaches the copy, so the caller's strip keeps its pixels even if the
        // conversion shared them.
        auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((row[x] | 0xFF000000u) == key)
                row[x] = 0;
    }
    // A remainder narrower than one image is dropped: a strip of 50 pixels cut at 16 gives three
    // images.
    for (int x = 0; x + imageWidth <= argb.width(); x += imageWidth)
        m_images.push_back(argb.copy(x, 0, imageWidth, argb.height()));
}

bool CSkinButton::SetImageList(unsigned bitmapId, int imageWidth, COLORREF mask)
{
    QImage strip(QStringLiteral(":/bitmaps/%1.bmp").arg(bitmapId));
    if (strip.isNull())
        strip = QImage(QStringLiteral(":/bitmaps/%1.png").arg(bitmapId));
    // A null strip is passed on too, which clears the icons of an earlier call.
    SetImageList(strip, imageWidth, mask);
    return !strip.isNull();
}

// Accepts any index; drawing tests it against the images, so it may be set before they are loaded,
// and -1 shows none.
void CSkinButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    update();
}

void CSkinButton::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    CBufferDC buffer(&dc); // over the paint's clip box
    buffer.SetBkMode(TRANSPARENT);
    DrawItem(buffer);
}

void CSkinButton::DrawItem(CDC& dc)
{
    // While the mouse button is held, the pressed look comes and goes as the mouse enters and
    // leaves; otherwise the Space key decides.
    m_pressed = m_mouseDown ? m_mouseInside : m_spaceDown;
    m_focused = hasFocus();
    m_disabled = !isEnabled();
    const CRect item = GetClientRect();
    const COLORREF back = m_bottomRow ? kBottomBand : kDialog;

    if (!m_checkStyle && !m_radioStyle) {
        std::string caption = GetWindowText();
        // Set anew at each paint, so the look forced by the Shift caption ends with the key and
        // m_active stays untouched.
        m_paintActive = m_active;
        if (!m_altCaption.empty() && m_mouseInside && ShiftDown()) {
            caption = m_altCaption;
            m_paintActive = TRUE;
        }
        dc.FillSolidRect(item, back);
        if (caption == ">") {
            m_glyph = true;
            const int shift = m_pressed ? 1 : 0;
            const int cy = (item.top + item.bottom) / 2 + shift;
            const COLORREF pen = m_disabled ? kGrayText : m_hovered ? 0xFFFFFF : 0x000000;
            CPenSelector selector(dc, pen);
            // Four columns of 7, 5, 3 and 1 pixels form a triangle pointing right, since LineTo
            // leaves out its end point.
            for (int i = 0; i < 4; ++i) {
                const int x = item.right - 5 + i + shift;
                dc.MoveTo(x, cy - 3 + i);
                dc.LineTo(x, cy + 4 - i);
            }
            return;
        }
        if (caption == "?") {
            m_glyph = true;
            CRect r = item;
            if (m_pressed)
                r.OffsetRect(1, 1);
            // DrawButtonText takes its colour from m_textColor, so the glyph's colour is lent to
            // it for the call and the dialog's own is put back.
            const COLORREF saved = m_textColor;
            m_textColor = m_hovered ? 0xFFFFFF : 0x645550;
            DrawButtonText(dc, caption, r, m_pressed, m_disabled);
            m_textColor = saved;
            return;
        }
        // "&>" is how a dialog gets a plain ">" as text on an ordinary face instead of the
        // triangle.
        m_glyph = false;
        if (caption == "&>")
            caption = ">";
        CRect face = item;
        face.top += 3;
        face.bottom -= 3;
        // The order sets the priority: disabled, pressed, hovered, focus or toggle look, then
        // idle. The idle branch ignores m_paintActive, so an active button without focus looks
        // plain unless m_toggleLook or m_highlight is set.
        Face f;
        if (m_disabled)
            f = kDisabled;
        else if (m_pressed)
            f = m_paintActive ? kAccentActive : kAccent;
        else if (m_hovered)
            f = m_paintActive ? kHoveredActive : kHovered;
        else if ((m_focused && m_focusLook) || m_toggleLook)
            f = m_paintActive ? kAccentActive : kAccent;
        else
            f = m_highlight ? kAccentActive : kNormal;
        FillRectGradient(dc, face, f.top, f.bottom, false);
        dc.FrameRect(face, f.outer);
        CRect inner = face;
        inner.DeflateRect(1, 1);
        dc.FrameRect(inner, f.inner);

        CRect textRect = face;
        if (m_imageIndex >= 0 && m_imageIndex < static_cast<int>(m_images.size())) {
            const QImage& icon = m_images[static_cast<std::size_t>(m_imageIndex)];
            int x = face.left;
            int y = face.top;
            // An icon taller than the face starts at the face's top instead of being centred.
            if (icon.height() < face.Height())
                y = face.top + (face.Height() - icon.height()) / 2;
            if (caption.empty())
                x = face.left + (face.Width() - icon.width()) / 2;
            // The image is drawn through the Qt painter, so another kind of device context gets no
            // icon, though the text still leaves room for it.
            if (auto* qdc = dynamic_cast<CQtDC*>(&dc))
                qdc->Painter().drawImage(QPoint(x, y), icon);
            textRect.left = x + icon.width() + 4;
        }
        DrawButtonText(dc, caption, textRect, m_pressed, m_disabled);
        return;
    }

    // Check box or radio button.
    dc.FillSolidRect(item, back);
    // The box is 12 by 12 pixels, 2 below the top; for a radio button it shrinks to 10 by 10 with
    // its corners clipped off to look round.
    CRect box(item.left, item.top + 2, item.left + 12, item.top + 14);
    Box b;
    if (m_disabled)
        b = kBoxDisabled;
    else if (m_checked)
        b = m_hovered ? kBoxCheckedHot : kBoxChecked;
    else
        b = m_hovered ? kBoxHot : kBoxPlain;
    if (m_radioStyle) {
        box.DeflateRect(1, 1);
        ExcludeCornerPixels(dc, box);
    }
    FillRectGradient(dc, box, b.top, b.bottom, false);
    dc.FrameRect(box, b.border);
    if (m_checked) {
        if (m_radioStyle) {
            CRect dot = box;
            dot.DeflateRect(3, 3);
            // The clip of the outer circle is lifted before the 4 by 4 dot sets its own.
            dc.ResetClip();
            ExcludeCornerPixels(dc, dot);
            dc.FillSolidRect(dot, b.border);
        } else {
            for (const auto& p : kTick)
                dc.SetPixel(box.left + 1 + p[0], box.top + 1 + p[1], b.border);
        }
    }
    dc.ResetClip();
    const std::string caption = GetWindowText();
    if (!caption.empty())
        DrawButtonText(dc, caption, CRect(box.right, item.top, item.right, item.bottom), m_pressed, m_disabled);
}

// The pressed flag is not used: a pressed caption stays in place unless the caller shifts the
// rectangle.
void CSkinButton::DrawButtonText(CDC& dc, const std::string& text, CRect rect, bool, bool disabled)
{
    const bool checkOrRadio = m_checkStyle || m_radioStyle;
    const bool hasIcon = m_imageIndex >= 0 && m_imageIndex < static_cast<int>(m_images.size());
    if (checkOrRadio) {
        rect.OffsetRect(6, 1);
    } else if (hasIcon) {
        rect.right -= 4;
    } else {
        // Measures the text and centres a rectangle of just that size: 40 pixels of text in a
        // width of 100 start 30 in. Text larger than the rectangle sticks out evenly on both
        // sides.
        CRect measured(0, 0, rect.Width(), rect.Height());
        dc.DrawText(text, measured, DT_CALCRECT | DT_SINGLELINE | DT_CENTER);
        const int w = measured.Width(), h = measured.Height();
        rect = CRect(rect.left + (rect.Width() - w) / 2, rect.top + (rect.Height() - h) / 2,
                     rect.left + (rect.Width() - w) / 2 + w, rect.top + (rect.Height() - h) / 2 + h);
    }
    if (disabled) {
        dc.SetTextColor(0xAAA09C);
    } else {
        COLORREF c = m_textColor;
        // On the dark band a check or radio label ignores m_textColor.
        if (checkOrRadio && m_bottomRow)
            c = m_hovered ? 0xFFFFFF : 0xCCCAC8;
        dc.SetTextColor(c);
    }
    if (checkOrRadio && (GetStyle() & BS_RIGHT)) {
        if (!disabled) {
            // A label tab: white text on a coloured band.
            dc.SetTextColor(0xFFFFFF);
            dc.FillSolidRect(rect, m_hovered ? 0xF8A765 : m_checked ? 0xE99856 : 0x959492);
        }
        dc.DrawText(text, rect, DT_SINGLELINE | DT_CENTER);
        return;
    }
    dc.DrawText(text, rect, (!checkOrRadio && !hasIcon) ? (DT_SINGLELINE | DT_CENTER) : DT_SINGLELINE);
}

// Does not test isEnabled(), unlike the mouse release, so it works on a disabled button too.
void CSkinButton::Click() { OnClicked(); }

void CSkinButton::OnClicked()
{
    // Clicking a checked radio button leaves it checked, while a check box flips between 0 and 1.
    if (m_radioStyle) {
        SetCheckState(1, true);
        UncheckGroupSiblings();
    }
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    if (m_checkStyle) {
        m_checked = !m_checked;
        update();
    }
    // The hover look ends with the click and returns at the next mouse move inside.
    ClearHover();
    // Comes last so that the parent's handler reads the new check state, and nothing here touches
    // the button once the handler has run.
    SendCommandNotify(BN_CLICKED);
}

void CSkinButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return CButton::mousePressEvent(event);
    m_mouseDown = true;
    SetMouseInside(true);
    update();
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event)
{
    // Qt keeps sending moves to the pressed widget even when the mouse is outside it, so the
    // position has to be tested.
    const bool inside = rect().contains(event->position().toPoint());
    if (m_mouseDown) {
        if (inside != m_mouseInside) {
            SetMouseInside(inside);
            update();
        }
        return;
    }
    SetMouseInside(inside);
    if (inside && !m_hovered) {
        m_hovered = true;
        update();
    } else if (!inside) {
        ClearHover();
    }
    if (!m_altCaption.empty())
        update(); // Shift may have changed
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_mouseDown)
        return CButton::mouseReleaseEvent(event);
    m_mouseDown = false;
    const bool inside = rect().contains(event->position().toPoint());
    update();
    // Releasing outside cancels the click.
    if (inside && isEnabled())
        OnClicked();
}

void CSkinButton::enterEvent(QEnterEvent* event)
{
    SetMouseInside(true);
    // Dragging in with the left button held from elsewhere does not light the button up.
    if (!m_hovered && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        m_hovered = true;
        update();
    }
    CButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event)
{
    SetMouseInside(false);
    ClearHover();
    CButton::leaveEvent(event);
}

void CSkinButton::SetMouseInside(bool inside)
{
    m_mouseInside = inside;
    const bool watch = inside && !m_altCaption.empty();
    // Compared with the present state so that the filter goes in and out once per change. It sees
    // the events of the whole application, so it stays only while needed.
    if (watch == m_watchingShift)
        return;
    m_watchingShift = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool CSkinButton::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
        update();
    // The key is observed, not consumed; its receiver must still get it.
    return CButton::eventFilter(watched, event);
}

void CSkinButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is passed over, so holding Space makes one click, at the release.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceDown = true;
        update();
        return;
    }
    CButton::keyPressEvent(event);
}

void CSkinButton::keyReleaseEvent(QKeyEvent* event)
{
    // Without m_spaceDown a Space pressed in another control and released here would click.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_spaceDown) {
        m_spaceDown = false;
        update();
        OnClicked();
        return;
    }
    CButton::keyReleaseEvent(event);
}

void CSkinButton::focusOutEvent(QFocusEvent* event)
{
    // Losing the focus cancels a press of Space that has not been released yet.
    m_spaceDown = false;
    ClearHover();
    CButton::focusOutEvent(event);
}

void CSkinButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // A disabled button hands the focus on to the next tab stop.
        if (hasFocus()) {
            QWidget* next = nextInFocusChain();
            // The focus chain is a ring, so reaching this button again means that no other one can
            // take the focus.
            while (next && next != this && (!next->isEnabled() || next->focusPolicy() == Qt::NoFocus))
                next = next->nextInFocusChain();
            if (next && next != this)
                next->setFocus(Qt::TabFocusReason);
            else if (parentWidget())
                parentWidget()->setFocus();
        }
        // Drops a press under way, so the release that follows does not click.
        m_mouseDown = false;
        ClearHover();
    }
    CButton::changeEvent(event);
}

void CSkinButton::ClearHover()
{
    if (m_hovered) {
        m_hovered = false;
        update();
    }
}
