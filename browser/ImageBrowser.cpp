/*
 * Shows a folder or the list of volumes as a scrolling grid of cells, with a preview, a typed
 * search and a bar of favourites. OpenFolder fills m_entries; Paint lays the entries out, records
 * the rectangles the mouse handlers test, and requests thumbnails for the cells it draws. Requests
 * live in slots guarded by m_slotLock; the worker in Run, started by LoadBrowserIcons, decodes
 * outside the lock and posts a repaint. Previews use the same worker and are matched by generation
 * number, so a late one is refused. OnTimer moves scrolling and animations on and repaints, and
 * Paint re-arms the timer while one is unfinished.
 */
#include "browser/ImageBrowser.h"

#include "browser/BrowserPaths.h"
#include "browser/FolderTree.h"
#include "browser/ThumbnailMaker.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/KeyMap.h"
#include "platform/base/Archive.h"
#include "platform/base/PaintHelpers.h"
#include "platform/base/ReplaceFile.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"
#include "platform/qt/QtDC.h"
#include "composition/WaitCursor.h"
#include "imaging/kit/KitState.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

constexpr COLORREF kBackground = 0x968984;
const CFontDesc kCellFont{"Tahoma", -10, FW_NORMAL};
const CFontDesc kSearchFont{"Tahoma", -12, FW_NORMAL};
// The heading of the report of a favourites file that cannot be written.
constexpr const char* kFavouritesNotSaved = "Cannot save favourites";

std::string ProgramFolder() { return QCoreApplication::applicationDirPath().toStdString(); }

} // namespace

// The window starts hidden and without its worker: LoadBrowserIcons starts that once the layout is
// known. The favourites are read here, so the bar is complete at the first paint.
CImageBrowser::CImageBrowser(QWidget* parent) : CWnd(parent), m_slots(new Slot[kSlotCount])
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    SerializeFavourites(true);
    MakePlaceholder();
}

CImageBrowser::~CImageBrowser()
{
    // The worker uses the slots and the window: it ends before either goes.
    StopLoader();
}

// Can be called repeatedly, since it returns at once when the worker is not running. The polite
// request comes first: the cancel check installed by Run sees it in the middle of a decode, so the
// wait normally ends early and Stop is the last resort.
void CImageBrowser::StopLoader()
{
    if (!IsRunning())
        return;
    RequestStop();
    if (!WaitForEnd(3000))
        Stop(3000);
}

// The pending preview is dropped before the worker is stopped, so a result already queued to this
// window is refused by AcceptPreview. The widget itself stays and is merely hidden.
void CImageBrowser::DestroyWindow()
{
    DropPendingPreview();
    StopLoader();
    KillTimer(kTimer);
    hide();
}

// Takes over the placeholder's rectangle with its left edge moved right by leftInset. Without a
// placeholder it starts from an empty rectangle.
bool CImageBrowser::CreateInPlace(CWnd* parent, CWnd* placeholder, int leftInset)
{
    CRect r = placeholder ? placeholder->GetRectInParent() : CRect();
    r.left += leftInset;
    return Create(r, parent);
}

bool CImageBrowser::Create(const CRect& rect, QWidget* parent)
{
    // A browser that already has a parent and is visible counts as created: the new rectangle and
    // parent are ignored.
    if (parentWidget() && isVisible()) {
        show();
        return true;
    }
    const bool ok = CWnd::Create("CImageBrowser", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, kControlId);
    show();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Layout

int CImageBrowser::ColumnWidth() const { return (width() - 10) / std::max(1, m_columns); }

// The product is truncated to whole pixels and can be 0 in a tiny window, so callers that divide
// by it raise it to 2 or give up first.
int CImageBrowser::RowHeight() const { return static_cast<int>(static_cast<float>(ColumnWidth()) * m_cellRatio); }

// Allows one column per 150 pixels after setting 10 aside for the scroll bar, between 1 and 8. A
// width of 1000 gives 990 / 150 = 6 columns of 165 pixels, and a thumbnail box of 155 by 103 (123
// less 20).
void CImageBrowser::UpdateLayout()
{
    const int columns = static_cast<int>(static_cast<float>(width() - 10) * 0.006666667f);
    m_columns = std::clamp(columns, 1, 8);
    const int colW = ColumnWidth();
    SetThumbnailBox(colW - 10, static_cast<int>(static_cast<float>(colW) * 0.75f) - 20);
}

// The worker reads both sizes under the same lock, so it can't pair a new width with an old
// height. Thumbnails already made are kept; DrawThumbnail shrinks those that have become too large
// for their cell.
void CImageBrowser::SetThumbnailBox(int w, int h)
{
    std::lock_guard<std::mutex> lock(m_slotLock);
    m_boxWidth = w;
    m_boxHeight = h;
}

void CImageBrowser::resizeEvent(QResizeEvent* event)
{
    UpdateLayout();
    CWnd::resizeEvent(event);
}

// Places a cell from its index alone, so it also works for indexes past the end of the list.
// m_scrollOffset is 0 at the top and negative further down. The extra pixel on the right and
// bottom makes neighbouring cells share their border line. With 6 columns of 165 pixels, index 8
// is row 1, column 2, with its left edge at 330.
CRect CImageBrowser::CellRect(int index) const
{
    const int colW = ColumnWidth(), rowH = RowHeight();
    const int left = (index % m_columns) * colW;
    const int top = (index / m_columns) * rowH + m_scrollOffset;
    return CRect(left, top, left + colW + 1, top + rowH + 1);
}

// The inverse of CellRect. Points right of the last column count as in that column. The result can
// lie beyond the last entry, so callers compare it with GetEntryCount; -1 means above or left of
// the grid, or cells without size.
int CImageBrowser::HitTest(CPoint p) const
{
    const int colW = ColumnWidth(), rowH = RowHeight();
    if (colW <= 0 || rowH <= 0 || p.x < 0 || p.y - m_scrollOffset < 0)
        return -1;
    return m_columns * ((p.y - m_scrollOffset) / rowH) + std::min(p.x, m_columns * colW - 1) / colW;
}

// ---------------------------------------------------------------------------------------------
// Pictures

void CImageBrowser::MakePlaceholder()
{
    QImage picture(QStringLiteral(":/bitmaps/287.png"));
    if (picture.isNull())
        return;
    // RGB888 fixes the source at three bytes a pixel, which the loop below relies on.
    picture = picture.convertToFormat(QImage::Format_RGB888);
    if (m_placeholder.Create(picture.width(), picture.height(), 24) != CImageFile::kOk)
        return;
    // Tinted toward the browser's own colours.
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* src = picture.constScanLine(y);
        std::uint8_t* dst = m_placeholder.GetBits() + m_placeholder.GetRowBytes() * static_cast<std::size_t>(y);
        for (int x = 0; x < picture.width(); ++x) {
            // The three channels are scaled by different factors and lifted by 16, so black
            // becomes 16, 16, 16 and white becomes 114, 150, 186.
            dst[3 * x] = static_cast<std::uint8_t>(std::min(255, src[3 * x] * 5 / 13 + 16));
            dst[3 * x + 1] = static_cast<std::uint8_t>(std::min(255, src[3 * x + 1] * 10 / 19 + 16));
            dst[3 * x + 2] = static_cast<std::uint8_t>(std::min(255, src[3 * x + 2] * 2 / 3 + 16));
        }
    }
}

