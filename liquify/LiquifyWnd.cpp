/*
 * Turns widget events into calls on the liquify model, and the model's state back into scroll
 * bars, a cursor and pixels. Button presses, releases and zoom commands go to the model first and
 * then through AfterInput, which refreshes the bars and cursor, schedules a repaint and tells the
 * listener; mouse moves and scrolling take shorter paths. Create makes the two bars and the corner
 * box, and layout and bar updates do nothing until they exist. Painting holds no picture of its
 * own but reads the model's bitmap, offsets and zoom each time.
 */
#include "liquify/LiquifyWnd.h"

#include "controls/SkinScrollBar.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/PaintDC.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kBar = CLiquifyModel::kBarSize;

// The five cursors, drawn in black with a white outline on 32 x 32 bitmaps: a brush ring with
// a cross, the ring with an outward and an inward mark, and the magnifier with + and -.
std::array<QCursor, 5> MakeCursors()
{
    std::array<QCursor, 5> cursors;
    for (int i = 0; i < 5; ++i) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The wide white pass must come first: the thin black pass then covers its middle and
        // leaves a white rim on both sides, visible on dark and light pictures.
        for (int pass = 0; pass < 2; ++pass) {
            p.setPen(QPen(pass ? Qt::black : Qt::white, pass ? 1 : 3));
            p.setBrush(Qt::NoBrush);
            if (i < 3) {
                p.drawEllipse(QPoint(15, 15), 9, 9);
                p.drawLine(13, 15, 17, 15);
                p.drawLine(15, 13, 15, 17);
                if (i == 1) { // minify: marks pointing in
                    p.drawLine(2, 15, 6, 15);
                    p.drawLine(24, 15, 28, 15);
                } else if (i == 2) { // magnify: marks pointing out
                    p.drawLine(15, 2, 15, 6);
                    p.drawLine(15, 24, 15, 28);
                }
            } else {
                p.drawEllipse(QPoint(11, 11), 7, 7);
                p.drawLine(16, 16, 26, 26);
                p.drawLine(8, 11, 14, 11);
                // Both magnifiers share the horizontal stroke; only the zoom-in one gets the
                // vertical stroke that makes it a plus.
                if (i == 3)
                    p.drawLine(11, 8, 11, 14);
            }
        }
        p.end();
        // The hot spot is the centre of the ring or lens, so a click acts on the point the circle
        // surrounds.
        const int hot = i < 3 ? 15 : 11;
        cursors[static_cast<std::size_t>(i)] = QCursor(QPixmap::fromImage(image), hot, hot);
    }
    return cursors;
}

// A one-pixel frame on the edge pixels of `rect` (both corners inside it) that inverts what lies
// under it, so it shows over any picture. Each pixel is inverted once: the sides stop short of
// the top and bottom rows.
void InvertFrame(QPainter& painter, const QRect& rect)
{
    painter.save();
    // The mode computes (not source) xor destination. With black, the inverted source is 255 per
    // channel, so a value of 200 becomes 55. Inverting a pixel a second time would restore it.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.setPen(Qt::NoPen);
    const QBrush black(Qt::black);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), black);
    // At height 1 the top and bottom rows are the same row, and a second fill would undo the
    // first. The width test below guards the side columns in the same way.
    if (rect.height() > 1)
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), black);
    if (rect.height() > 2) {
        painter.fillRect(QRect(rect.left(), rect.top() + 1, 1, rect.height() - 2), black);
        if (rect.width() > 1)
            painter.fillRect(QRect(rect.right(), rect.top() + 1, 1, rect.height() - 2), black);
    }
    painter.restore();
}

} // namespace

CLiquifyWnd::CLiquifyWnd(QWidget* parent) : CWnd(parent), m_cursors(MakeCursors())
{
    // paintEvent fills the whole client area, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CLiquifyWnd::~CLiquifyWnd() = default;

// Returns false before any child is made when the base window cannot be created.
bool CLiquifyWnd::Create(const CRect& rect, QWidget* parent)
{
    if (!CWnd::Create("", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, kControlId))
        return false;
    m_horz = new CSkinScrollBar(this);
    m_horz->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(), this, 0);
    m_vert = new CSkinScrollBar(this);
    m_vert->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(), this, 0);
    m_sizeBox = new QWidget(this);
    // Without this the plain widget would not paint the palette's window colour set below.
    m_sizeBox->setAutoFillBackground(true);
    QPalette palette = m_sizeBox->palette();
    palette.setColor(QPalette::Window, QColor(102, 107, 121));
    m_sizeBox->setPalette(palette);
    m_sizeBox->show();
    // Resize events that arrive before the bars exist are not passed on, so the model gets its
    // first size here. LayOut follows because it reads bar visibility from the model.
    m_model.SetClientSize(rect.Width(), rect.Height());
    LayOut();
    UpdateCursor();
    return true;
}

