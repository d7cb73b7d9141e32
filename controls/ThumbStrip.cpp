/*
 * Draws a scrolling grid of captioned thumbnails with its own scroll bar and turns mouse input
 * into a selection reported to the parent. The mouse handlers change shared state (scroll offset,
 * selected, hovered and pressed index) and ask for a repaint, and Paint turns that state into
 * pixels. Painting feeds back: it stores the track, thumb and grip rectangles that later mouse
 * events are tested against, and starts the one-shot timers of the spring-back and the pop-out.
 * Offset 0 shows the first row and scrolling down makes it negative; its lower limit depends on
 * item count and size, so it is recomputed when either changes.
 */
#include "controls/ThumbStrip.h"

#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"
#include "platform/qt/PopupMenu.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr COLORREF kBackground = 0x968984;
const CFontDesc kCaptionFont{"Tahoma", -9, FW_NORMAL};

// Fits w x h into a box keeping the aspect: the box width first, else the box height.
CSize FitInto(int w, int h, int boxW, int boxH)
{
    // The product is 64-bit so large pictures cannot overflow it; w and h must not be 0. For a 100
    // x 80 box, 400 x 200 gives 100 x 50, while 200 x 400 would be 200 high and becomes 40 x 80.
    int fitW = boxW;
    int fitH = static_cast<int>(static_cast<long long>(boxW) * h / w);
    if (fitH > boxH) {
        fitH = boxH;
        fitW = static_cast<int>(static_cast<long long>(boxH) * w / h);
    }
    // A very long, thin picture would round to 0 in one direction; it keeps at least one pixel.
    return CSize(std::max(fitW, 1), std::max(fitH, 1));
}

} // namespace