void CImageBrowser::LoadBrowserIcons()
{
    // The stars are loaded once, but the two folder pictures are read again on each call: they are
    // resized below, and scaling an already scaled picture would lose detail.
    const std::string folder = ProgramFolder();
    if (!m_starNormal.GetBits())
        m_starNormal.Load(folder + "/star1.qip", CImageFile::kPng);
    if (!m_starHighlight.GetBits())
        m_starHighlight.Load(folder + "/star2.qip", CImageFile::kPng);
    m_folderPicture.Load(folder + "/folder_b.qip", CImageFile::kPng);
    m_upFolderPicture.Load(folder + "/folder_c.qip", CImageFile::kPng);
    // The box must be current before it is read below and before the worker starts, since both
    // take their sizes from it.
    UpdateLayout();
    int boxW, boxH;
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        boxW = m_boxWidth;
        boxH = m_boxHeight;
    }
    if (m_folderPicture.GetBits() && m_folderPicture.GetWidth() > 0 && boxW > 0 && boxH > 0) {
        // g is height over width. The picture is fitted to the box width first and to the height
        // if that comes out too tall: in a 155 by 103 box, a 200 by 100 picture becomes 155 by 77,
        // and a 100 by 200 one becomes 51 by 103. The up-folder picture gets the same size
        // whatever its own shape.
        const double g = static_cast<double>(m_folderPicture.GetHeight()) / m_folderPicture.GetWidth();
        CSize size(boxW, static_cast<int>(g * boxW));
        if (size.cy > boxH)
            size = CSize(static_cast<int>(boxH / g), boxH);
        if (size.cx > 0 && size.cy > 0) {
            m_folderPicture.Resize(size);
            if (m_upFolderPicture.GetBits())
                m_upFolderPicture.Resize(size);
        }
    }
    if (!IsRunning())
        Start();
}

// ---------------------------------------------------------------------------------------------
// Listing

void CImageBrowser::OpenFolder(const std::string& path, bool syncTree)
{
    CWaitCursor wait;
    // Abandoned first, so that a picture from the folder being left can't pop up over the new
    // list.
    DropPendingPreview();
    m_entries.clear();
    // Emptying the slots also disowns the thumbnail in hand: the worker finds another path in its
    // slot and throws the result away.
    ClearThumbnailSlots();
    m_searchText.clear();
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
    // An empty result stands for the level above the folders, where the volumes are listed.
    const std::string target = browserpaths::ResolveUp(path);
    if (!target.empty()) {
        if (m_pFolderTree && syncTree) {
            m_pFolderTree->Rebuild(target);
            m_pFolderTree->ScrollToCurrent();
        }
        ScanFolder(target);
    } else {
        ListVolumes();
    }
    // The old offset and pressed index refer to the previous list and mean nothing in the new one.
    m_scrollOffset = 0;
    m_pressedIndex = -1;
    update();
}

// "Folder Up" leaves the tree where it is; only the up entry's double-click moves it.
void CImageBrowser::GoUp() { OpenFolder(m_currentFolder + "..", false); }

// Lists the current folder again but keeps the search text, the scroll position and the thumbnail
// slots, which are found by path and so stay valid. It asks for no repaint; ApplySearch does that
// itself.
void CImageBrowser::Refresh()
{
    DropPendingPreview();
    m_entries.clear();
    const std::string target = browserpaths::ResolveUp(m_currentFolder);
    if (!target.empty())
        ScanFolder(target);
    else
        ListVolumes();
}

void CImageBrowser::ApplySearch()
{
    Refresh();
    m_scrollOffset = 0;
    update();
}

// Volumes are entered as folders, so a double-click opens them like any other. The list gets no up
// entry.
void CImageBrowser::ListVolumes()
{
    for (const std::string& root : browserpaths::ListVolumes())
        m_entries.push_back({root, true});
}

// Appends to m_entries, which the callers have emptied. The order is the up entry, then folders,
// then images, with folders and images each sorted by name without regard to case.
void CImageBrowser::ScanFolder(const std::string& path)
{
    namespace fs = std::filesystem;
    // TakeSearchKey adds letters in upper case. The text is lowered once here so that it can be
    // compared with the lowered names.
    m_searchText = browserpaths::Lower(m_searchText);
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
    // The trailing slash matters: entry paths, the up entry and GoUp are all built by appending
    // straight to m_currentFolder.
    m_currentFolder = browserpaths::WithSlash(path);

    std::vector<std::string> folders, files;
    std::error_code ec;
    fs::directory_iterator it(m_currentFolder, fs::directory_options::skip_permission_denied, ec);
    // Errors end the loop instead of throwing, and what was read up to then is kept. A folder that
    // can't be opened still shows its up entry when no search is active.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name == "." || name == "..")
            continue;
        // A separate error code, so one entry whose type can't be read doesn't end the whole scan.
        // Such an entry counts as a file and has to pass the image test.
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        if (isFolder) {
            // Folders whose name starts with a dot are left out; image files with such names are
            // still listed.
            if (name[0] == '.')
                continue;
        } else if (!browserpaths::IsImageFile(name)) {
            continue;
        }
        if (!m_searchText.empty() && browserpaths::Lower(name).find(m_searchText) == std::string::npos)
            continue;
        (isFolder ? folders : files).push_back(m_currentFolder + name);
    }
    auto byLowerPath = [](const std::string& a, const std::string& b) {
        return browserpaths::Lower(a) < browserpaths::Lower(b);
    };
    // All paths here share the same folder prefix, so comparing whole paths compares names. The
    // stable sort keeps names that differ only in case in the order they were read.
    std::stable_sort(folders.begin(), folders.end(), byLowerPath);
    std::stable_sort(files.begin(), files.end(), byLowerPath);

    const std::string up = m_currentFolder + "..";
    // Search results carry no up entry, so they hold matches alone.
    if (m_searchText.empty())
        m_entries.push_back({up, true});
    for (const std::string& f : folders)
        m_entries.push_back({f, true});
    for (const std::string& f : files)
        m_entries.push_back({f, false});
    // A list with 51 files or more gets a second up entry at its end, so it can be left from there
    // too. Folders don't count towards this.
    if (files.size() > 50 && m_searchText.empty())
        m_entries.push_back({up, true});
}

