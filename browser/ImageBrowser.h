#pragma once

#include "browser/WorkerThread.h"
#include "imaging/ImageFile.h"
#include "platform/base/ReplaceFile.h"
#include "platform/qt/Wnd.h"

#include <QCursor>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CDC;
class CFolderTree;

// The thumbnail browser of the image browser dialog: one folder at a time as a grid of cells (an
// up entry "..", the sub-folders, the picture files), thumbnails made by its own loader thread, a
// search filter typed over it, a large preview on the right button, and a bar of favourite
// folders along its bottom. A double-click on a file posts WM_HSCROLL code 8 with the entry's
// index to the parent.
//
// The loader: painting marks the slots of the visible file cells as requested; the worker loads
// every requested slot that is not loaded yet, outside the lock, stores the result and asks for a
// repaint. It also decodes the large preview, before any thumbnail, and hands it to the window,
// which shows it unless the user has moved on meanwhile. One lock guards the slot table, the
// thumbnail box size and the preview request.
class CImageBrowser : public CWnd, public CWorkerThread {
    Q_OBJECT
public:
    static constexpr int kControlId = 123456;
    static constexpr int kSlotCount = 200;
    static constexpr UINT_PTR kTimer = 1;
    static constexpr const char* kFavouritesFile = "browseravg.fav";
    // The favourites kept: more tabs than the widest screen shows (the bar of a 16K-wide screen
    // holds about 200 of 80 pixels), few enough that the bar's positions stay small numbers.
    static constexpr std::size_t kMaxFavourites = 256;
    // A folder path longer than the system's limit names no folder.
    static constexpr std::size_t kMaxFavouritePathBytes = 4096;
    // The most a file of kMaxFavourites such paths takes (count, then length prefixes of 7 bytes).
    static constexpr std::size_t kMaxFavouritesFileBytes = 4 + kMaxFavourites * (7 + kMaxFavouritePathBytes);

    explicit CImageBrowser(QWidget* parent = nullptr);
    ~CImageBrowser() override;

    bool CreateInPlace(CWnd* parent, CWnd* placeholder, int leftInset);
    bool Create(const CRect& rect, QWidget* parent);
    // Loads the star and folder pictures beside the program, sizes the thumbnail box and starts
    // the loader.
    void LoadBrowserIcons();
    // Stops the loader and hides the window; the loader always ends before the window goes.
    void DestroyWindow();

    // Shows a folder; a path ending in "/.." shows its parent, an empty path the volume list.
    // With syncTree the folder tree follows.
    void OpenFolder(const std::string& path, bool syncTree);
    void GoUp();
    // Rescans what is shown, keeping the thumbnails (F5, the search filter).
    void Refresh();
    void ApplySearch();
    void ScrollHome();
    void ScrollEnd();
    void ScrollPageDown();
    void ScrollPageUp();
    // A wheel event forwarded by the dialog; 0 when the window does not exist.
    int ForwardWheel(UINT flags, int delta, int screenX, int screenY);
    void GetSelectedFiles(std::vector<std::string>& files) const;
    int GetPressedIndex() const { return m_pressedIndex; }
    // Toggles the large preview: a preview shown or being decoded is closed; else the file's
    // preview is decoded on the loader thread and shown when it is ready.
    void ShowPreview(int index);
    // The preview shown (no pixels when none) and its caption.
    const CImageFile& GetPreview() const { return m_preview; }
    const std::string& GetPreviewCaption() const { return m_previewCaption; }
    // Whether a preview is being decoded for the window.
    bool IsPreviewPending() const { return m_previewPending; }
    // Drops the preview being decoded: it is not shown when it arrives. False when none was.
    bool DropPendingPreview();
    // Runs on the loader thread before each preview decode, with the file's path (tests hold the
    // decode with it).
    void SetPreviewDecodeHook(std::function<void(const std::string&)> hook);
    // Offers a key typed over the browser to the search text; true when it was taken. The keys
    // that scroll or refresh the listing are never taken: they go on to the dialog.
    bool TakeSearchKey(UINT virtualKey);

    // Favourites.
    void AddFavourite(const std::string& path, CPoint screenPoint);
    bool IsFavourite(const std::string& path) const;
    bool StartFavouriteRemoval(int x, int y);
    // Loads (true) or saves the favourites; a save that fails is reported, the list keeping the
    // change. Whether the file was read or written.
    bool SerializeFavourites(bool load);
    const std::vector<std::string>& GetFavourites() const { return m_favourites; }
    // The favourites file in the user's data folder.
    static std::string FavouritesPath();
    // The file: a 32-bit count, then the folders as archive strings. Reading keeps what it read
    // before a damaged or truncated part; false when the file cannot be opened. Writing goes
    // through a temporary file renamed over the old one.
    static bool ReadFavouritesFile(const std::string& path, std::vector<std::string>& list);
    static replacefile::Result WriteFavouritesFile(const std::string& path, const std::vector<std::string>& list);

    // Fields the dialog reads and writes.
    void SetFolderTree(CFolderTree* tree) { m_pFolderTree = tree; }
    const std::string& GetCurrentFolder() const { return m_currentFolder; }
    int GetScrollOffset() const { return m_scrollOffset; }
    void SetScrollOffset(int offset) { m_scrollOffset = offset; }
    bool WasDoubleClicked() const { return m_doubleClicked != 0; }

