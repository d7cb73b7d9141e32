/*
 * Shows the volumes and the opened branch of folders as a flat list of rows with depths, painted
 * and scrolled by hand. Rebuild fills the rows from the volumes and opens each level down to one
 * path, so a single branch is open at a time. Paint also computes the lowest scroll offset, the
 * thumb rectangle and the star zone, and the mouse handlers rely on these values from the last
 * paint. A scroll offset of 0 shows the top and negative values scroll down. Outside a drag, an
 * offset out of range is brought back by a timer that Paint starts and OnTimer answers with one
 * step.
 */
#include "browser/FolderTree.h"

#include "browser/BrowserPaths.h"
#include "browser/ImageBrowser.h"
#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/PaintDC.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>

CFolderTree::CFolderTree(QWidget* parent) : CWnd(parent)
{
    // Without tracking, Qt sends move events only while a button is down, and the hover effects
    // need them at other times too.
    setMouseTracking(true);
    // Qt then skips erasing the background, so Paint has to fill the whole client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    // Three 20 x 11 icons side by side; magenta is transparent.
    QImage strip(QStringLiteral(":/bitmaps/174.png"));
    if (!strip.isNull()) {
        // ARGB32 gives one QRgb per pixel with an alpha channel, which both the cast of the scan
        // line and the transparency below need.
        strip = strip.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < strip.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
            for (int x = 0; x < strip.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                    line[x] = 0;
        }
        // Only whole 20-pixel pieces are cut. If the strip is missing, m_icons stays empty and
        // rows are drawn with text only.
        for (int i = 0; i + 1 <= strip.width() / 20; ++i)
            m_icons.push_back(strip.copy(20 * i, 0, 20, strip.height()));
    }
}

CFolderTree::~CFolderTree() = default;

bool CFolderTree::CreateInPlace(CWnd* parent, CWnd* placeholder, int rightEdge)
{
    // The tree takes the place of the placeholder control; a positive rightEdge replaces only the
    // right side of that rectangle.
    CRect r = placeholder ? placeholder->GetRectInParent() : CRect();
    if (rightEdge > 0)
        r.right = rightEdge;
    // A tree that is already in a parent and visible keeps its position; the rectangle worked out
    // above is then not used.
    if (parentWidget() && isVisible()) {
        show();
        return true;
    }
    const bool ok = Create("CFolderTree", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r, parent, kControlId);
    show();
    return ok;
}

void CFolderTree::LoadStarIcons()
{
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    // The format is passed explicitly, so the files are loaded as PNG despite their extension.
    m_starFavourite.Load(folder + "/star1.qip", CImageFile::kPng);
    m_starPlain.Load(folder + "/star2.qip", CImageFile::kPng);
}

void CFolderTree::SelectFolder(const std::string& path)
{
    Rebuild(path);
    // Starting from the top makes the result independent of the earlier position: the list scrolls
    // only if the row lies below the first windowful.
    m_scrollOffset = 0;
    ScrollToCurrent();
    update();
}

// ---------------------------------------------------------------------------------------------
// Rows

void CFolderTree::Rebuild(const std::string& path)
{
    // Indices into m_rows lose their meaning here, so the current row is reset and found again by
    // ExpandTo.
    m_rows.clear();
    m_driveLabels.clear();
    m_currentRow = -1;
    for (const std::string& root : browserpaths::ListVolumes()) {
        // The labels are kept so that RowCaption need not ask the system for them at each paint.
        m_driveLabels.push_back({root, browserpaths::VolumeLabel(root)});
        m_rows.push_back({root, 0});
    }
    ExpandTo(path);
}

void CFolderTree::ExpandTo(const std::string& path)
{
    // An empty path stands for the volume list: only the volumes are shown and no row is current.
    if (path.empty())
        return;
    const std::string full = browserpaths::WithSlash(path);
    // Every level from the root down: "", "/home", "/home/ann"... each followed by "/".
    for (std::size_t i = full.find('/'); i != std::string::npos; i = full.find('/', i + 1)) {
        // For "/home/ann/" the levels are "", "/home" and "/home/ann". The empty one becomes "/"
        // again in ExpandFolder, which opens the root row.
        const std::string level = full.substr(0, i);
        // When the branch is collapsed, the last level is only made current and its subfolders are
        // not read. Its ancestors are still expanded, as its row would not exist otherwise.
        if (!m_expanded && level + "/" == full) {
            for (int r = 0; r < GetRowCount(); ++r) {
                if (m_rows[static_cast<std::size_t>(r)].path == full) {
                    m_currentRow = r;
                    break;
                }
            }
            return;
        }
        // A level without a row, such as a hidden folder, ends the walk. The current row then
        // stays on the deepest ancestor that was found.
        if (!ExpandFolder(level))
            return;
    }
}