// Adds at most one path, that of the pressed cell, and leaves what is already in files. Folders
// and indexes outside the list add nothing.
void CImageBrowser::GetSelectedFiles(std::vector<std::string>& files) const
{
    if (m_pressedIndex >= 0 && m_pressedIndex < GetEntryCount() && !IsFolderEntry(m_pressedIndex))
        files.push_back(GetEntryPath(m_pressedIndex));
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void CImageBrowser::AfterKeyScroll()
{
    DropPendingPreview();
    // True when the grid has been moved past either end. The key methods overshoot on purpose, and
    // the timer then lets SettleScroll bring the grid back. When the whole list fits, the limit is
    // positive and an offset of 0 counts as at rest.
    if (((m_scrollOffset < 0 && m_scrollOffset < m_minScrollOffset) || m_scrollOffset > 0) && !m_dragging)
        SetTimer(kTimer, 15);
    update();
}

void CImageBrowser::ScrollHome()
{
    // Starts one row beyond the top, so the grid is seen to spring back to its resting place.
    m_scrollOffset = std::max(2, RowHeight());
    AfterKeyScroll();
}

void CImageBrowser::ScrollEnd()
{
    // One row beyond the end, measured from the limit the last Paint worked out.
    m_scrollOffset = m_minScrollOffset - std::max(2, RowHeight());
    AfterKeyScroll();
}

void CImageBrowser::ScrollPageDown()
{
    const int rowH = std::max(2, RowHeight());
    const int page = std::max(1, height() / rowH);
    // Moves by whole rows and lands on a row boundary, because the division drops the part row.
    // With rows of 123 pixels in a window 600 high a page is 4 rows, so an offset of -300 becomes
    // 123 * (-2 - 4) = -738.
    m_scrollOffset = rowH * (m_scrollOffset / rowH - page);
    AfterKeyScroll();
}

void CImageBrowser::ScrollPageUp()
{
    const int rowH = std::max(2, RowHeight());
    const int page = std::max(1, height() / rowH);
    // Near the top this yields a positive offset, which AfterKeyScroll hands to the timer to
    // settle.
    m_scrollOffset = rowH * (m_scrollOffset / rowH + page);
    AfterKeyScroll();
}

// Returns 1 when the wheel turn was used, 0 when the browser has no parent yet.
int CImageBrowser::ForwardWheel(UINT, int delta, int, int)
{
    if (!parentWidget())
        return 0;
    ScrollByWheel(delta);
    return 1;
}

void CImageBrowser::ScrollByWheel(int delta)
{
    // Scrolling moves on from a preview still being decoded.
    DropPendingPreview();
    // Only the sign of delta counts: each call moves 40 pixels, however large the turn.
    if (delta > 0)
        m_scrollOffset += 40;
    else if (delta < 0)
        m_scrollOffset -= 40;
    else
        return;
    // The order of the two limits matters. When everything fits, m_minScrollOffset is positive and
    // this first step would push the grid down; the second brings it back to 0.
    if (m_scrollOffset < m_minScrollOffset)
        m_scrollOffset = m_minScrollOffset;
    if (m_scrollOffset > 0)
        m_scrollOffset = 0;
    update();
}

// Called from each Paint. OnTimer stops the timer and repaints, so this is what keeps an
// unfinished movement going, and the timer falls silent once nothing is left to move. Settling
// waits while the user is still dragging.
void CImageBrowser::StartTimers()
{
    if (((m_scrollOffset < 0 && m_scrollOffset < m_minScrollOffset) || m_scrollOffset > 0) && !m_dragging)
        SetTimer(kTimer, 15);
    if (m_addCounter > 0)
        SetTimer(kTimer, 35);
    if (m_removeCounter > 0)
        SetTimer(kTimer, 35);
    if (m_blinkCounter > 0)
        SetTimer(kTimer, 200);
}

void CImageBrowser::OnTimer(UINT_PTR id)
{
    if (id != kTimer)
        return;
    // The timer works as a single shot: the repaint requested below decides through StartTimers
    // whether another tick is needed. Since all movements share it, one tick advances both the
    // scroll position and the favourites' counters.
    KillTimer(kTimer);
    m_scrollOffset = browserpaths::SettleScroll(m_scrollOffset, m_minScrollOffset);
    TickFavourites();
    update();
}

// The favourites bar takes 17 pixels from the bottom of the track while there are favourites.
int CImageBrowser::TrackHeight() const { return height() - (m_favourites.empty() ? 0 : 17); }

// m_minScrollOffset is negative when the list overflows, so the thumb shrinks by the overflow. A
// track of 600 with 200 hidden pixels gives a thumb of 400 and thus 200 pixels of travel; with
// 5000 hidden pixels the minimum of 20 applies.
int CImageBrowser::ThumbLength() const { return std::max(20, TrackHeight() + m_minScrollOffset); }

// ---------------------------------------------------------------------------------------------
// Thumbnail slots and the loader

void CImageBrowser::ClearThumbnailSlots()
{
    std::lock_guard<std::mutex> lock(m_slotLock);
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& s = m_slots[i];
        s.path.clear();
        s.loaded = false;
        s.requested = false;
        s.image.FreePixels();
    }
}

// For callers that don't hold m_slotLock.
void CImageBrowser::RequestThumbnail(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_slotLock);
    RequestThumbnailLocked(path);
}

// The caller must hold m_slotLock. The mutex is not recursive, so DrawThumbnail, which already has
// it, has to come here and not through RequestThumbnail.
void CImageBrowser::RequestThumbnailLocked(const std::string& path)
{
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& s = m_slots[i];
        // A path keeps its existing slot, so the same picture is not decoded twice. A loaded one
        // is merely marked as wanted, which protects it from reuse.
        if (s.path == path) {
            s.requested = true;
            if (!s.loaded)
                Wake();
            return;
        }
    }
    // Round-robin reuse, passing over slots requested since the last paint began: those belong to
    // visible cells, and taking them would make the cells evict each other forever when more are
    // visible than there are slots. With every slot taken the cell waits for a scroll.
    for (int n = 0; n < kSlotCount; ++n) {
        if (m_nextSlot >= kSlotCount || m_nextSlot < 0)
            m_nextSlot = 0;
        Slot& s = m_slots[m_nextSlot];
        // Advanced before the slot is tested, so the next search starts behind this one whether or
        // not it was taken.
        m_nextSlot = (m_nextSlot + 1) % kSlotCount;
        if (s.requested)
            continue;
        // The pixels of the previous picture remain until the worker replaces them; clearing
        // loaded keeps them from being drawn under the new path.
        s.path = path;
        s.loaded = false;
        s.requested = true;
        Wake();
        return;
    }
}

// Returns false, leaving loaded as it was, when the path has no slot. A picture that gave no
// pixels still reports loaded, and then copy stays untouched.
bool CImageBrowser::GetThumbnailState(const std::string& path, bool& loaded, CImageFile* copy) const
{
    std::lock_guard<std::mutex> lock(m_slotLock);
    for (int i = 0; i < kSlotCount; ++i) {
        const Slot& s = m_slots[i];
        if (s.path == path) {
            loaded = s.loaded;
            if (copy && s.loaded && s.image.GetBits())
                copy->CopyFrom(s.image);
            return true;
        }
    }
    return false;
}

void CImageBrowser::PostRepaint()
{
    // Called on the worker. The flag merges thumbnails that finish in quick succession into one
    // queued repaint.
    if (m_repaintPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before update(), so a thumbnail finished from here on posts a repaint of its
            // own.
            m_repaintPosted = false;
            update();
        },
        Qt::QueuedConnection);
}

void CImageBrowser::Run()
{
    // One scratch image serves all the thumbnails this worker makes.
    CImageFile scratch;
    // A long decode gives up once the loader is asked to end: closing the browser never waits for
    // the thumbnail in hand. A preview's decode also gives up once the window no longer wants it.
    kit::SetCancelCheck([this] {
        // 0 means that no preview is being decoded, so an ordinary thumbnail gives up for a stop
        // request alone and not because the preview generation has changed.
        const unsigned decoding = m_decodingPreview.load();
        return IsStopRequested() || (decoding != 0 && decoding != m_previewGeneration.load());
    });
    // Removes the check however Run is left, since it refers to this window.
    struct ClearCancelCheck {
        ~ClearCancelCheck() { kit::SetCancelCheck({}); }
    } clearCancelCheck;
    while (!IsStopRequested()) {
        bool found = false;
        RunPreviewRequest();
        // The lock is taken afresh for each slot and never held during a decode, so painting is
        // not kept waiting by a slow picture.
        for (int i = kSlotCount - 1; i >= 0; --i) {
            if (IsStopRequested())
                return;
            // A preview asked for meanwhile waits for the thumbnail in hand only.
            RunPreviewRequest();
            std::string path;
            int boxW, boxH;
            {
                std::lock_guard<std::mutex> lock(m_slotLock);
                const Slot& s = m_slots[i];
                // Slots that no visible cell asked for in the last paint are passed over, so the
                // cells on screen come first after a fast scroll.
                if (s.path.empty() || s.loaded || !s.requested)
                    continue;
                // Copied while locked, because the window may give the slot another path as soon
                // as the lock is released.
                path = s.path;
                boxW = m_boxWidth;
                boxH = m_boxHeight;
            }
            found = true;
            CImageFile result;
            if (!thumbnails::MakeThumbnail(path, std::max(1, boxW), std::max(1, boxH), scratch, result))
                return; // abandoned: the slot stays to be made another time
            {
                std::lock_guard<std::mutex> lock(m_slotLock);
                Slot& s = m_slots[i];
                // The slot may have been cleared or given to another picture during the decode;
                // the result is then dropped. Otherwise loaded is set whatever the result holds,
                // so a picture without pixels is not tried again and again.
                if (s.path == path && !s.loaded) {
                    s.image.TakePixelsFrom(result);
                    s.loaded = true;
                }
            }
            if (!IsStopRequested())
                PostRepaint();
        }
        // The worker sleeps after a pass that found nothing. After a productive pass it looks
        // again, as slots behind the scan may have been requested meanwhile.
        if (!found)
            WaitForWork();
    }
}