// As in the other source setters, the model takes the source before the bars are refreshed, since
// they show the model's ranges. The cursor and the listener are left alone.
void CLiquifyWnd::SetBlankSource(int width, int height, COLORREF colour)
{
    m_model.SetBlankSource(width, height, colour);
    UpdateScrollBars();
    Invalidate();
}

void CLiquifyWnd::SetMaskSource(const std::uint8_t* pixels, int width, int height, const brush::Cell* cells)
{
    m_model.SetMaskSource(pixels, width, height, cells);
    UpdateScrollBars();
    Invalidate();
}

void CLiquifyWnd::SetColourSource(const std::uint8_t* pixels, int width, int height, const brush::Cell* cells)
{
    m_model.SetColourSource(pixels, width, height, cells);
    UpdateScrollBars();
    Invalidate();
}

// The widget half of the source setters, for a model filled directly. The filling may run on
// another thread, but this call touches widgets and belongs on the GUI thread.
void CLiquifyWnd::SourceLoaded()
{
    UpdateScrollBars();
    Invalidate();
}

void CLiquifyWnd::ZoomCommand(int command)
{
    m_model.ZoomCommand(command);
    AfterInput();
}

void CLiquifyWnd::ZoomToFit()
{
    m_model.ZoomToFit();
    AfterInput();
}

// Showing does not force a bar: it appears only if the model also marks it visible. A hide lasts
// until the next UpdateScrollBars, which follows the model alone.
void CLiquifyWnd::ShowScrollBars(bool show)
{
    if (m_horz)
        m_horz->setVisible(show && m_model.GetHorzBar().visible);
    if (m_vert)
        m_vert->setVisible(show && m_model.GetVertBar().visible);
}

void CLiquifyWnd::LayOut()
{
    if (!m_horz || !m_vert || !m_sizeBox)
        return;
    const int w = width(), h = height();
    m_vert->MoveWindow(CRect(w - kBar, 0, w, h - kBar), true);
    m_horz->MoveWindow(CRect(0, h - kBar, w - kBar, h), true);
    const bool bars = m_model.GetHorzBar().visible || m_model.GetVertBar().visible;
    // With a bar in view the box fills the corner where the bars meet; otherwise it shrinks to 7
    // pixels. In a 400 x 300 window without bars it sits at (393, 293).
    const int box = bars ? kBar : 7;
    m_sizeBox->setGeometry(w - box, h - box, box, box);
}

// The model owns range, position and visibility, and the bars only mirror them. LayOut comes last
// because visibility decides the size of the corner box.
void CLiquifyWnd::UpdateScrollBars()
{
    if (!m_horz || !m_vert)
        return;
    const auto& h = m_model.GetHorzBar();
    const auto& v = m_model.GetVertBar();
    m_horz->SetScrollRange(0, h.max);
    m_horz->SetScrollPos(h.position);
    m_horz->setVisible(h.visible);
    m_vert->SetScrollRange(0, v.max);
    m_vert->SetScrollPos(v.position);
    m_vert->setVisible(v.visible);
    LayOut();
}

void CLiquifyWnd::UpdateCursor()
{
    // The indices follow the drawing order in MakeCursors, so the two must change together. Any
    // other cursor id gets the brush ring.
    int index = 0;
    switch (m_model.GetCursorId()) {
    case CLiquifyModel::kCursorMinify: index = 1; break;
    case CLiquifyModel::kCursorMagnify: index = 2; break;
    case CLiquifyModel::kCursorZoomIn: index = 3; break;
    case CLiquifyModel::kCursorZoomOut: index = 4; break;
    default: index = 0; break;
    }
    setCursor(m_cursors[static_cast<std::size_t>(index)]);
}

void CLiquifyWnd::AfterInput()
{
    UpdateScrollBars();
    UpdateCursor();
    Invalidate();
    // The listener runs last, when bars and cursor already match the model. The test is needed
    // because calling an empty std::function throws.
    if (m_stateListener)
        m_stateListener();
}