bool CFolderTree::ExpandFolder(const std::string& folder)
{
    const std::string f = browserpaths::WithSlash(folder);
    for (int r = 0; r < GetRowCount(); ++r) {
        // The first match from the top wins. A volume mounted below "/" can have two rows, its own
        // and one inside the root's branch, and the latter comes first.
        if (m_rows[static_cast<std::size_t>(r)].path == f) {
            // Each level overwrites the current row, so after the walk it is the last folder
            // reached. Inserting subfolders below it does not shift its index.
            m_currentRow = r;
            InsertSubfolders(r, f);
            return true;
        }
    }
    return false;
}

void CFolderTree::InsertSubfolders(int row, const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> subfolders;
    std::error_code ec;
    // The error code keeps an unreadable or vanished folder from throwing; it simply gets no
    // subfolders. If a later step fails, the entries read so far are kept.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names starting with a dot or a dollar sign are treated as hidden.
        if (name.empty() || name == "." || name == ".." || name[0] == '.' || name[0] == '$')
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError))
            subfolders.push_back(folder + name + "/");
    }
    // The case is ignored, so "Art" comes before "boats" and "Cars". Names that differ only in
    // case keep the order in which they were read.
    std::stable_sort(subfolders.begin(), subfolders.end(), [](const std::string& a, const std::string& b) {
        return browserpaths::Lower(a) < browserpaths::Lower(b);
    });
    const int depth = m_rows[static_cast<std::size_t>(row)].depth + 1;
    std::vector<Row> inserted;
    inserted.reserve(subfolders.size());
    for (std::string& s : subfolders)
        inserted.push_back({std::move(s), depth});
    // The children go directly below their parent. This order, together with the depth, is all
    // that represents the tree.
    m_rows.insert(m_rows.begin() + row + 1, inserted.begin(), inserted.end());
}

int CFolderTree::RowFromPoint(CPoint p) const
{
    const int dy = p.y - m_scrollOffset;
    // Tested before dividing, because integer division rounds towards zero and would give row 0
    // for a point just above the first row.
    if (dy < 0)
        return -1;
    // The result can lie past the last row, so callers must check it against the row count before
    // using it as an index.
    return dy / kRowHeight;
}

std::string CFolderTree::RowCaption(int row) const
{
    const std::string& path = GetRowPath(row);
    const std::string caption = browserpaths::Caption(path);
    if (GetRowDepth(row) == 0) {
        // The volume whose root is exactly the row's: "/" is not the start of "/boot/efi/".
        for (const Volume& volume : m_driveLabels) {
            // A volume "/media/usb/" labelled "BACKUP" reads "BACKUP (usb)"; without a label it
            // reads "usb".
            if (volume.root == path && !volume.label.empty())
                return volume.label + " (" + caption + ")";
        }
    }
    return caption;
}

void CFolderTree::ScrollToCurrent()
{
    if (m_currentRow < 0) {
        m_scrollOffset = 0;
        return;
    }
    // A row reaching past the bottom edge is placed 48 pixels below the top, which leaves some
    // rows above it in view. A row above the top edge is placed exactly at the top. The offset is
    // not clamped here; if it passes the end of the list, the next paint starts the glide back.
    if (m_scrollOffset + kRowHeight * m_currentRow + kRowHeight > height())
        m_scrollOffset = -kRowHeight * m_currentRow + 48;
    else if (m_scrollOffset + kRowHeight * m_currentRow < 0)
        m_scrollOffset = -kRowHeight * m_currentRow;
    update();
}

void CFolderTree::ClearHover()
{
    if (m_hoverRow != -1) {
        m_hoverRow = -1;
        update();
    }
}

// ---------------------------------------------------------------------------------------------
// Painting

void CFolderTree::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    const CRect client = GetClientRect();
    // Drawing goes through a buffer over the client area, so the many overlapping fills do not
    // flicker.
    CBufferDC buffer(&dc, &client);
    Paint(buffer);
}