void CImageBrowser::RunPreviewRequest()
{
    // Runs on the worker. The request is moved out under the lock, so it is served once and the
    // window can store a new one while this one is being decoded.
    PreviewRequest request;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        if (!m_previewRequest)
            return;
        request = std::move(*m_previewRequest);
        m_previewRequest.reset();
        hook = m_previewDecodeHook;
    }
    // Called without the lock, so a slow hook doesn't block painting.
    if (hook)
        hook(request.path);
    if (IsStopRequested())
        return;
    // A preview the window no longer wants gives up at the decoder's first look at the cancel
    // check, and the window drops what arrives.
    m_decodingPreview = request.generation;
    // Back to 0 on every way out. A stale number left here would make the cancel check abort the
    // thumbnails that follow.
    struct EndDecode {
        std::atomic<unsigned>& decoding;
        ~EndDecode() { decoding = 0; }
    } endDecode{m_decodingPreview};

    // Shared, because the queued call below still needs the image after this function has
    // returned.
    auto image = std::make_shared<CImageFile>();
    image->SetPreviewSize(request.boxWidth, request.boxHeight);
    // Zeroed so that a positive m_fullWidth after Load means that the decoder filled it in.
    image->m_fullWidth = image->m_fullHeight = 0;
    std::string caption;
    if (image->Load(request.path, request.type, 0) == CImageFile::kOk && image->GetBits() && image->GetWidth() > 0 &&
        image->GetHeight() > 0) {
        int fileW = image->GetWidth(), fileH = image->GetHeight();
        // A JPEG may arrive smaller than the file's own picture, so the caption takes the full
        // size when it is known.
        if (request.type == CImageFile::kJpeg && image->m_fullWidth > 0) {
            fileW = image->m_fullWidth;
            fileH = image->m_fullHeight;
        }
        const int w = image->GetWidth(), h = image->GetHeight();
        if (w > request.boxWidth || h > request.boxHeight) {
            // The larger ratio wins, so both sides fit. A 4000 by 2000 picture in an 800 by 600
            // box has ratios 5 and 3.33 and becomes 800 by 400. The floor of 1 keeps very thin
            // pictures from vanishing.
            const double factor =
                std::max(static_cast<double>(w) / request.boxWidth, static_cast<double>(h) / request.boxHeight);
            const CSize size(std::max(1, static_cast<int>(w / factor)), std::max(1, static_cast<int>(h / factor)));
            // Without pixels the window treats the preview as one that failed to load.
            if (image->Resize(size) != CImageFile::kOk)
                image->FreePixels();
        }
        char size[64];
        std::snprintf(size, sizeof size, " (%dx%d)", fileW, fileH);
        caption = request.path + size;
    } else {
        image->FreePixels();
    }
    if (IsStopRequested())
        return;
    // Handed over even when it failed or was dropped meanwhile: the window decides, and stops
    // waiting either way.
    const unsigned generation = request.generation;
    // Queued to the window's own thread, where the preview members and the cursor may be touched.
    QMetaObject::invokeMethod(
        this, [this, generation, image, caption] { AcceptPreview(generation, image, caption); },
        Qt::QueuedConnection);
}

// The generation is needed besides the flag. If request 4 is dropped and a new one becomes 6, a
// preview is pending again when the result of 4 arrives, and just the number tells that it is the
// wrong one.
void CImageBrowser::AcceptPreview(unsigned generation, const std::shared_ptr<CImageFile>& image,
                                  const std::string& caption)
{
    if (!m_previewPending || generation != m_previewGeneration.load())
        return; // the user has moved on
    m_previewPending = false;
    unsetCursor();
    if (!image->GetBits())
        return; // a file that does not load leaves the browser as it was
    m_preview.TakePixelsFrom(*image);
    m_previewCaption = caption;
    update();
}

// Cancels a preview in both of its stages and tells whether there was one. A preview already on
// screen is not affected.
bool CImageBrowser::DropPendingPreview()
{
    if (!m_previewPending)
        return false;
    // Raising the generation makes the cancel check stop a decode in progress and makes
    // AcceptPreview refuse its result. Clearing the request below covers one the worker has not
    // picked up.
    ++m_previewGeneration;
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        m_previewRequest.reset();
    }
    m_previewPending = false;
    unsetCursor();
    return true;
}

void CImageBrowser::SetPreviewDecodeHook(std::function<void(const std::string&)> hook)
{
    // The worker copies the hook under this lock, so it can be replaced while the worker runs.
    std::lock_guard<std::mutex> lock(m_slotLock);
    m_previewDecodeHook = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// Painting

void CImageBrowser::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    const CRect client = GetClientRect();
    // Declared after dc, so it is destroyed first, while the DC it was built on still exists.
    CBufferDC buffer(&dc, &client);
    Paint(buffer);
}

// Besides drawing, this works out m_minScrollOffset and the slot requests for everything else. It
// draws from back to front: cells, scroll bar, hovered cell, favourites, then the preview or the
// search bar, and the border lines last.
void CImageBrowser::Paint(CDC& dc)
{
    const CRect client = GetClientRect();
    dc.FillSolidRect(client, kBackground);
    const int colW = ColumnWidth(), rowH = RowHeight();
    if (colW < 2 || rowH < 2)
        return;
    const int count = GetEntryCount();
    // Rounds up to whole rows: with 6 columns, 12 entries need 2 rows and 13 need 3.
    const int rows = (count - 1) / m_columns + 1;
    // The lowest offset at which the last row still ends at the bottom. A client height of 600
    // with 10 rows of 123 gives -630, or -646 with the favourites bar. A positive value means that
    // all of it fits.
    m_minScrollOffset = client.bottom - rowH * rows - (m_favourites.empty() ? 0 : 16);

    // Must follow the line above, as it compares the offset with the new limit.
    StartTimers();
    {
        // Requests are renewed by each paint: the cells drawn below mark theirs again, and slots
        // that have scrolled out of view become free for reuse.
        std::lock_guard<std::mutex> lock(m_slotLock);
        for (int i = 0; i < kSlotCount; ++i)
            m_slots[i].requested = false;
    }
    dc.SelectFont(kCellFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0x000000);

    int hoverShown = -1;
    for (int row = 0; row < rows; ++row) {
        const int top = row * rowH + m_scrollOffset;
        if (top > client.bottom)
            break;
        // Rows above the window are skipped without drawing, so they request no thumbnails.
        if (top + rowH + 1 < client.top)
            continue;
        FillRectGradient(dc, CRect(0, top, m_columns * colW, top + rowH + 1), 0xBEB1AC, kBackground, false);
        for (int col = 0; col < m_columns; ++col) {
            const int index = row * m_columns + col;
            const CRect cell = CellRect(index);
            if (index < count) {
                if (index == m_hoveredIndex && !m_scrollHovered) {
                    dc.FillSolidRect(cell, 0xDF9856);
                    hoverShown = index;
                } else {
                    dc.FrameRect(cell, 0x787878);
                }
            }
            // The last row may have cells without an entry; DrawCell ignores those.
            DrawCell(dc, cell, index);
        }
    }
    DrawScrollBar(dc);

    // The hovered cell is finished after its neighbours, because shared border lines would
    // otherwise be painted over by the next cell.
    if (hoverShown >= 0) {
        const CRect cell = CellRect(hoverShown);
        if (IsFolderEntry(hoverShown)) {
            dc.FrameRect(cell, 0x404040);
            CRect inner = cell;
            inner.DeflateRect(1, 1);
            dc.FrameRect(inner, 0x6E6E6E);
        } else {
            CRect face = cell;
            face.left = std::max(0, face.left);
            FillRectGradient(dc, face, 0xFFC07E, 0xCB8442, false);
            dc.FrameRect(cell, 0x6E6E6E);
            // The gradient has just covered the picture and caption, so the cell's content is
            // drawn a second time.
            DrawCell(dc, cell, hoverShown);
        }
    }
    if (!m_favourites.empty())
        DrawFavouritesBar(dc);
    // A preview takes precedence; the search bar reappears once it is closed.
    if (m_preview.GetBits())
        DrawPreview(dc);
    else if (!m_searchText.empty())
        DrawSearchBar(dc);
    dc.FillSolidRect(CRect(client.left, client.top, client.right, client.top + 1), 0x404040);
    dc.FillSolidRect(CRect(client.left, client.bottom - 1, client.right, client.bottom), 0x404040);
}

