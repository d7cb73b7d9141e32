#pragma once

#include "imaging/ImageFile.h"
#include "platform/qt/Wnd.h"

#include <QPointer>

#include <functional>

#include <memory>
#include <string>
#include <vector>

class CDC;

// A grid of named thumbnails with a fixed number of columns, scrolled vertically with its own
// scroll bar or by dragging the grid (it springs back when pulled past either end). A click
// selects an item and a double-click opens it: both post WM_HSCROLL code 8 with the item index to
// the parent, which tells them apart with WasDoubleClicked(). A right-click sends the same
// notification at once and opens the context menu over an item. With an expanded height the grip
// at the bottom unfolds the strip over the sibling windows below it. The selected cell pops out by
// a few pixels with a drop shadow.
class CThumbStrip : public CWnd {
    Q_OBJECT
public:
    static constexpr int kControlId = 123456;
    static constexpr UINT_PTR kSpringTimer = 1;
    static constexpr UINT_PTR kPopTimer = 10;

    explicit CThumbStrip(QWidget* parent = nullptr);
    ~CThumbStrip() override;

    // Options the host sets before creating the window.
    int m_columns = 4;
    int m_frame = 0;          // 1: a frame around the grid
    int m_hideCaptions = 0;   // 1: no item names, the picture gets the room
    unsigned m_contextMenu = 0; // menu resource of the right-click menu; 0 none

    bool CreateInPlace(CWnd* parent, CWnd* placeholder);

    // Appends an item; with scale set the thumbnail is fitted into the cell's picture box,
    // otherwise it is an exact copy. A null image gives an item with a name only, or one whose
    // picture the image source gives when it is first drawn.
    void AddItem(const CImageFile* image, const std::string& name, bool scale);
    // Where items added without a picture get theirs: asked once per item, the first time the
    // item is drawn, with the item's index (an exact copy is kept; nothing when it stays empty).
    // A long list so costs only the pictures that are shown.
    using ImageSource = std::function<void(int index, CImageFile& image)>;
    void SetImageSource(ImageSource source) { m_imageSource = std::move(source); }
    bool HasItemImage(int index) const { return m_items[static_cast<std::size_t>(index)]->thumbnail != nullptr; }
    // Replaces a non-empty name and, when an image is given, the thumbnail (exact copy).
    void SetItem(int index, const CImageFile* image, const std::string& name);
    // Removes every item; the selection and the scroll position stay.
    void RemoveAllItems();
    // Shrinks an image in place, keeping its aspect, so that it fits the cell's picture box.
    void FitImageToCell(CImageFile& image) const;

    int GetSelection() const { return m_selected; }
    void SetSelection(int index);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const std::string& GetItemName(int index) const { return m_items[static_cast<std::size_t>(index)]->name; }
    const CImageFile& GetItemImage(int index) const;
    void SetExpandedHeight(int pixels) { m_expandedHeight = pixels; }
    void ScrollIntoView();
    void ToggleExpanded();

    // What the parent reads when notified.
    bool WasDoubleClicked() const { return m_doubleClicked != 0; }
    int GetPressedIndex() const { return m_pressedIndex; }

    // Geometry: the grid's area (client less 2 pixels at the left and top and 9 at the bottom),
    // the cell size and the lowest scroll offset that still shows the last row.
    CRect InnerRect() const;
    int CellWidth() const;
    int CellHeight() const;
    // Cell height / cell width (0.75 unless set).
    void SetCellRatio(float ratio) { m_cellRatio = ratio; }
    float GetCellRatio() const { return m_cellRatio; }
    int MinScrollOffset() const;
    // The item index under a client point, taken without the inset (may be at or beyond the item
    // count); -1 only while the cells have no size.
    int HitTest(CPoint point) const;
    CRect CellRect(int index) const;
    int GetScrollOffset() const { return m_scrollOffset; }
    void SetScrollOffset(int offset) { m_scrollOffset = offset; update(); }
    bool IsExpanded() const { return m_expanded != 0; }
    const CRect& GripRect() const { return m_gripRect; }
    int GetPopStep() const { return m_popStep; }

    // One step of the spring-back: the offset moves a fifth of the way to the nearest limit
    // (pulled down past the top it shrinks to five sevenths), snapping when close.
    static int SpringBackStep(int offset, int minimum);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void OnTimer(UINT_PTR id) override;

private:
    // Copies of a thumbnail shrunk to the boxes they were last drawn in (a cell and the
    // popped-out cell), so painting never resamples twice for the same box.
    struct Fitted {
        CImageFile images[2];
        CSize boxes[2];
        int next = 0;
    };
    // An item holds its pictures only once it has them: a list of many items stays small.
    struct Item {
        std::string name;
        std::unique_ptr<CImageFile> thumbnail;
        std::unique_ptr<Fitted> fitted;
        bool sourceAsked = false;
    };
    int m_hoveredIndex = -1;
    CRect m_gripRect;
    int m_expandedHeight = 0;
    int m_gripState = 0; // 0 none, 1 hovered, 2 pressed
    int m_expandedTop = 0, m_expandedBottom = 0;
    CRect m_collapsedRect;
    int m_expanded = 0;
    std::vector<QPointer<QWidget>> m_hiddenSiblings;
    int m_doubleClicked = 0;
    int m_popSize = 2;
    int m_buttonDown = 0;
    bool m_draggingGrid = false; // the press moved more than 4 pixels: the grid follows the mouse
    int m_scrollOffset = 0;
    int m_minScrollOffset = 10;
    int m_selected = 0;
    CPoint m_pressPoint, m_lastPoint;
    float m_cellRatio = 0.75f;
    std::vector<std::unique_ptr<Item>> m_items;
    ImageSource m_imageSource;
    int m_pressedIndex = -1;
    int m_scrollHovered = 0, m_scrollDragged = 0;
    CRect m_thumbRect, m_trackRect;
    int m_grabOffset = 0;
    int m_leaveTracking = 0;
    int m_popStep = 0;

    void Select(int index);
    void NotifyParent(int code, int index);
    void UpdateCursor();
    bool OverScrollBar(CPoint point) const;
    int TrackLength() const;
    int ThumbLength() const;

    void Paint(CDC& dc);
    void DrawCellContent(CDC& dc, const CRect& cell, Item& item);
    void AskImageSource(int index, Item& item);
    void DrawScrollBar(CDC& dc);
    void DrawGrip(CDC& dc);
    void DrawPopOut(CDC& dc, const CRect& cell);
};