CThumbStrip::CThumbStrip(QWidget* parent) : CWnd(parent)
{
    // Paint fills the whole client itself, so Qt need not erase it first. Mouse tracking delivers
    // moves without a pressed button, which the hover states depend on.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

CThumbStrip::~CThumbStrip() = default;

bool CThumbStrip::CreateInPlace(CWnd* parent, CWnd* placeholder)
{
    // A strip that is already placed and visible is not created again, and the new placeholder is
    // then ignored.
    if (parentWidget() && isVisible()) {
        show();
        return true;
    }
    const CRect r = placeholder ? placeholder->GetRectInParent() : CRect();
    const bool ok = Create("CThumbStrip", "", WS_CHILD | WS_VISIBLE, r, parent, kControlId);
    show();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Geometry

CRect CThumbStrip::InnerRect() const
{
    CRect r = GetClientRect();
    r.left += 2;
    r.top += 2;
    // The space below the grid holds the grip that DrawGrip paints.
    r.bottom -= 9;
    return r;
}

int CThumbStrip::CellWidth() const { return (InnerRect().Width() - 8) / std::max(1, m_columns); }

int CThumbStrip::CellHeight() const { return static_cast<int>(static_cast<float>(CellWidth()) * m_cellRatio); }

// The offset at which the last row touches the bottom of the view. A view 200 high with 3 rows of
// 80 gives -40; a positive result means that all rows fit and nothing scrolls.
int CThumbStrip::MinScrollOffset() const
{
    const CRect inner = InnerRect();
    // Rounds up to whole rows: 5 items in 2 columns give 4 / 2 + 1 = 3.
    const int rows = (GetItemCount() - 1) / std::max(1, m_columns) + 1;
    return inner.bottom - rows * CellHeight() - inner.top;
}

int CThumbStrip::HitTest(CPoint p) const
{
    const int w = CellWidth(), h = CellHeight();
    if (w < 1 || h < 1)
        return -1;
    // The client point as it is: the inner rectangle's inset is not subtracted.
    const int column = std::min(m_columns * w - 1, p.x) / w;
    // The result can lie past the last item or be negative, so callers check it before using it as
    // an index. With 3 columns of 50 x 40 and offset -40, the point (120, 50) is column 2, row 90
    // / 40 = 2, index 8.
    return m_columns * ((p.y - m_scrollOffset) / h) + column;
}

CRect CThumbStrip::CellRect(int index) const
{
    const CRect inner = InnerRect();
    const int w = CellWidth(), h = CellHeight();
    const int columns = std::max(1, m_columns);
    const int left = inner.left + (index % columns) * w;
    const int top = inner.top + (index / columns) * h + m_scrollOffset;
    // The extra pixel makes neighbouring cells share one frame line.
    return CRect(left, top, left + w + 1, top + h + 1);
}

int CThumbStrip::TrackLength() const { return InnerRect().Height(); }

// The thumb loses one pixel for each hidden pixel of the grid, down to 16: a track of 200 with 40
// hidden gives 160, with 300 hidden 16.
int CThumbStrip::ThumbLength() const { return std::max(16, TrackLength() + m_minScrollOffset); }

bool CThumbStrip::OverScrollBar(CPoint p) const
{
    // The track rectangle is the one stored by the last paint. It is set even when nothing
    // scrolls, hence the test of the offset limit.
    return m_minScrollOffset < 0 && m_trackRect.PtInRect(p);
}

void CThumbStrip::resizeEvent(QResizeEvent* event)
{
    m_minScrollOffset = MinScrollOffset();
    CWnd::resizeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Items

void CThumbStrip::AddItem(const CImageFile* image, const std::string& name, bool scale)
{
    auto item = std::make_unique<Item>();
    item->name = name;
    // Without usable pixels the item gets no thumbnail, which lets AskImageSource fetch one when
    // the cell is first drawn.
    if (image && image->GetBits() && image->GetWidth() > 0 && image->GetHeight() > 0) {
        item->thumbnail = std::make_unique<CImageFile>();
        const int w = CellWidth(), boxH = CellHeight() - 17;
        // While the cells have no size yet there is no box to fit into, so the full picture is
        // kept and DrawCellContent scales it later.
        if (scale && w > 0 && boxH > 0) {
            const CSize fit = FitInto(image->GetWidth(), image->GetHeight(), w, boxH);
            if (item->thumbnail->ResizeFrom(*image, fit.cx, fit.cy) != CImageFile::kOk)
                item->thumbnail->CopyFrom(*image);
        } else {
            item->thumbnail->CopyFrom(*image);
        }
    }
    m_items.push_back(std::move(item));
    m_minScrollOffset = MinScrollOffset();
    update();
}

void CThumbStrip::SetItem(int index, const CImageFile* image, const std::string& name)
{
    if (index < 0 || index >= GetItemCount())
        return;
    Item& item = *m_items[static_cast<std::size_t>(index)];
    // An empty name or a null image leaves that part of the item as it was.
    if (!name.empty())
        item.name = name;
    if (image) {
        if (!item.thumbnail)
            item.thumbnail = std::make_unique<CImageFile>();
        item.thumbnail->CopyFrom(*image);
        // The scaled copies are looked up by box size alone, so they would go on showing the old
        // picture.
        item.fitted.reset();
    }
    update();
}

const CImageFile& CThumbStrip::GetItemImage(int index) const
{
    // Gives items without a picture something to refer to. The index is not checked here and must
    // be valid.
    static const CImageFile none;
    const Item& item = *m_items[static_cast<std::size_t>(index)];
    return item.thumbnail ? *item.thumbnail : none;
}

void CThumbStrip::AskImageSource(int index, Item& item)
{
    if (item.thumbnail || item.sourceAsked || !m_imageSource)
        return;
    // Set before the call, so a source that delivers nothing is not asked again at each repaint.
    item.sourceAsked = true;
    CImageFile image;
    m_imageSource(index, image);
    if (image.GetBits() && image.GetWidth() > 0 && image.GetHeight() > 0) {
        item.thumbnail = std::make_unique<CImageFile>();
        item.thumbnail->TakePixelsFrom(image);
    }
}

void CThumbStrip::RemoveAllItems()
{
    // Selection and scroll offset are kept: Paint draws no cell for an index past the items, and
    // the spring-back returns a leftover offset to 0.
    m_items.clear();
    m_minScrollOffset = MinScrollOffset();
    update();
}

void CThumbStrip::FitImageToCell(CImageFile& image) const
{
    if (!parentWidget() || !image.GetBits() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    const int w = CellWidth();
    const int boxW = w - 8;
    // One pixel less each way than the box DrawCellContent uses for the same cell, so a picture
    // fitted here is drawn without further scaling. A 100 x 80 cell with captions gives 92 x 66
    // here and 93 x 67 there.
    const int boxH = static_cast<int>(static_cast<float>(w) * m_cellRatio) - (m_hideCaptions ? 6 : 14);
    if (boxW < 1 || boxH < 1)
        return;
    // Small pictures are not enlarged.
    if (image.GetWidth() <= boxW && image.GetHeight() <= boxH)
        return;
    image.Resize(FitInto(image.GetWidth(), image.GetHeight(), boxW, boxH));
}

void CThumbStrip::Select(int index)
{
    // A new selection starts its pop-out from the beginning; selecting the same index again leaves
    // the animation where it is.
    if (index != m_selected)
        m_popStep = 0;
    m_selected = index;
}

// Selects from code without notifying the parent. A negative index clears the selection and does
// not scroll.
void CThumbStrip::SetSelection(int index)
{
    Select(index);
    ScrollIntoView();
}

// ---------------------------------------------------------------------------------------------
// Scrolling, expanding

int CThumbStrip::SpringBackStep(int offset, int minimum)
{
    // Past the end: a fifth of the distance per step, then a jump once 4 pixels or fewer remain.
    // Offset -100 with minimum -40 goes to -88. When all rows fit, the minimum is positive and the
    // target is 0.
    if (offset < 0 && offset < minimum) {
        const int target = minimum > 0 ? 0 : minimum;
        return target - offset > 4 ? static_cast<int>((target - offset) * 0.2 + offset) : target;
    }
    // Past the start: the offset shrinks to 5/7 per step, 100 to 71, and ends at 0 once it is 4 or
    // less.
    if (offset > 0) {
        offset = static_cast<int>(offset * 0.7142857142857143);
        return offset <= 4 ? 0 : offset;
    }
    return offset;
}

void CThumbStrip::ScrollIntoView()
{
    if (m_selected < 0)
        return;
    const CRect inner = InnerRect();
    const int h = CellHeight();
    const int row = m_selected / std::max(1, m_columns);
    // The top of the selected row relative to the view. The offset changes just enough to show the
    // row: with a view 200 high, rows of 80 and offset 0, row 2 ends at 240, so the offset becomes
    // -40.
    const int f = m_scrollOffset + row * h;
    bool moved = false;
    if (inner.top + f + h > inner.bottom) {
        m_scrollOffset = inner.bottom - (row + 1) * h - inner.top;
        moved = true;
    } else if (f < 0) {
        m_scrollOffset = -(row * h);
        moved = true;
    }
    if (moved && parentWidget())
        update();
}

void CThumbStrip::ToggleExpanded()
{
    raise();
    QWidget* parent = parentWidget();
    if (!m_expanded) {
        // Saved before the move, because collapsing takes the old bottom edge from it.
        m_collapsedRect = GetRectInParent();
        m_expandedTop = m_collapsedRect.top;
        m_expandedBottom = m_collapsedRect.top + m_expandedHeight;
        if (parent)
            m_expandedBottom = std::min(m_expandedBottom, parent->height() - 5);
        m_hiddenSiblings.clear();
        if (parent) {
            for (QObject* o : parent->children()) {
                auto* w = qobject_cast<QWidget*>(o);
                if (!w || w == this || w->isWindow() || !w->isVisible())
                    continue;
                const int top = w->geometry().top();
                // Siblings whose top edge lies within the enlarged area would overlap the strip.
                // Those hidden already were skipped above, so collapsing does not bring them up.
                if (top > m_expandedTop && top < m_expandedBottom) {
                    w->hide();
                    m_hiddenSiblings.emplace_back(w);
                }
            }
        }
        MoveWindow(CRect(m_collapsedRect.left, m_expandedTop, m_collapsedRect.right, m_expandedBottom));
        m_expanded = 1;
    } else {
        m_expanded = 0;
        // The guarded pointers turn null when a sibling is destroyed while the strip is expanded.
        for (const QPointer<QWidget>& w : m_hiddenSiblings)
            if (w)
                w->show();
        m_hiddenSiblings.clear();
        // Just the bottom edge goes back; the other edges stay where the strip is now.
        const CRect now = GetRectInParent();
        MoveWindow(CRect(now.left, now.top, now.right, m_collapsedRect.bottom));
    }
    // The view height has changed, so the limit is renewed and the selected row brought back into
    // view.
    m_minScrollOffset = MinScrollOffset();
    ScrollIntoView();
    m_gripState = 0;
    update();
}

void CThumbStrip::OnTimer(UINT_PTR id)
{
    // Each timer runs once. The repaint requested below starts it again if the movement is not
    // finished, so the animations advance from paint to paint.
    KillTimer(id);
    if (id == kSpringTimer) {
        m_scrollOffset = SpringBackStep(m_scrollOffset, m_minScrollOffset);
        update();
    } else if (id == kPopTimer) {
        ++m_popStep;
        RedrawWindow();
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CThumbStrip::NotifyParent(int code, int index) { PostNotify(WM_HSCROLL, code, index); }

void CThumbStrip::UpdateCursor()
{
    if (m_buttonDown && m_draggingGrid)
        setCursor(Qt::ClosedHandCursor);
    else
        unsetCursor();
}

void CThumbStrip::mousePressEvent(QMouseEvent* event)
{
    const QPoint q = event->position().toPoint();
    const CPoint p(q.x(), q.y());
    if (event->button() == Qt::RightButton) {
        if (!m_contextMenu)
            return;
        // A right press ends any left-button drag, so that the menu does not open with a drag
        // still pending.
        m_buttonDown = 0;
        m_draggingGrid = false;
        m_doubleClicked = 0;
        m_pressedIndex = m_selected;
        if (p.x - InnerRect().left >= m_columns * CellWidth())
            return;
        const int hit = HitTest(p);
        const bool onItem = hit >= 0 && hit < GetItemCount();
        // A press beside the items keeps the earlier selection; the parent is notified either way,
        // and before the menu opens.
        Select(onItem ? hit : m_pressedIndex);
        SendNotify(WM_HSCROLL, SB_ENDSCROLL, m_selected);
        update();
        if (onItem)
            ShowPopupMenu(m_contextMenu, ClientToScreen(p));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The selection before the press, to return to when the press becomes a drag or ends beyond
    // the items.
    m_pressedIndex = m_selected;
    m_scrollDragged = 0;
    m_grabOffset = 0;
    m_gripState = 0;
    m_doubleClicked = 0;
    m_draggingGrid = false;
    if (OverScrollBar(p)) {
        m_scrollHovered = 1;
        m_scrollDragged = 1;
        if (m_thumbRect.PtInRect(p)) {
            // The distance from the pointer to the middle of the thumb, added back in each move so
            // the thumb does not jump when grabbed. A thumb from 40 to 100 pressed at 60 gives 10.
            m_grabOffset = m_thumbRect.top + m_thumbRect.Height() / 2 - p.y;
        } else {
            const int t = TrackLength(), l = ThumbLength();
            if (t - l > 0) {
                // A press beside the thumb centres it on the pointer. With track 200, thumb 16 and
                // limit -300, a press at 100 gives 92 / 184 = 0.5 and offset -150.
                m_scrollOffset = static_cast<int>(static_cast<double>(p.y - l / 2) / (t - l) * m_minScrollOffset);
                m_scrollOffset = std::clamp(m_scrollOffset, m_minScrollOffset, 0);
            }
        }
        m_buttonDown = 1;
    } else if (m_expandedHeight > 0 && m_gripRect.PtInRect(p)) {
        // The strip is toggled at the release; m_buttonDown stays out of it, so moves do not drag
        // the grid.
        m_gripState = 2;
    } else {
        // A cell beyond the items is taken back at the release.
        const int hit = HitTest(p);
        if (hit >= 0)
            Select(hit);
        m_buttonDown = 1;
    }
    m_pressPoint = m_lastPoint = p;
    // Moves and the release must arrive even when the pointer has left the strip.
    SetCapture();
    UpdateCursor();
    update();
}

void CThumbStrip::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint q = event->position().toPoint();
    const CPoint p(q.x(), q.y());
    if (m_buttonDown && m_scrollDragged) {
        const int t = TrackLength(), l = ThumbLength();
        if (t - l > 0) {
            m_scrollOffset = static_cast<int>(static_cast<double>(m_grabOffset + p.y - l / 2) / (t - l) * m_minScrollOffset);
            m_scrollOffset = std::clamp(m_scrollOffset, m_minScrollOffset, 0);
        }
        m_lastPoint.y = p.y;
        update();
        return;
    }
    if (m_buttonDown) {
        // Up to 4 pixels still count as a click. m_lastPoint stays at the press until then, so the
        // first step of the drag catches up the whole distance.
        if (m_draggingGrid || std::abs(p.y - m_pressPoint.y) > 4) {
            // Not clamped: the grid may be pulled past its ends, and Paint starts the spring-back
            // after the release.
            m_scrollOffset += p.y - m_lastPoint.y;
            m_lastPoint.y = p.y;
            // No cell looks selected during the drag. The release selects m_pressedIndex again,
            // and since the index differs from -1 the pop-out grows anew.
            m_selected = -1;
            m_draggingGrid = true;
            UpdateCursor();
            update();
        }
        return;
    }
    if (m_gripState == 2)
        return; // the press on the grip waits for its release
    const int oldGrip = m_gripState, oldHovered = m_hoveredIndex, oldBar = m_scrollHovered;
    m_gripState = 0;
    if (p.x >= m_columns * CellWidth() && OverScrollBar(p)) {
        m_scrollHovered = 1;
        m_hoveredIndex = -1;
        m_leaveTracking = 1;
    } else {
        // The scroll bar's hover lasts until the mouse leaves the strip.
        if (m_expandedHeight > 0 && m_gripRect.PtInRect(p))
            m_gripState = 1;
        else
            m_hoveredIndex = HitTest(p);
    }
    if (oldGrip != m_gripState || oldHovered != m_hoveredIndex || oldBar != m_scrollHovered)
        update();
}

void CThumbStrip::leaveEvent(QEvent* event)
{
    m_leaveTracking = 0;
    m_scrollHovered = 0;
    if (!m_buttonDown)
        m_hoveredIndex = -1;
    // A pressed grip keeps its state until the release, even outside the strip.
    if (m_gripState != 2)
        m_gripState = 0;
    update();
    CWnd::leaveEvent(event);
}

void CThumbStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Both are read before the flags are cleared, as the branches below depend on them.
    const bool scrollDragged = m_scrollDragged != 0;
    const bool gripPressed = m_gripState == 2;
    m_scrollHovered = 0;
    m_scrollDragged = 0;
    ReleaseCapture();
    m_gripState = 0;
    if (gripPressed) {
        update();
        ToggleExpanded();
        return;
    }
    if (m_buttonDown) {
        if (m_draggingGrid || scrollDragged) {
            // Dragging is scrolling, not choosing: the earlier selection returns and the parent is
            // not notified.
            Select(m_pressedIndex);
            m_buttonDown = 0;
            m_draggingGrid = false;
            UpdateCursor();
            update();
        } else {
            // A click beyond the items falls back to the earlier selection, which is still
            // reported.
            if (m_selected >= GetItemCount() || m_selected < 0)
                Select(m_pressedIndex);
            m_buttonDown = 0;
            ScrollIntoView();
            update();
            NotifyParent(SB_ENDSCROLL, m_selected);
        }
    }
    m_buttonDown = 0;
    m_draggingGrid = false;
}

// The first click of the pair has already selected the cell. m_doubleClicked is set before the
// notification and stays set until a later press clears it.
void CThumbStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_selected == -1) {
        m_buttonDown = 0;
        m_draggingGrid = false;
        UpdateCursor();
        update();
        return;
    }
    m_doubleClicked = 1;
    NotifyParent(SB_ENDSCROLL, m_selected);
    // Keeps the release that follows from notifying a second time.
    m_buttonDown = 0;
}

// ---------------------------------------------------------------------------------------------
// Painting

void CThumbStrip::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    Paint(dc);
}

void CThumbStrip::Paint(CDC& dc)
{
    const CRect client = GetClientRect();
    dc.FillSolidRect(client, kBackground);
    const int w = CellWidth(), h = CellHeight();
    if (h < 1)
        return;
    const CRect inner = InnerRect();
    m_minScrollOffset = MinScrollOffset();
    // A running timer is left alone, so frequent repaints cannot keep postponing it.
    if (!m_buttonDown && (m_scrollOffset > 0 || (m_scrollOffset < 0 && m_scrollOffset < m_minScrollOffset)) &&
        !IsTimerRunning(kSpringTimer))
        SetTimer(kSpringTimer, 15);

    dc.SelectFont(kCaptionFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0x000000);

    const int count = GetItemCount();
    const int columns = std::max(1, m_columns);
    const int rows = (count - 1) / columns + 1;
    CRect selectedCell;
    bool selectedDrawn = false;
    // Only the rows that reach into the grid's area are drawn.
    const int firstRow = std::max(0, (-m_scrollOffset - 1) / h - 1);
    for (int r = firstRow; r < rows; ++r) {
        const int y = inner.top + r * h + m_scrollOffset;
        if (y >= inner.bottom)
            break;
        if (y + h + 1 <= inner.top)
            continue;
        FillRectGradient(dc, CRect(inner.left, y, inner.right, y + h + 1), 0xBEB1AC, kBackground, false);
        for (int c = 0; c < columns; ++c) {
            const int i = r * columns + c;
            const CRect cell(inner.left + c * w, y, inner.left + c * w + w + 1, y + h + 1);
            if (cell.bottom <= inner.top || cell.top >= inner.bottom || i >= count)
                continue;
            COLORREF frame = 0x787878, text = 0x000000;
            // The first match wins, so selection goes before hover. During a press the new cell is
            // already selected, and m_pressedIndex marks the previous one.
            if (i == m_selected) {
                // The flat colour is for a cell that gets no pop-out because it is cut off or the
                // bar is being dragged.
                if (m_scrollDragged || cell.top < inner.top || cell.bottom >= inner.bottom + 5)
                    dc.FillSolidRect(cell, 0xC17A38);
                else
                    FillRectGradient(dc, cell, 0xDEB492, 0xB9906C, false);
                text = 0xDCDCDC;
                selectedCell = cell;
                selectedDrawn = true;
            } else if (i == m_hoveredIndex && !m_buttonDown) {
                FillRectGradient(dc, cell, 0xD2C5C0, 0xB4A7A2, false);
                text = 0x404040;
            } else if (i == m_hoveredIndex) {
                FillRectGradient(dc, cell, 0xDEB492, 0xB9906C, false);
                text = 0xDCDCDC;
            } else if (i == m_pressedIndex && m_buttonDown) {
                FillRectGradient(dc, cell, 0xC17A38, 0xA35C1A, false);
                frame = 0x505050;
                text = 0xB4B4B4;
            }
            dc.FrameRect(cell, frame);
            dc.SetTextColor(text);
            Item& item = *m_items[static_cast<std::size_t>(i)];
            // Asked here, so pictures are fetched only for cells that come into view.
            AskImageSource(i, item);
            DrawCellContent(dc, cell, item);
        }
    }

    // The order matters from here: cells are drawn unclipped, so the bar and the strips above and
    // below cover what sticks out. The grip lies on the lower strip, and the pop-out may overlap
    // its neighbours, so it comes last.
    DrawScrollBar(dc);
    dc.FillSolidRect(CRect(client.left, client.top, client.right, inner.top), kBackground);
    dc.FillSolidRect(CRect(client.left, inner.bottom, client.right, client.bottom), kBackground);
    if (m_frame)
        dc.FrameRect(inner, 0x505050);
    DrawGrip(dc);
    if (selectedDrawn && !m_buttonDown)
        DrawPopOut(dc, selectedCell);
}

void CThumbStrip::DrawCellContent(CDC& dc, const CRect& cell, Item& item)
{
    if (!m_hideCaptions)
        dc.DrawText(item.name, CRect(cell.left, cell.bottom - 13, cell.right, cell.bottom),
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (!item.thumbnail)
        return;
    const CImageFile& thumb = *item.thumbnail;
    const int w = thumb.GetWidth(), h = thumb.GetHeight();
    if (!thumb.GetBits() || w <= 0 || h <= 0)
        return;
    const int b = cell.bottom - (m_hideCaptions ? 2 : 10);
    const int boxW = cell.Width() - 8, boxH = b - cell.top - 4;
    const CImageFile* drawn = &thumb;
    // Smaller pictures are drawn at their own size; larger ones go through the scaled copies.
    if (w > boxW || h > boxH) {
        if (boxW < 1 || boxH < 1)
            return;
        if (!item.fitted)
            item.fitted = std::make_unique<Fitted>();
        Fitted& fitted = *item.fitted;
        const CSize box(boxW, boxH);
        // Two copies are kept because the selected item can be drawn in two sizes in one paint, in
        // its cell and popped out. Otherwise each would push out the other and be rescaled at
        // every repaint.
        int slot = fitted.boxes[0] == box ? 0 : fitted.boxes[1] == box ? 1 : -1;
        if (slot < 0) {
            slot = fitted.next;
            fitted.next ^= 1;
            const CSize fit = FitInto(w, h, boxW, boxH);
            if (fitted.images[slot].ResizeFrom(thumb, fit.cx, fit.cy) != CImageFile::kOk)
                return;
            fitted.boxes[slot] = box;
        }
        drawn = &fitted.images[slot];
    }
    const int dw = drawn->GetWidth(), dh = drawn->GetHeight();
    // Centres the picture: in a cell from 100 to 201 a width of 61 gives 100 + 20 = 120.
    // Vertically it is centred between the cell top and b.
    const int x = cell.left - (dw + cell.left - cell.right) / 2;
    const int y = cell.top - (dh + cell.top - b) / 2 + 1;
    drawn->Draw(dc, CPoint(x, y));
}

void CThumbStrip::DrawScrollBar(CDC& dc)
{
    const CRect inner = InnerRect();
    const CRect track(inner.right - 10, inner.top, inner.right, inner.bottom);
    m_thumbRect.SetRectEmpty();
    m_trackRect.SetRectEmpty();
    if (m_minScrollOffset < 0) {
        dc.FillSolidRect(track, (m_scrollHovered || m_scrollDragged) ? 0x463934 : 0x645752);
        const int t = TrackLength(), l = ThumbLength();
        // The scrolled share of the free track: offset -150 of -300 with track 200 and thumb 16
        // gives 0.5 * 184 = 92.
        const int k = static_cast<int>(static_cast<double>(-m_scrollOffset) / -m_minScrollOffset * (t - l));
        CRect thumb(track.left, std::max(inner.top + 1, k), track.right, std::min(t, k + l));
        // Stored before the shrinking below, so the thumb can be grabbed across the full width of
        // the bar.
        m_thumbRect = thumb;
        thumb.DeflateRect(2, 1);
        const COLORREF colour = m_scrollDragged ? 0xE6D9D4 : (m_scrollHovered ? 0xD2C5C0 : 0xB4A7A2);
        if (thumb.Width() > 8)
            thumb.DeflateRect(1, 0);
        if (!thumb.IsRectEmpty())
            DrawRoundedThumb(dc, thumb, colour);
    } else {
        dc.FillSolidRect(track, 0x827570);
    }
    m_trackRect = track;
}

void CThumbStrip::DrawGrip(CDC& dc)
{
    if (m_expandedHeight <= 0) {
        // Without an expanded height there is no grip, and an empty rectangle cannot be hit.
        m_gripRect.SetRectEmpty();
        return;
    }
    const CRect client = GetClientRect();
    const COLORREF colour = m_gripState ? 0xDCDCDC : 0x645550;
    const int left = client.Width() / 2 - 14;
    CRect grip(left, client.bottom - 5, left + 25, client.bottom);
    int spacing = 4;
    // The dots spread when just one of the two holds, pressed or expanded, so a press already
    // shows the spacing that the release will bring.
    if ((m_gripState == 2) != (m_expanded != 0)) {
        grip.InflateRect(10, 0);
        spacing = 10;
    }
    const int cy = grip.top + grip.Height() / 2;
    for (int k = 0; k < 4; ++k) {
        const int x = grip.left + grip.Height() / 2 + 4 + k * spacing;
        dc.FillSolidRect(CRect(x, cy - 1, x + 2, cy + 1), colour);
    }
    // Enlarges the area that reacts to the mouse after the dots are placed, so they do not move.
    grip.top -= 2;
    m_gripRect = grip;
}

void CThumbStrip::DrawPopOut(CDC& dc, const CRect& cell)
{
    const CRect inner = InnerRect();
    // The popped-out cell only shows while the whole cell is in view.
    if (cell.top < inner.top || cell.bottom >= inner.bottom + 5)
        return;
    int step = std::min(m_popStep, m_popSize);
    bool interfered = m_scrollHovered || m_scrollDragged || m_buttonDown;
    if (interfered)
        step = 0;
    // Over a cell that spans the grip, the active grip takes precedence and the cell falls back to
    // its normal size.
    if (m_expandedHeight > 0 && m_gripState != 0 && m_gripRect.left > cell.left && m_gripRect.right < cell.right &&
        m_gripRect.top - 6 < cell.bottom) {
        step = 0;
        interfered = true;
    }
    CRect r = cell;
    r.InflateRect(step, step);
    if (!interfered)
        DrawDropShadow(dc, r, 2 * step + 1);
    else
        r.right = std::min(r.right, m_trackRect.left + 1);
    dc.FrameRect(r, 0x404040);
    CRect face = r;
    face.DeflateRect(1, 1);
    FillRectGradient(dc, face, m_selected == m_hoveredIndex ? 0xF3AC6A : 0xE9A260, 0xB7702E, false);
    dc.SetTextColor(0xDCDCDC);
    // The index is valid here, because Paint calls this only after drawing the selected cell from
    // the items.
    Item& item = *m_items[static_cast<std::size_t>(m_selected)];
    AskImageSource(m_selected, item);
    DrawCellContent(dc, r, item);
    // One step per paint until m_popSize is reached. While something interferes no timer is
    // started, and the growth goes on from m_popStep with a later paint.
    if (m_popStep < m_popSize && !interfered && !IsTimerRunning(kPopTimer))
        SetTimer(kPopTimer, 20);
}