void CLiquifyWnd::OnHScroll(int code, int value, CWnd*)
{
    m_model.OnScroll(true, code, value);
    // The position is read back from the model rather than taken from value, so the bar shows
    // where the model really scrolled to.
    if (m_horz)
        m_horz->SetScrollPos(m_model.GetHorzBar().position);
    Invalidate();
}

void CLiquifyWnd::OnVScroll(int code, int value, CWnd*)
{
    m_model.OnScroll(false, code, value);
    if (m_vert)
        m_vert->SetScrollPos(m_model.GetVertBar().position);
    Invalidate();
}

void CLiquifyWnd::resizeEvent(QResizeEvent* event)
{
    CWnd::resizeEvent(event);
    // The base class can deliver a resize while Create is still running; Create gives the model
    // its size afterwards.
    if (!m_horz || !m_vert)
        return;
    m_model.OnSize(event->size().width(), event->size().height());
    LayOut();
    UpdateScrollBars();
}

void CLiquifyWnd::mousePressEvent(QMouseEvent* event)
{
    // The warp's work runs from the toolkit's event delivery: a failure is reported here.
    CGuardedApplication::Reporting([&] {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::LeftButton)
            m_model.OnLeftDown(p.x(), p.y());
        else if (event->button() == Qt::RightButton)
            m_model.OnRightDown(p.x(), p.y());
        AfterInput();
    });
}

void CLiquifyWnd::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without a drag are dropped here, so hovering causes no repaint.
    if (!m_model.IsDragging())
        return;
    CGuardedApplication::Reporting([&] {
        const QPoint p = event->position().toPoint();
        m_model.OnMouseMove(p.x(), p.y());
        // Only a repaint is scheduled during a drag; the bars, cursor and listener wait for the
        // release.
        Invalidate();
    });
}

void CLiquifyWnd::mouseReleaseEvent(QMouseEvent* event)
{
    CGuardedApplication::Reporting([&] {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::LeftButton)
            m_model.OnLeftUp(p.x(), p.y());
        else if (event->button() == Qt::RightButton)
            m_model.OnRightUp(p.x(), p.y());
        AfterInput();
    });
}

void CLiquifyWnd::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    // Colour sources get the same dark tone as the corner box, other sources a light grey.
    dc.FillSolidRect(client, m_model.IsColourSource() ? RGB(102, 107, 121) : RGB(224, 224, 224));
    const CDib32& display = m_model.GetDisplay();
    const int ox = m_model.GetOffsetX(), oy = m_model.GetOffsetY();
    const double zoom = m_model.GetZoom();
    if (display.IsValid()) {
        const QRect clip = event->rect();
        if (zoom == 1.0) {
            display.Draw(dc, ox, oy);
        } else {
            int dl, dt, dr, db, sl, st, sr, sb;
            // QRect's right and bottom are inclusive, so 1 is added to pass exclusive edges: a
            // clip of columns 0 to 99 goes in as 0 and 100. When the model returns false, no
            // picture is drawn.
            if (m_model.StretchRects(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1, dl, dt, dr, db, sl,
                                     st, sr, sb)) {
                // HALFTONE averages source pixels when shrinking, while COLORONCOLOR keeps
                // enlarged pixels sharp-edged.
                const int oldMode = dc.SetStretchBltMode(zoom < 1.0 ? HALFTONE : COLORONCOLOR);
                // The source row is counted from the bottom of the bitmap, so the model's top-down
                // range is flipped: with height 100 and rows 10 to 30, the start is 70 and the
                // height 20.
                dc.StretchDIBits(dl, dt, dr - dl, db - dt, sl, display.GetHeight() - sb, sr - sl, sb - st,
                                 display.GetBits(), *display.GetHeader());
                dc.SetStretchBltMode(oldMode);
            }
        }
        const int w = static_cast<int>(m_model.GetImageWidth() * zoom), h = static_cast<int>(m_model.GetImageHeight() * zoom);
        // A one-pixel pen drawn along the picture's outermost pixels.
        dc.FrameRect(CRect(ox, oy, ox + w, oy + h), RGB(0, 0, 0));
    }
    int l, t, r, b;
    // The corners may come in any order, so min and max sort them: (80, 60) and (20, 10) give a
    // frame from (20, 10) to (80, 60). It must follow the picture, whose pixels it inverts.
    if (m_model.GetZoomRect(l, t, r, b))
        InvertFrame(dc.Painter(), QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r), std::max(t, b))));
    dc.FillSolidRect(CRect(0, 0, client.Width(), 1), RGB(128, 128, 128));
}
