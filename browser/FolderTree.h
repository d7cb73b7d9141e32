#pragma once

#include "imaging/ImageFile.h"
#include "platform/qt/Wnd.h"

#include <QImage>

#include <string>
#include <vector>

class CDC;
class CImageBrowser;

// The folder list left of the thumbnail browser: the volumes and, under the one holding the
// folder being browsed, the chain of folders down to it with each level's sub-folders, as one flat
// list of 16-pixel rows indented by depth. A click opens the row's folder in the browser; a click
// on the open folder's row folds or unfolds its sub-folders; its star (or a right click on it)
// adds the folder to the browser's favourites. Folder paths end in "/" and keep their real case.
class CFolderTree : public CWnd {
    Q_OBJECT
public:
    static constexpr int kControlId = 123457;
    static constexpr int kRowHeight = 16;
    static constexpr UINT_PTR kTimer = 1;

    explicit CFolderTree(QWidget* parent = nullptr);
    ~CFolderTree() override;

    bool CreateInPlace(CWnd* parent, CWnd* placeholder, int rightEdge);
    void SetBrowser(CImageBrowser* browser) { m_pBrowser = browser; }
    void LoadStarIcons();
    void SelectFolder(const std::string& path);
    void Rebuild(const std::string& path);
    void ScrollToCurrent();
    int ForwardWheel(UINT flags, int delta, int screenX, int screenY);
    void ClearHover();

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const std::string& GetRowPath(int row) const { return m_rows[static_cast<std::size_t>(row)].path; }
    int GetRowDepth(int row) const { return m_rows[static_cast<std::size_t>(row)].depth; }
    int GetCurrentRow() const { return m_currentRow; }
    int GetHoverRow() const { return m_hoverRow; }
    int GetScrollOffset() const { return m_scrollOffset; }
    bool IsExpanded() const { return m_expanded != 0; }
    int RowFromPoint(CPoint point) const;
    // What a row shows: the folder's name, a volume's label with its path in parentheses.
    std::string RowCaption(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void OnTimer(UINT_PTR id) override;

private:
    struct Row {
        std::string path;
        int depth = 0;
    };

    int m_pressedRow = -1;
    CPoint m_pressPoint;
    int m_lastY = 0;
    CImageBrowser* m_pBrowser = nullptr;
    CRect m_starZone;
    CImageFile m_starFavourite, m_starPlain;
    int m_starHovered = 0, m_scrollHovered = 0, m_thumbDragged = 0;
    CRect m_thumbRect;
    int m_grabOffset = 0;
    int m_tracking = 0, m_dragging = 0;
    int m_scrollOffset = 0;
    std::vector<Row> m_rows;
    struct Volume {
        std::string root;
        std::string label; // "" when the volume has none
    };
    std::vector<Volume> m_driveLabels;
    int m_hoverRow = -1;
    int m_minScrollOffset = 10;
    int m_currentRow = -1;
    int m_expanded = 1;
    std::vector<QImage> m_icons; // volume, folder, favourite folder

    void ExpandTo(const std::string& path);
    bool ExpandFolder(const std::string& folder);
    void InsertSubfolders(int row, const std::string& folder);
    void Paint(CDC& dc);
    void ScrollByWheel(int delta, CPoint clientPoint);
    bool HasScrollBar() const { return m_minScrollOffset < 0; }
    int ThumbLength() const { return std::max(18, height() + m_minScrollOffset); }
};