    // What the listing holds: full paths (folders without a trailing "/", up entries ending in
    // "/..", volumes as their roots with it).
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const std::string& GetEntryPath(int index) const { return m_entries[static_cast<std::size_t>(index)].path; }
    bool IsFolderEntry(int index) const { return m_entries[static_cast<std::size_t>(index)].folder; }
    const std::string& GetSearchText() const { return m_searchText; }
    int GetColumns() const { return m_columns; }
    int GetMinScrollOffset() const { return m_minScrollOffset; }
    int HitTest(CPoint point) const;
    CRect CellRect(int index) const;
    // Where a cell's caption is drawn, centred: the cell's bottom 13 pixels.
    static CRect CaptionRect(const CRect& cell);
    // The slot state of a path: false when no slot holds it; else whether it is loaded, and a
    // copy of its picture when asked.
    bool GetThumbnailState(const std::string& path, bool& loaded, CImageFile* copy = nullptr) const;

    void ClearThumbnailSlots();
    void RequestThumbnail(const std::string& path);
    // Whether the loader has been asked to end (it gives up the thumbnail it is making where the
    // decoder can stop, and makes no more).
    bool IsLoaderStopping() const { return IsStopRequested(); }

protected:
    void Run() override;
    bool event(QEvent* event) override;
    void OnTimer(UINT_PTR id) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry {
        std::string path;
        bool folder = false;
    };
    struct PreviewRequest {
        std::string path;
        int type = 0;
        int boxWidth = 0, boxHeight = 0;
        unsigned generation = 0;
    };
    struct Slot {
        std::string path;
        CImageFile image;
        bool loaded = false;
        bool requested = false;
    };

    // Favourites.
    std::vector<std::string> m_favourites;
    // Loader state; everything here is guarded by m_slotLock.
    std::unique_ptr<Slot[]> m_slots;
    mutable std::mutex m_slotLock;
    int m_nextSlot = 0;
    int m_boxWidth = 100, m_boxHeight = 100;
    std::atomic<bool> m_repaintPosted{false};
    std::optional<PreviewRequest> m_previewRequest;
    std::function<void(const std::string&)> m_previewDecodeHook;
    // The preview the window waits for; any other arriving is dropped, and its decode gives up.
    std::atomic<unsigned> m_previewGeneration{0};
    bool m_previewPending = false;
    std::atomic<unsigned> m_decodingPreview{0}; // the loader's preview in hand, 0 for none

    CImageFile m_starNormal, m_starHighlight;
    CImageFile m_preview;
    std::string m_previewCaption;
    CRect m_starZone;
    int m_starPressed = 0;
    int m_removeIndex = -1, m_removeCounter = 0;
    int m_blinkCounter = 0, m_blinkIndex = -1;
    int m_scrollHovered = 0, m_thumbDragged = 0;
    CRect m_thumbRect, m_trackRect;
    int m_grabOffset = 0;
    CFolderTree* m_pFolderTree = nullptr;
    CImageFile m_placeholder;
    CRect m_escBox;
    int m_searchSelected = 1;
    std::string m_searchText;
    CImageFile m_folderPicture, m_upFolderPicture;
    int m_hoveredIndex = -1;
    std::string m_currentFolder;
    int m_doubleClicked = 0;
    int m_dragging = 0;
    int m_scrollOffset = 0;
    int m_minScrollOffset = 10;
    int m_pressedIndex = -1;
    CPoint m_pressPoint, m_lastPoint;
    float m_cellRatio = 0.75f;
    int m_columns = 4;
    std::vector<Entry> m_entries;
    int m_addCounter = 0;
    CPoint m_addStart;
    int m_hoveredFavourite = -1;
    int m_tracking = 0;

    int ColumnWidth() const;
    int RowHeight() const;
    void UpdateLayout();
    void SetThumbnailBox(int width, int height);
    void ScanFolder(const std::string& path);
    void ListVolumes();
    void AfterKeyScroll();
    void ScrollByWheel(int delta);
    void StartTimers();
    void NotifyParent(int code, int index);
    void RequestThumbnailLocked(const std::string& path);
    void PostRepaint();
    // On the loader thread: decodes the requested preview, if any, and posts it to the window.
    void RunPreviewRequest();
    void AcceptPreview(unsigned generation, const std::shared_ptr<CImageFile>& image, const std::string& caption);
    void StopLoader();
    // Scroll-bar metrics: the track height and the thumb length.
    int TrackHeight() const;
    int ThumbLength() const;

    void Paint(CDC& dc);
    bool DrawCell(CDC& dc, const CRect& cell, int index);
    void DrawThumbnail(CDC& dc, const CRect& cell, const std::string& path);
    void DrawScrollBar(CDC& dc);
    void DrawPreview(CDC& dc);
    void DrawSearchBar(CDC& dc);
    void DrawFavouritesBar(CDC& dc);
    CRect FavouriteTabRect(int index) const;
    int FavouriteAt(CPoint point) const;
    void TickFavourites();

    void MakePlaceholder();
    bool IsCursorOver() const;
    // Home, End, Page Up, Page Down and F5: the dialog's keys, whatever has the focus.
    static bool IsNavigationKey(UINT virtualKey);
    // Whether a key pressed now, with these modifiers, belongs to the search text.
    bool IsSearchKey(UINT virtualKey, Qt::KeyboardModifiers modifiers) const;
};