CRect CImageBrowser::CaptionRect(const CRect& cell) { return CRect(cell.left, cell.bottom - 13, cell.right, cell.bottom); }

bool CImageBrowser::event(QEvent* e)
{
    // Qt sends this before it tries its shortcuts. An accepted one comes back as an ordinary key
    // press, which keyPressEvent passes to TakeSearchKey.
    if (e->type() == QEvent::ShortcutOverride) {
        // A key the search text is owed reaches it, not the program's shortcuts (the tools' letters,
        // the zoom keys).
        auto* key = static_cast<QKeyEvent*>(e);
        if (hasFocus() && IsSearchKey(VirtualKeyFromQt(key->key()), key->modifiers())) {
            e->accept();
            return true;
        }
    }
    return CWnd::event(e);
}

bool CImageBrowser::DrawCell(CDC& dc, const CRect& cell, int index)
{
    if (index < 0 || index >= GetEntryCount())
        return false;
    const Entry& e = m_entries[static_cast<std::size_t>(index)];
    if (e.folder) {
        // Covers the row's gradient and any hover fill, so a hovered folder is marked by the
        // frames Paint adds afterwards.
        dc.FillSolidRect(cell, kBackground);
        dc.FrameRect(cell, 0x787878);
    }
    const std::string caption = browserpaths::Caption(e.path);
    dc.SelectFont(kCellFont);
    dc.SetTextColor(0x000000);
    // Centred in the cell's bottom 13 pixels; a caption wider than the cell is cut at its edges.
    CRect captionRect = CaptionRect(cell);
    dc.DrawText(caption, captionRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (e.folder) {
        const CImageFile& picture = caption == ".." ? m_upFolderPicture : m_folderPicture;
        if (picture.GetBits()) {
            const int w = picture.GetWidth(), h = picture.GetHeight();
            // This equals left + (cell width - w) / 2: a picture 100 wide in a cell from 0 to 166
            // starts at 33. The vertical line does the same with 10 pixels kept back for the
            // caption.
            const int x = cell.left - (w + cell.left - cell.right) / 2;
            const int y = cell.top - (h + cell.top - (cell.bottom - 10)) / 2 + 1;
            picture.Draw(dc, CPoint(x, y));
        }
    } else {
        DrawThumbnail(dc, cell, e.path);
    }
    return e.folder;
}

void CImageBrowser::DrawThumbnail(CDC& dc, const CRect& cell, const std::string& path)
{
    CRect waiting = cell;
    waiting.DeflateRect(5, 5);
    waiting.bottom -= 10;

    // Held to the end of the drawing, since the worker could otherwise replace the slot's image
    // while it is on its way to the screen.
    std::lock_guard<std::mutex> lock(m_slotLock);
    Slot* slot = nullptr;
    for (int i = 0; i < kSlotCount && !slot; ++i)
        if (m_slots[i].path == path)
            slot = &m_slots[i];
    // The request may find no free slot. The cell then stays black and asks again at the next
    // paint.
    if (!slot) {
        RequestThumbnailLocked(path);
        dc.FillSolidRect(waiting, 0x000000);
        return;
    }
    slot->requested = true;
    if (!slot->loaded) {
        // A paint clears every request before marking the visible ones again: the worker may have
        // found nothing in between and gone to sleep, so it is woken for every slot still to load.
        Wake();
        dc.FillSolidRect(waiting, 0x101010);
        if (m_placeholder.GetBits())
            m_placeholder.Draw(dc, CPoint(waiting.left + waiting.Width() / 2 - m_placeholder.GetWidth() / 2,
                                          waiting.top + waiting.Height() / 2 - m_placeholder.GetHeight() / 2));
        return;
    }
    const CImageFile& image = slot->image;
    // Loaded but without pixels: the cell shows its background and caption only.
    if (!image.GetBits())
        return;
    CRect box = cell;
    box.DeflateRect(4, 4);
    box.bottom -= 10;
    const int boxW = box.Width(), boxH = box.Height();
    if (boxW <= 0 || boxH <= 0)
        return;
    const int w = image.GetWidth(), h = std::max(1, image.GetHeight());
    // Fits the width first, then the height if needed. In a 150 by 100 box a 400 by 200 picture
    // becomes 150 by 75, and a 200 by 400 one becomes 50 by 100. The 64-bit product can't overflow
    // for large pictures.
    int fitW = boxW, fitH = static_cast<int>(static_cast<long long>(boxW) * h / w);
    if (fitH > boxH) {
        fitH = boxH;
        fitW = static_cast<int>(static_cast<long long>(boxH) * w / h);
    }
    // Pictures smaller than the box are drawn at their own size, not enlarged.
    const bool stretch = w > boxW || h > boxH;
    const int drawW = stretch ? fitW : w, drawH = stretch ? fitH : h;
    const int x = box.left + (boxW - drawW) / 2, y = box.top + (boxH - drawH) / 2 + 1;
    if (stretch)
        image.StretchDraw(dc, CRect(x, y, x + drawW, y + drawH));
    else
        image.Draw(dc, CPoint(x, y));
}

void CImageBrowser::DrawScrollBar(CDC& dc)
{
    const CRect client = GetClientRect();
    const int trackH = TrackHeight();
    const CRect track(client.right - 10, client.top, client.right, client.top + trackH);
    // Kept for the mouse handlers, which test clicks against the track and thumb as last drawn.
    m_trackRect = track;
    if (m_minScrollOffset >= 0) {
        dc.FillSolidRect(track, 0x827570);
        // With nothing to scroll, the empty rectangle keeps a thumb from an earlier, longer list
        // from being hit.
        m_thumbRect.SetRectEmpty();
        return;
    }
    dc.FillSolidRect(track, (m_scrollHovered || m_thumbDragged) ? 0x50433E : 0x6E615C);
    const int length = ThumbLength();
    // The share of the scroll range already passed, times the thumb's free travel. With a track of
    // 600, a thumb of 20 and a limit of -1000, an offset of -500 puts it at 290.
    const int pos = static_cast<int>(static_cast<double>(-m_scrollOffset) / -m_minScrollOffset * (trackH - length));
    CRect thumb(track.left, std::max(0, pos + 1), track.right, std::min(trackH, pos + length));
    // Stored before the thumb is narrowed for drawing, so it can be grabbed across the full width
    // of the track.
    m_thumbRect = thumb;
    thumb.DeflateRect(2, 1);
    const COLORREF colour = m_thumbDragged ? 0xE6D9D4 : (m_scrollHovered ? 0xD2C5C0 : 0xB4A7A2);
    if (thumb.Width() > 8)
        thumb.DeflateRect(1, 0);
    DrawRoundedThumb(dc, thumb, colour);
}

void CImageBrowser::DrawPreview(CDC& dc)
{
    const CRect client = GetClientRect();
    const int w = m_preview.GetWidth(), h = m_preview.GetHeight();
    // Centred in the area left of the 10-pixel scroll bar.
    const int x = (client.right - 10 - w - client.left) / 2;
    const int y = (client.bottom - h - client.top) / 2;
    CRect frame(x, y, x + w, y + h);
    frame.InflateRect(10, 10);
    // Extra height below the picture for the caption line.
    frame.bottom += 8;
    DrawDropShadow(dc, frame, 10);
    dc.FillSolidRect(frame, 0x645550);
    dc.FrameRect(frame, 0x101010);
    m_preview.Draw(dc, CPoint(x, y));
    dc.FrameRect(CRect(x - 1, y - 1, x + w + 1, y + h + 1), 0x101010);
    dc.SelectFont(kCellFont);
    dc.SetTextColor(0xCCCAC8);
    dc.DrawText(m_previewCaption, CRect(frame.left + 6, frame.top + 4, frame.right - 6, frame.bottom - 4),
                DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
}

void CImageBrowser::DrawSearchBar(CDC& dc)
{
    const CRect client = GetClientRect();
    const CRect band(client.left, client.top + 1, client.right - 10, client.top + 18);
    dc.FillSolidRect(band, 0x645550);
    const CRect field(band.left + 9, band.top, band.left + 191, band.top + 16);
    const COLORREF fieldColour = 0xE6D9D4;
    dc.FillSolidRect(field, fieldColour);
    const int midY = (field.top + field.bottom) / 2;
    DrawFilledDot(dc, 16, field.left, midY, fieldColour);
    DrawFilledDot(dc, 16, field.right, midY, fieldColour);

    CRect esc = field;
    esc.InflateRect(6, -1);
    esc.left = esc.right - 30;
    esc.DeflateRect(8, 1);
    dc.FillSolidRect(esc, 0x645752);
    const int escMid = (esc.top + esc.bottom) / 2;
    DrawFilledDot(dc, 12, esc.left, escMid, 0x645752);
    DrawFilledDot(dc, 12, esc.right, escMid, 0x645752);
    // Growing by 8 and 1 undoes the shrinking above, so the clickable box covers the rounded ends
    // as well.
    m_escBox = esc;
    m_escBox.InflateRect(8, 1);
    dc.SelectFont(kCellFont);
    dc.SetTextColor(0xFFFFFF);
    dc.DrawText("Esc", m_escBox, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    dc.SelectFont(kSearchFont);
    dc.SetTextColor(0x505050);
    dc.DrawText("Search:  ", CRect(band.left + 8, field.top, field.right, field.bottom),
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    const CRect textRect(band.left + 56, field.top, field.right, field.bottom);
    if (m_searchSelected) {
        CRect extent = textRect;
        // DT_CALCRECT measures the text without drawing it; its right edge gives the width of the
        // selection block.
        dc.DrawText(m_searchText, extent, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        dc.FillSolidRect(CRect(textRect.left - 2, field.top + 1, extent.right + 2, field.bottom), 0x645752);
        dc.SetTextColor(0xFFFFFF);
    } else {
        dc.SetTextColor(0x000000);
    }
    dc.DrawText(m_searchText, textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------------------
// Preview

void CImageBrowser::ShowPreview(int index)
{
    // Works as a toggle: with a preview shown or on its way, a call closes it and ignores the
    // index. The mouse handlers pass -1 for exactly that.
    if (m_preview.GetBits() || m_previewPending) {
        DropPendingPreview();
        m_preview.FreePixels();
        update();
        return;
    }
    if (index < 0 || index >= GetEntryCount() || IsFolderEntry(index))
        return;
    CRect box = GetClientRect();
    box.DeflateRect(60, 60);
    // The margin of 60 on each side means that a window less than 300 wide or 121 high shows no
    // preview.
    if (box.Width() < 180 || box.Height() < 1)
        return;
    // Decoding a large picture takes seconds: the loader does it while the window stays live.
    const std::string& path = GetEntryPath(index);
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        // Overwrites a request not yet started. The new generation is stored with it, and
        // AcceptPreview checks the result against it.
        m_previewRequest = PreviewRequest{path, CImageFile::FileTypeFromExtension(thumbnails::Extension(path)),
                                          box.Width(), box.Height(), ++m_previewGeneration};
    }
    // Set after the request is stored, yet not too late: the result comes through this thread's
    // event queue, so AcceptPreview can't run before this function returns.
    m_previewPending = true;
    setCursor(Qt::BusyCursor);
    Wake();
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

void CImageBrowser::NotifyParent(int code, int index)
{
    if (GetParentWnd())
        PostNotify(WM_HSCROLL, code, index);
}

// The tests run from what lies on top down to the grid: preview, search bar, favourites, scroll
// bar, cells. The first that applies uses up the click.
void CImageBrowser::mousePressEvent(QMouseEvent* event)
{
    const CPoint pt(event->position().toPoint().x(), event->position().toPoint().y());
    if (event->button() == Qt::RightButton) {
        if (!m_favourites.empty() && FavouriteAt(pt) >= 0) {
            StartFavouriteRemoval(pt.x, pt.y);
            return;
        }
        if (m_preview.GetBits() || m_previewPending) {
            ShowPreview(-1);
            return;
        }
        const int index = HitTest(pt);
        if (index >= 0 && index < GetEntryCount())
            ShowPreview(index);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_preview.GetBits() || m_previewPending) {
        ShowPreview(-1);
        return;
    }
    // m_escBox keeps its last rectangle after the bar is gone, so it counts only while there is
    // search text.
    if (!m_searchText.empty() && m_escBox.PtInRect(pt)) {
        m_searchText.clear();
        ApplySearch();
        return;
    }
    if (!m_favourites.empty()) {
        if (m_starZone.PtInRect(pt) && StartFavouriteRemoval(pt.x, pt.y))
            return;
        const int tab = FavouriteAt(pt);
        if (tab >= 0) {
            const std::string folder = m_favourites[static_cast<std::size_t>(tab)];
            OpenFolder(folder, true);
            return;
        }
    }
    m_doubleClicked = 0;
    if (m_minScrollOffset < 0 && m_trackRect.PtInRect(pt)) {
        m_scrollHovered = 1;
        m_thumbDragged = 1;
        m_pressedIndex = -1;
        const int length = ThumbLength();
        if (m_thumbRect.PtInRect(pt)) {
            // The distance from the pointer to the middle of the thumb. Dragging adds it back, so
            // the thumb doesn't jump when grabbed off centre.
            m_grabOffset = m_thumbRect.top + m_thumbRect.Height() / 2 - pt.y;
        } else if (m_trackRect.Height() > length) {
            // A click beside the thumb centres it on the pointer. With a track of 600, a thumb of
            // 20 and a limit of -1000, y = 300 gives 290 / 580 of the range, which is -500.
            m_scrollOffset = static_cast<int>(static_cast<double>(pt.y - length / 2) / (m_trackRect.Height() - length) *
                                              m_minScrollOffset);
            m_scrollOffset = std::clamp(m_scrollOffset, m_minScrollOffset, 0);
        }
    } else {
        // May be -1 or past the last entry. Pressing on empty ground is allowed, as the grid can
        // be dragged from there.
        m_pressedIndex = m_hoveredIndex = HitTest(pt);
        // Marks the search text as selected, so the next search key starts a new text instead of
        // adding to this one.
        m_searchSelected = 1;
    }
    m_pressPoint = m_lastPoint = pt;
    m_dragging = 1;
    SetCapture();
    update();
}

void CImageBrowser::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // m_pressedIndex is left alone: the double-click handler and GetSelectedFiles still use it
    // after the release.
    m_scrollHovered = 0;
    m_thumbDragged = 0;
    ReleaseCapture();
    m_dragging = 0;
    unsetCursor();
    update();
}

void CImageBrowser::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt delivers the second press as this event, so the index comes from the first. It is -1
    // after a drag or a press on the scroll bar, and then nothing opens.
    if (m_pressedIndex < 0 || m_pressedIndex >= GetEntryCount()) {
        m_dragging = 0;
        return;
    }
    m_doubleClicked = 1;
    if (IsFolderEntry(m_pressedIndex)) {
        m_searchText.clear();
        // A copy, because OpenFolder clears m_entries before it reads the path.
        const std::string folder = GetEntryPath(m_pressedIndex);
        // Reading the folder runs from the toolkit's event delivery: a failure is reported here.
        CGuardedApplication::Reporting([&] { OpenFolder(folder, true); });
    } else {
        // Opening a picture is left to the parent, which is told the entry's index.
        NotifyParent(8, m_pressedIndex);
    }
}

void CImageBrowser::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint pt(event->position().toPoint().x(), event->position().toPoint().y());
    const int oldStarPressed = m_starPressed;
    // Despite the name, this says that the pointer is over the hovered tab's star. It is updated
    // before any of the returns below.
    m_starPressed = m_starZone.PtInRect(pt) ? 1 : 0;
    if (m_preview.GetBits())
        return;
    if (!m_favourites.empty() && !m_dragging) {
        const int tab = FavouriteAt(pt);
        if (tab >= 0) {
            if (tab != m_hoveredFavourite || oldStarPressed != m_starPressed) {
                m_hoveredFavourite = tab;
                update();
            }
            // Over the favourites bar the cells beneath don't take part in hovering.
            return;
        }
    }
    if (m_hoveredFavourite != -1) {
        m_hoveredFavourite = -1;
        update();
    } else if (oldStarPressed != m_starPressed) {
        update();
    }
    if (m_dragging) {
        if (m_thumbDragged) {
            const int length = ThumbLength();
            const int range = m_trackRect.Height() - length;
            if (range != 0) {
                // Offset plus pointer gives the thumb's middle, and half a length less gives its
                // top, which is scaled to the scroll range.
                m_scrollOffset = static_cast<int>(static_cast<double>(m_grabOffset + pt.y - length / 2) / range *
                                                  m_minScrollOffset);
                // The inner minimum keeps the bounds in order for std::clamp if the list comes to
                // fit while the thumb is held.
                m_scrollOffset = std::clamp(m_scrollOffset, std::min(m_minScrollOffset, 0), 0);
            }
            m_pressedIndex = -1;
            setCursor(Qt::ClosedHandCursor);
            update();
        } else if (m_pressedIndex == -1 || std::abs(pt.y - m_pressPoint.y) > 4) {
            // Reached once the pointer is more than 4 pixels from the press, so smaller jitters
            // remain a click. The first step is measured from the press point and loses none of
            // that distance. The offset may run past either end here; the timer brings it back
            // after the release.
            m_scrollOffset += pt.y - m_lastPoint.y;
            m_lastPoint = pt;
            // Setting -1 keeps the drag going without the threshold, and keeps a following
            // double-click from opening the cell.
            m_pressedIndex = -1;
            setCursor(Qt::ClosedHandCursor);
            update();
        }
        return;
    }
    const int oldHovered = m_hoveredIndex;
    const int oldBar = m_scrollHovered;
    if (m_minScrollOffset < 0 && m_trackRect.PtInRect(pt)) {
        m_hoveredIndex = -1;
        m_scrollHovered = 1;
        m_tracking = 1;
    } else {
        m_scrollHovered = 0;
    }
    if (!m_scrollHovered) {
        m_hoveredIndex = HitTest(pt);
        // Focus follows the pointer into the grid, so typing there starts a search without a
        // click.
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
    }
    // Keeps the tree from showing a highlighted row while the pointer is over the grid.
    if (m_hoveredIndex != oldHovered && m_pFolderTree)
        m_pFolderTree->ClearHover();
    if (m_hoveredIndex != oldHovered || m_scrollHovered != oldBar)
        update();
}

void CImageBrowser::leaveEvent(QEvent* event)
{
    m_tracking = 0;
    m_scrollHovered = 0;
    update();
    CWnd::leaveEvent(event);
}

bool CImageBrowser::IsCursorOver() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos());
}

bool CImageBrowser::IsNavigationKey(UINT vk)
{
    return vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_F5;
}

// Scrolling keys, F5 and combinations with Alt or Ctrl stay with the program. Shift is allowed,
// and the pointer must be over the browser.
bool CImageBrowser::IsSearchKey(UINT vk, Qt::KeyboardModifiers modifiers) const
{
    return isEnabled() && IsCursorOver() && !IsNavigationKey(vk) && !(modifiers & (Qt::AltModifier | Qt::ControlModifier));
}

// Returns true for each key that IsSearchKey grants, even one that leaves the text unchanged.
bool CImageBrowser::TakeSearchKey(UINT vk)
{
    if (!IsSearchKey(vk, QGuiApplication::keyboardModifiers()))
        return false;
    // The virtual-key codes of digits and capital letters equal their ASCII codes, so vk can be
    // appended as a character below.
    const bool character = (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    // Every other key is the search's: one that is no search character changes nothing in the
    // text but still applies it.
    if (m_searchSelected)
        m_searchText.clear();
    m_searchSelected = 0;
    // If the text was selected it is already empty here, so one backspace removes all of it.
    if (vk == VK_BACK) {
        if (!m_searchText.empty())
            m_searchText.pop_back();
    } else if (vk == VK_ESCAPE) {
        m_searchText.clear();
    } else if (character && m_searchText.size() <= 10) {
        // The test above lets the text grow to 11 characters; further ones are ignored.
        m_searchText.push_back(static_cast<char>(vk));
    }
    ApplySearch();
    update();
    return true;
}

void CImageBrowser::keyPressEvent(QKeyEvent* event)
{
    // Keys without a virtual-key code of their own count as "other keys".
    if (TakeSearchKey(VirtualKeyFromQt(event->key()))) {
        event->accept();
        return;
    }
    CWnd::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Favourites

std::string CImageBrowser::FavouritesPath()
{
    // GenericDataLocation is shared by all the user's programs, so the program's own subfolder has
    // to be added here.
    std::string folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    folder = browserpaths::WithSlash(folder) + "Veltrane/Corvala/";
    return folder + kFavouritesFile;
}

// Returns false when the file is missing or can't be opened, and true even if it was damaged.
// Entries are appended to list, and paths already there count as repeats.
bool CImageBrowser::ReadFavouritesFile(const std::string& path, std::vector<std::string>& list)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // No more than kMaxFavourites of the longest paths can take: the rest of a larger file is
    // never read.
    std::vector<std::uint8_t> bytes(kMaxFavouritesFileBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // gcount gives the bytes actually read. A file shorter than the buffer sets the stream's fail
    // bit, which is normal here and not tested.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::set<std::string> seen(list.begin(), list.end());
    try {
        CArchive ar(std::move(bytes));
        std::int32_t count = 0;
        ar >> count;
        // A damaged file gives the favourites read before the damage. Junk (an empty or over-long
        // path, a repeat) is dropped and the rest kept.
        for (std::int32_t i = 0; i < count && list.size() < kMaxFavourites; ++i) {
            std::string folder;
            ar >> folder;
            // The insertion stands last, so a path refused for its length never enters the set.
            if (folder.empty() || folder.size() > kMaxFavouritePathBytes || !seen.insert(folder).second)
                continue;
            list.push_back(std::move(folder));
        }
    } catch (const CArchiveException&) {
    }
    return true;
}

// Writes the number of paths and then the paths, the layout ReadFavouritesFile expects.
replacefile::Result CImageBrowser::WriteFavouritesFile(const std::string& path, const std::vector<std::string>& list)
{
    CArchive ar;
    ar << static_cast<std::int32_t>(list.size());
    for (const std::string& folder : list)
        ar << folder;
    std::error_code ec;
    // Its error is not examined: without the folder the write below fails and reports that.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return replacefile::Write(path, ar.Data().data(), ar.Data().size(), nullptr);
}

// A failed save shows a message box, which runs events. Callers therefore finish changing their
// own state before they save.
bool CImageBrowser::SerializeFavourites(bool load)
{
    const std::string path = FavouritesPath();
    if (load)
        return ReadFavouritesFile(path, m_favourites);
    // A file that cannot be written is reported; the list keeps the change.
    const replacefile::Result written = WriteFavouritesFile(path, m_favourites);
    if (!written)
        AfxMessageBox(std::string(kFavouritesNotSaved) + "\n" + replacefile::Describe(written, path) + "\n\nFile: " + path,
                      MB_OK | MB_ICONWARNING);
    return static_cast<bool>(written);
}

bool CImageBrowser::IsFavourite(const std::string& path) const
{
    return std::find(m_favourites.begin(), m_favourites.end(), path) != m_favourites.end();
}

void CImageBrowser::AddFavourite(const std::string& path, CPoint screenPoint)
{
    const auto it = std::find(m_favourites.begin(), m_favourites.end(), path);
    if (it != m_favourites.end()) {
        // A folder already in the list is not added again; its star blinks to show where it is. A
        // blink in progress is not restarted.
        m_blinkIndex = static_cast<int>(it - m_favourites.begin());
        if (m_blinkCounter == 0) {
            m_blinkCounter = 10;
            SetTimer(kTimer, 100);
        }
        return;
    }
    // The same limits as in ReadFavouritesFile, so whatever is accepted here can be read back.
    if (m_favourites.size() >= kMaxFavourites || path.empty() || path.size() > kMaxFavouritePathBytes)
        return;
    m_favourites.push_back(path);
    m_addStart = ScreenToClient(screenPoint);
    // Starting at the window height makes the ratio in FavouriteTabRect begin at 1, which puts the
    // new tab at the point where it was added.
    m_addCounter = height();
    SerializeFavourites(false);
    update();
}

// Gives a tab's present place, animation included. A tab at rest is 78 wide in steps of 80, so tab
// 2 starts at 161.
CRect CImageBrowser::FavouriteTabRect(int i) const
{
    const int bottom = height();
    // The list is bounded, so a tab's left edge stays far from the int range; the index is kept
    // within it all the same.
    const int left = 1 + 80 * std::clamp(i, 0, static_cast<int>(kMaxFavourites));
    CRect r(left, bottom - 16, left + 78, bottom);
    if (i == m_removeIndex)
        r.OffsetRect(0, 16 - m_removeCounter);
    if (i == static_cast<int>(m_favourites.size()) - 1 && m_addCounter > 0 && height() > 0) {
        // p falls from 1 to 0 as the new last tab flies from m_addStart to its place. The
        // horizontal part uses p squared and so closes in faster: at p = 0.5 a quarter of the
        // horizontal distance and half of the vertical remain, and the width is 139.
        const double p = static_cast<double>(m_addCounter) / height();
        const int l = static_cast<int>((1 - p * p) * r.left + p * p * m_addStart.x);
        const int b = static_cast<int>((1 - p) * r.bottom + p * m_addStart.y);
        const int w = static_cast<int>((1 - p) * 78 + p * 200);
        r = CRect(l, b - 16, l + w, b);
    }
    return r;
}

// Goes by the resting places, not the animated ones, and counts the gaps between tabs as tabs: x =
// 170 is tab 2. An empty list gives -1.
int CImageBrowser::FavouriteAt(CPoint pt) const
{
    if (pt.y <= height() - 16 || pt.x < 0)
        return -1;
    const int i = pt.x / 80;
    return i < static_cast<int>(m_favourites.size()) ? i : -1;
}

// Only starts the slide; the entry leaves the list in TickFavourites when the counter runs out.
// Returns false if there is no tab at the point.
bool CImageBrowser::StartFavouriteRemoval(int x, int y)
{
    const int i = FavouriteAt(CPoint(x, y));
    if (i < 0)
        return false;
    m_removeIndex = i;
    m_removeCounter = 16;
    SetTimer(kTimer, 200);
    return true;
}

void CImageBrowser::TickFavourites()
{
    if (m_removeCounter > 0)
        --m_removeCounter;
    bool removed = false;
    // Reached in the same tick that brings the counter to 0. The index is checked against the list
    // before anything is erased.
    if (m_removeCounter < 1 && m_removeIndex >= 0) {
        if (m_removeIndex < static_cast<int>(m_favourites.size()))
            m_favourites.erase(m_favourites.begin() + m_removeIndex);
        m_removeIndex = -1;
        // The tabs behind the removed one have moved up, so the hovered index may now mean another
        // folder.
        m_hoveredFavourite = -1;
        removed = true;
    }
    // Shrinks by about 13 percent a tick, 600 to 521 to 453, so the tab slows as it arrives.
    // Truncation takes 1 to 0, which ends the movement.
    if (m_addCounter > 0)
        m_addCounter = static_cast<int>(m_addCounter * 0.8695652173913044);
    if (m_blinkCounter > 0)
        --m_blinkCounter;
    // Saved once the tick is complete: a failed save's message runs events, and a tick nested in
    // it must find the removal done, not remove the tab that moved into its place.
    if (removed)
        SerializeFavourites(false);
}

void CImageBrowser::DrawFavouritesBar(CDC& dc)
{
    const CRect client = GetClientRect();
    const CRect bar(client.left, client.bottom - 17, client.right, client.bottom);
    FillRectGradient(dc, bar, 0x827570, 0x6E615C, false);
    dc.FrameRect(bar, 0x19191C);
    dc.SelectFont(kCellFont);
    // Stays empty unless a tab is hovered, so the mouse handlers find a star under that tab alone.
    m_starZone.SetRectEmpty();
    for (int i = 0; i < static_cast<int>(m_favourites.size()); ++i) {
        const CRect tab = FavouriteTabRect(i);
        const bool hovered = i == m_hoveredFavourite;
        FillRectGradient(dc, tab, 0xF3CAA9, 0xB77944, false);
        if (hovered)
            m_starZone = CRect(tab.right - 16, tab.top, tab.right, tab.bottom);
        dc.SetTextColor(hovered ? 0x202020 : 0x404040);
        dc.DrawText(browserpaths::Caption(m_favourites[static_cast<std::size_t>(i)]),
                    CRect(tab.left + 5, tab.top, tab.right - 3, tab.bottom),
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (m_starNormal.GetBits()) {
            // Lit on odd counts: a blink starting at 10 passes 9, 7, 5, 3 and 1, which makes five
            // flashes.
            const bool lit = (hovered && m_starPressed) || (i == m_blinkIndex && (m_blinkCounter % 2) == 1);
            // Falls back to the normal star if the highlighted one did not load.
            const CImageFile& star = lit && m_starHighlight.GetBits() ? m_starHighlight : m_starNormal;
            star.Draw(dc, CPoint(tab.right - 3 - 16, tab.top));
        }
        if (hovered)
            dc.FrameRect(CRect(tab.left, tab.top, tab.right, tab.bottom - 1), 0xBE8350);
    }
    if (m_blinkCounter == 0)
        m_blinkIndex = -1;
}