void CFolderTree::Paint(CDC& dc)
{
    const CRect client = GetClientRect();
    dc.FillSolidRect(client, 0x968984);
    // Both rectangles are emptied first and set again only if the thumb or the current row is
    // drawn, so a star scrolled out of view cannot be hit.
    m_thumbRect.SetRectEmpty();
    m_starZone.SetRectEmpty();
    // Positive when the rows do not fill the window; the scroll code treats 0 as the only resting
    // position then.
    m_minScrollOffset = client.bottom - kRowHeight * GetRowCount();
    // No timer during a drag, so the list can be pulled past its ends and glides back only after
    // the release.
    if (((m_scrollOffset < 0 && m_scrollOffset < m_minScrollOffset) || m_scrollOffset > 0) && !m_dragging)
        SetTimer(kTimer, 15);
    dc.SelectFont(CFontDesc{"Tahoma", -11, FW_NORMAL});
    dc.SetBkMode(TRANSPARENT);
    auto* qdc = dynamic_cast<CQtDC*>(&dc);

    for (int i = 0; i < GetRowCount(); ++i) {
        const int top = m_scrollOffset + kRowHeight * i;
        // Rows above the window are skipped and the first one below it ends the loop, so the cost
        // of drawing follows the visible rows.
        if (top + kRowHeight <= client.top)
            continue;
        if (top >= client.bottom)
            break;
        const CRect row(client.left, top, client.right, top + kRowHeight);
        const Row& r = m_rows[static_cast<std::size_t>(i)];
        const bool favourite = r.depth > 0 && m_pBrowser && m_pBrowser->IsFavourite(r.path);
        if (i == m_currentRow) {
            FillRectGradient(dc, row, 0xF3CAA9, 0xB77944, false);
            // The zone is at the right end of the current row and moves left by the bar's 12
            // pixels, so a click cannot mean both.
            m_starZone = CRect(row.right - 18, row.top, row.right, row.bottom);
            if (HasScrollBar())
                m_starZone.OffsetRect(-12, 0);
            if (m_starFavourite.GetBits()) {
                // The favourite star also appears under the pointer, whether or not the folder is
                // a favourite.
                const bool lit = m_starHovered || (m_pBrowser && m_pBrowser->IsFavourite(r.path));
                if (lit)
                    m_starFavourite.Draw(dc, m_starZone.TopLeft());
                else if (m_starPlain.GetBits())
                    m_starPlain.Draw(dc, m_starZone.TopLeft());
            }
            dc.SetTextColor(0xE1FFFF);
        } else {
            // Deeper rows are lighter by 16 per level. At depth 2 a 148 becomes 180; the cap at
            // 255 is first needed at depth 6, where 166 + 96 would overflow the byte.
            const int d = 16 * r.depth;
            auto c = [d](int v) { return std::min(255, v + d); };
            if (i == m_hoverRow)
                FillRectGradient(dc, row, RGB(c(162), c(167), c(180)), RGB(c(152), c(157), c(170)), false);
            else
                FillRectGradient(dc, row, RGB(c(148), c(153), c(166)), RGB(c(132), c(137), c(150)), false);
            dc.SetTextColor(0x000000);
        }
        int x = 10 * r.depth + 4;
        // Icon 0 is for volumes, 1 for folders and 2 for favourite folders.
        const int iconIndex = r.depth == 0 ? 0 : (favourite ? 2 : 1);
        // Images need the Qt painter, so with another kind of device context the icon is left out
        // and the text moves into its place.
        if (qdc && iconIndex < static_cast<int>(m_icons.size())) {
            const QImage& icon = m_icons[static_cast<std::size_t>(iconIndex)];
            const int y = icon.height() < kRowHeight ? top + (kRowHeight - icon.height()) / 2 : top;
            qdc->Painter().drawImage(QPoint(x, y), icon);
            x += icon.width();
        }
        dc.DrawText(RowCaption(i), CRect(x, top, row.right, row.bottom),
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // Tree lines, one per ancestor level.
        const bool lastOfLevel = i + 1 >= GetRowCount() || m_rows[static_cast<std::size_t>(i) + 1].depth < r.depth;
        for (int k = 0; k < r.depth; ++k) {
            const int lx = 7 + 10 * k;
            const bool deepest = k == r.depth - 1;
            const int bottom = deepest && lastOfLevel ? row.bottom - 8 : row.bottom;
            dc.FillSolidRect(CRect(lx, top, lx + 1, bottom), 0x91847F);
            if (deepest)
                dc.FillSolidRect(CRect(lx, top + 8, lx + 5, top + 9), 0x91847F);
        }
    }

    if (HasScrollBar()) {
        const CRect track(client.right - 12, client.top, client.right, client.bottom);
        dc.FillSolidRect(track, (m_scrollHovered || m_thumbDragged) ? 0x5A4D48 : 0x6E615C);
        const int length = ThumbLength();
        // The share of the scroll range, applied to the free part of the track. With offset -200,
        // minimum -400, height 300 and thumb length 100 it gives 100.
        const int pos = static_cast<int>(static_cast<double>(-m_scrollOffset) / -m_minScrollOffset *
                                         (client.Height() - length));
        // When the list is pulled past an end, the clamping shortens the thumb against that end
        // instead of moving it out of the track.
        CRect thumb(track.left, std::max(0, pos), track.right, std::min(client.Height(), pos + length));
        m_thumbRect = thumb;
        thumb.DeflateRect(3, 1);
        const COLORREF colour = m_thumbDragged ? 0xE6D9D4 : (m_scrollHovered ? 0xD2C5C0 : 0xB4A7A2);
        DrawRoundedThumb(dc, thumb, colour);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CFolderTree::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint pt(event->position().toPoint().x(), event->position().toPoint().y());
    const int oldStar = m_starHovered;
    m_starHovered = 0;
    if (m_dragging) {
        if (m_thumbDragged) {
            const int length = ThumbLength();
            if (height() > length) {
                // The reverse of the position formula in Paint: the wanted thumb top over the free
                // track, times the minimum. The height test above avoids dividing by zero.
                m_scrollOffset = static_cast<int>(static_cast<double>(m_grabOffset + pt.y - length / 2) /
                                                  (height() - length) * m_minScrollOffset);
                // The lower bound is capped at 0 because clamp requires it not to exceed the upper
                // one, and the minimum is positive for a short list.
                m_scrollOffset = std::clamp(m_scrollOffset, std::min(m_minScrollOffset, 0), 0);
            }
            m_lastY = pt.y;
            // Marks the press as a drag, so that the release does not count as a click on a row.
            m_pressedRow = -1;
            update();
        } else if (m_pressedRow == -1 || std::abs(pt.y - m_pressPoint.y) > 4) {
            // Up to 4 pixels of movement still count as a click. Once exceeded, m_pressedRow
            // becomes -1 and each later move scrolls. As m_lastY still holds the press position,
            // the first step also makes up for those pixels.
            m_scrollOffset += pt.y - m_lastY;
            m_lastY = pt.y;
            m_pressedRow = -1;
            setCursor(Qt::ClosedHandCursor);
            update();
        }
        return;
    }
    if (m_starZone.PtInRect(pt)) {
        // The star lights up; the row left for it does not stay lit.
        m_starHovered = 1;
        // Repaints only on entering the zone or when a row still has to lose its highlight.
        if (!oldStar || m_hoverRow != -1)
            update();
        m_hoverRow = -1;
        return;
    }
    if (oldStar)
        update();
    // The same 12-pixel strip at the right edge that Paint uses for the track.
    if (HasScrollBar() && pt.x >= width() - 12) {
        m_scrollHovered = 1;
        m_tracking = 1;
        update();
        return;
    }
    m_scrollHovered = 0;
    const int row = RowFromPoint(pt);
    if (row != m_hoverRow) {
        m_hoverRow = row;
        update();
    }
}

void CFolderTree::leaveEvent(QEvent* event)
{
    // The hovered row is not reset here; ClearHover does that.
    m_tracking = 0;
    m_scrollHovered = 0;
    update();
    CWnd::leaveEvent(event);
}

void CFolderTree::mousePressEvent(QMouseEvent* event)
{
    const CPoint pt(event->position().toPoint().x(), event->position().toPoint().y());
    if (event->button() == Qt::RightButton) {
        const int row = RowFromPoint(pt);
        // The right button acts only on the row that is already current; it does not select.
        if (row >= 0 && row == m_currentRow && m_pBrowser)
            m_pBrowser->AddFavourite(GetRowPath(row), ClientToScreen(pt));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_thumbDragged = 0;
    // The star is tested before a drag begins, so clicking it neither scrolls nor toggles the row.
    if (m_starZone.PtInRect(pt) && m_currentRow >= 0 && m_currentRow < GetRowCount()) {
        if (m_pBrowser)
            m_pBrowser->AddFavourite(GetRowPath(m_currentRow), ClientToScreen(pt));
        return;
    }
    m_pressPoint = pt;
    m_lastY = pt.y;
    m_grabOffset = 0;
    m_dragging = 1;
    if (HasScrollBar() && pt.x >= width() - 12) {
        m_scrollHovered = 1;
        m_thumbDragged = 1;
        m_pressedRow = -1;
        const int length = ThumbLength();
        if (m_thumbRect.PtInRect(pt)) {
            // The distance from the pointer to the thumb's centre is kept, so the thumb does not
            // jump when it is grabbed off-centre.
            m_grabOffset = m_thumbRect.top + m_thumbRect.Height() / 2 - pt.y;
        } else if (height() > length) {
            // A press on the track beside the thumb centres the thumb on the pointer, and the drag
            // continues from there.
            m_scrollOffset = static_cast<int>(static_cast<double>(pt.y - length / 2) / (height() - length) *
                                              m_minScrollOffset);
            m_scrollOffset = std::clamp(m_scrollOffset, std::min(m_minScrollOffset, 0), 0);
        }
    } else {
        m_pressedRow = RowFromPoint(pt);
    }
    // With the mouse captured, the drag goes on when the pointer leaves the tree.
    SetCapture();
    repaint();
}

void CFolderTree::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const CPoint pt(event->position().toPoint().x(), event->position().toPoint().y());
    m_scrollHovered = 0;
    m_thumbDragged = 0;
    ReleaseCapture();
    unsetCursor();
    if (!m_dragging)
        return;
    m_dragging = 0;
    // A drag or a press on the scroll bar ends here; the repaint starts the glide back if the list
    // was left out of range.
    if (m_pressedRow == -1) {
        update();
        return;
    }
    const int row = RowFromPoint(pt);
    if (row < 0 || row >= GetRowCount()) {
        // Below the last row (or above the first) no row is under the point: none is current.
        m_currentRow = -1;
    } else {
        // Held in a string of its own, because Rebuild clears the rows before it uses the path.
        const std::string path = GetRowPath(row);
        if (row == m_currentRow) {
            // A click on the current row opens or closes its branch. Any other row is opened in
            // the browser and shown expanded.
            m_expanded = !m_expanded;
        } else {
            m_expanded = 1;
            if (m_pBrowser)
                CGuardedApplication::Reporting([&] { m_pBrowser->OpenFolder(path, false); });
        }
        CGuardedApplication::Reporting([&] { Rebuild(path); });
        // Rebuilding can move the clicked folder to another index, as other branches close. If it
        // goes from row 7 to row 3, the offset grows by four row heights and the folder stays
        // under the pointer.
        m_scrollOffset = m_scrollOffset + kRowHeight * m_pressedRow - kRowHeight * std::max(0, m_currentRow);
    }
    m_pressedRow = -1;
    update();
}

int CFolderTree::ForwardWheel(UINT, int delta, int screenX, int screenY)
{
    if (!parentWidget())
        return 0;
    // The forwarded position is in screen coordinates, while the hover test needs client ones. The
    // return value tells whether the wheel was used.
    ScrollByWheel(delta, ScreenToClient(CPoint(screenX, screenY)));
    return 1;
}

void CFolderTree::wheelEvent(QWheelEvent* event)
{
    const QPoint p = event->position().toPoint();
    ScrollByWheel(event->angleDelta().y(), CPoint(p.x(), p.y()));
    event->accept();
}

void CFolderTree::ScrollByWheel(int delta, CPoint clientPoint)
{
    if (delta == 0)
        return;
    // Each wheel event scrolls 20 pixels; only the sign of the delta counts, not its size.
    m_scrollOffset += delta > 0 ? 20 : -20;
    if (m_scrollOffset < m_minScrollOffset)
        m_scrollOffset = m_minScrollOffset;
    // This check must come second: for a short list the minimum is positive, the check above
    // raises the offset to it, and this one brings it back to 0.
    if (m_scrollOffset > 0)
        m_scrollOffset = 0;
    // The rows have moved under a resting pointer, so the highlighted row is worked out again.
    m_hoverRow = RowFromPoint(clientPoint);
    update();
}

void CFolderTree::OnTimer(UINT_PTR id)
{
    if (id != kTimer)
        return;
    // Each timer runs once. The repaint below starts the next one if the offset is still out of
    // range, so the glide stops by itself on reaching it.
    KillTimer(kTimer);
    m_scrollOffset = browserpaths::SettleScroll(m_scrollOffset, m_minScrollOffset);
    update();
}
