#pragma once

#include "imaging/ImageFile.h"
#include "platform/base/EditCodes.h"
#include "panes/PaneDialog.h"


#include <vector>

class CCaptionBar;
class CCompObject;
class CObjectList;
class CSkinButton;
class CThumbStrip;

// The "Source Images" pane: every source of the project as a thumbnail (a click selects the
// object in composition editing or makes the source current in source editing, a double-click
// opens it for editing), the buttons that start source editing, hide the mask, save and delete
// the source, the mask operations, the brush sliders and, with the curve tools, the curve mode
// buttons and the Live Curvature dial. It follows the document's changes, works on the document
// through IPaneDocument and sends the view's own commands to the main window.
class CSourcePanelDlg : public CPaneDialog {
    Q_OBJECT
public:
    // Which sliders the pane shows.
    using enum SourcePanelMode;

    static constexpr unsigned kTemplateId = 130;
    static constexpr unsigned kBadgeBitmap = 158;
    static constexpr unsigned kStripMenu = 157;
    static constexpr UINT_PTR kArrowTimer = 100;
    static constexpr int kArrowTimeMs = 800;
    static constexpr int kBadgeCell = 13;
    // Control ids of template 130.
    enum : int {
        IDC_ADD_SOURCE = 1000, IDC_BRUSH_SIZE = 1002, IDC_BRUSH_SOFTNESS = 1003, IDC_EDIT_SOURCE = 1005,
        IDC_BRUSH_OPACITY = 1009, IDC_MODE_SLIDER = 1010, IDC_DELETE = 1012, IDC_SAVE = 1013, IDC_CLEAR = 1015,
        IDC_FEATHER = 1016, IDC_INVERT = 1017, IDC_MASK_CAPTION = 1019, IDC_SELECTION_CAPTION = 1020,
        IDC_SHRINK = 1022, IDC_EXPAND = 1023, IDC_SHARPEN = 1024, IDC_MODE_CAPTION = 1027,
        IDC_SIZE_CAPTION = 1028, IDC_SOFTNESS_CAPTION = 1029, IDC_OPACITY_CAPTION = 1030, IDC_ADD_MODE = 1031,
        IDC_INSIDE = 1032, IDC_FROM_CURVE = 1033, IDC_HIDE_MASK = 1034, IDC_STRIP_PLACE = 1053
    };

    explicit CSourcePanelDlg(QWidget* parent = nullptr);
    ~CSourcePanelDlg() override;

    BOOL OnInitDialog() override;

    // What the document's changes show (nothing while the pane has no window).
    int RebuildThumbnails(CObjectList* objects);
    void RedrawThumbnails(CObjectList* objects, int currentOnly) { RedrawThumbnails(objects, currentOnly, 0); }
    void SelectThumbnail(int index);
    void ShowBrushSettings(int size, double softness, int opacity);
    void SetLiveSliderPos(int value);
    void SetMode(SourcePanelMode mode, int value);
    void UpdateCurveModeButtons();
    void UpdateEditModeButtons(int clone);
    void ResetHideMaskButton();

    // Renders again the thumbnails of the items (only the selected one, or the one last pressed
    // with usePressed), keeping their names.
    void RedrawThumbnails(CObjectList* objects, int onlyOne, int usePressed);
    SourcePanelMode GetSliderMode() const { return m_nSliderMode; }
    CThumbStrip* Strip() const { return m_pStrip; }
    // The object ids of the strip's items, in item order.
    const std::vector<int>& ItemIds() const { return m_itemIds; }

    // The thumbnail of an object: its source with the mask on a checkerboard (in the look of a
    // hidden object, a clone or a shadow clone), cropped to the mask, as 24-bit rows; 2 x 2 for an
    // object without a source image. Not fitted to a cell and without badges. At most 200 pixels
    // wide or 400 high before the crop's padding (at most 571 x 400 after it); CMemoryException
    // when its memory cannot be had.
    static void RenderThumbnail(const CCompObject& image, int clone, int shadowClone, int hide, CImageFile& out);
    // The hidden badge at the bottom left, the lock badge at the bottom right.
    static void DrawBadges(CImageFile& thumbnail, const CImageFile& sprite, int hide, int lock);

protected:
    void DoDataExchange() override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    void OnHScroll(int code, int value, CWnd* sender) override;
    void OnTimer(UINT_PTR id) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnDocumentChange(const CDocumentChange& change) override;
    void OnDocumentBound() override;

private:
    // The tool options' part from the document into the sliders.
    void ShowToolOptions(ToolOptionsPart part);
    IPaneDocument* Doc() const { return m_pDocument; }
    CSkinButton* Button(int id) const;
    void ShowItem(int id, bool show);
    void SetItemText(int id, const std::string& text);
    // The object of the item and its thumbnail, rendered with its badges and fitted to a cell.
    void MakeItemThumbnail(const CObjectList& objects, const CCompObject& object, CImageFile& out) const;
    // The list index of the strip item, and the other way round (-1 when there is none).
    int ObjectIndexOfItem(int item) const;
    int ItemOfObjectIndex(int index) const;
    void OnStripNotify(int item);
    void OnMaskButton(int id);
    void OnCurveButton(CurveAction action);

    CImageFile m_badges;
    SourcePanelMode m_nSliderMode = Brush;
    CCaptionBar* m_pSelectionCaption = nullptr;
    CCaptionBar* m_pMaskCaption = nullptr;
    CThumbStrip* m_pStrip = nullptr;
    CObjectList* m_pObjects = nullptr;
    std::vector<int> m_itemIds;
};
