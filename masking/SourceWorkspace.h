#pragma once

#include "composition/ColorAdjustment.h"
#include "composition/ObjectList.h"
#include "composition/UndoList.h"
#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "masking/ColourSelectionTools.h"
#include "masking/CurvePath.h"
#include "masking/MaskPlanes.h"
#include "platform/base/ColorRef.h"
#include "platform/base/EditCodes.h"

#include <cstdint>
#include <memory>
#include <string>

class CArchive;
class CCompObject;
class CMaskUndoEntry;

// The editing desk for source images. It owns the project's object list (the composition refers
// to the same list), keeps the current object (the one whose source is edited) and edits that
// source's mask, the alpha byte of its 32-bit image (255 = part of the object, 0 = cut away).
// It keeps the display image the view draws in source mode: the source with the mask as a red
// tint (blue while a knock-out mask is edited), the guide strokes in pure colours, and the
// selection limit enforced. It also keeps the mask undo, the mask clipboard, the selection limit
// and the guide overlay, and makes clones, shadow clones, duplicates, backdrop copies and text
// objects.
//
// Tool coordinates arrive with y counted from the top of the picture; source images are
// bottom-up, so a tool's y becomes the memory row height - 1 - y. Every operation that needs a
// current object does nothing (answers null, 0 or "") without one. All calls come from the
// user-interface thread.
class CSourceWorkspace : public CMaskPlanes {
public:
    static constexpr int kMaskUndoLimit = 4;

    CSourceWorkspace();
    ~CSourceWorkspace() override;
    CSourceWorkspace(const CSourceWorkspace&) = delete;
    CSourceWorkspace& operator=(const CSourceWorkspace&) = delete;

    CObjectList& GetObjectList() { return m_objects; }
    const CObjectList& GetObjectList() const { return m_objects; }

    // ---- Objects and the current object ----

    // 24-bit red, green, blue rows, top-down, packed: a new object, made current, with an empty
    // mask. Nothing for null pixels or a size below 1. When the picture cannot be made it throws
    // and nothing has changed: an object is added only with its picture.
    void AddObjectFromRgb(const std::uint8_t* rgb, int width, int height, const std::string& file, double draftCoef,
                          int autoRotate);
    // 32-bit blue, green, red, alpha rows, bottom-up, packed, copied as they are; an alpha that
    // is 255 everywhere arrives as an empty mask. Throws as AddObjectFromRgb does.
    void AddObjectFromRgba(const std::uint8_t* bgra, int width, int height, const std::string& file,
                           double draftCoef);
    // The objects those two add, made aside with their pictures and not yet in the list (null
    // for null pixels or a size below 1). Throw when the picture cannot be made.
    static std::unique_ptr<CCompObject> MakeObjectFromRgb(const std::uint8_t* rgb, int width, int height,
                                                          const std::string& file, double draftCoef, int autoRotate);
    static std::unique_ptr<CCompObject> MakeObjectFromRgba(const std::uint8_t* bgra, int width, int height,
                                                           const std::string& file, double draftCoef);
    // Appends objects made aside, all or none, and makes the last one current with a fresh mask
    // undo. What could fail (the list's room, the display of the new current object) is taken
    // first: when it cannot be had this throws and nothing has changed.
    void AddObjects(std::vector<std::unique_ptr<CCompObject>>& objects);
    // Removes the object (and its clones); no object is current afterwards.
    void DeleteObject(int id);
    // Makes the object current; a clone makes its clone source current.
    void SelectSourceObject(int id);
    CCompObject* GetCurrentObject() const;
    int ValidateCurrentObject();
    int GetObjectIdAt(int index) const;
    int GetCurrentObjectId() const { return m_nCurrentId; }
    void MarkCurrentObjectChanged();
    int IsCurrentObjectClone() const;
    int CurrentObjectHasClones() const;
    int IsCurrentObjectLiquified() const;

    CDib32* GetCurrentSourceImage() const;
    std::uint8_t* GetCurrentSourcePixels() const;
    int GetCurrentSourceWidth() const;
    int GetCurrentSourceHeight() const;
    std::string GetCurrentLinkedFile() const;

    // ---- Display and painting ----

    // Rebuilds [left, right) x [top, bottom) of the display image (memory rows), clipped to the
    // image. Where the selection limit is 0 the source alpha is first put back from the limit
    // backup.
    void UpdateDisplayImage(int left, int top, int right, int bottom);
    // Rebuilds the whole display image.
    void UpdateWholeDisplay();
    // The display becomes a plain copy of the source (no tint, no guides).
    void ShowPlainSource();
    // One segment of a brush stroke from the previous point to (x, y): every pixel on the way is
    // stamped with the tip (a square plane of side `tipSide`, rows in the source's row order).
    // Painting raises the alpha to the tip byte, erasing lowers it to 255 - tip byte. In overlay
    // mode the stroke paints guides instead.
    void PaintMaskStroke(int x, int y, int paint, int continuing, const std::uint8_t* tip, int tipSide, int unused1,
                         int unused2);
    const CDib32& GetDisplayImage() const { return m_display; }
    CDib32& GetDisplayImage() { return m_display; }

    // ---- Mask undo, mask clipboard, selection limit ----

    void PushMaskUndo();
    void UndoMask() { StepMask(false); }
    void RedoMask() { StepMask(true); }
    int CanUndoMask() const { return m_maskUndo.CanUndo() ? 1 : 0; }
    int CanRedoMask() const { return m_maskUndo.CanRedo() ? 1 : 0; }
    int GetMaskUndoCount() const { return m_maskUndo.GetUndoCount(); }
    int GetMaskRedoCount() const { return m_maskUndo.GetRedoCount(); }
    void CopyMask();
    int HasCopiedMask() const { return m_maskClipboard.IsValid(); }
    // Writes the copied mask, rescaled to the current source, into its alpha (after an undo
    // push). The caller rebuilds the display.
    void PasteMask();
    void SaveMaskForSelectionLimit();
    void ClearSelectionLimit();
    // The limit the view fills (non-zero = editable) after SaveMaskForSelectionLimit.
    CGrayBuffer& GetSelectionLimit() { return m_selectionLimit; }
    const CGrayBuffer& GetLimitBackup() const { return m_limitBackup; }

    // ---- The selection path: a closed curve whose inside (or outside, inverted) is the only part
    // of the mask the mask operations change while it is active (has points and is not disabled).
    const CCurvePath& GetSelectionPath() const { return m_selection; }
    int IsSelectionInverted() const { return m_nSelInverted; }
    int IsSelectionDisabled() const { return m_nSelDisabled; }
    int HasActiveSelection() const { return m_selection.HasPoints() && !m_nSelDisabled ? 1 : 0; }
    // The closed outline becomes the path, neither inverted nor disabled, and fills the limit.
    void MakeSelectionPath(const CCurvePath& outline);
    void MoveSelectionPoint(int index, int x, int y) { m_selection.MovePoint(index, x, y); }
    void SetSelectionCurvature(double curvature) { m_selection.curvature = curvature; }
    void SetSelectionInverted(int inverted) { m_nSelInverted = inverted ? 1 : 0; }
    void SetSelectionDisabled(int disabled) { m_nSelDisabled = disabled ? 1 : 0; }
    // Keeps the current mask as the one outside the limit, then fills the limit from the path.
    void BuildSelectionLimit();
    // Fills the limit from the path again, at the current source's size.
    void RefillSelectionLimit();
    // Drops the path, its modes and the limit.
    void RemoveSelection();
    // Drops the path and its modes of a project being replaced (its limit went with its source).
    void ForgetSelectionPath();
    // CMaskPlanes, for the push/pull brush: both null unless a limit of the source's size applies.
    const CGrayBuffer* GetLimitPlane() const override;
    const CGrayBuffer* GetKeptMask() const override;

    // ---- Clones, duplicates, backdrop copies, text objects ----

    int CreateClone(int id);
    // `workingHeight` is the height of the composition's main buffer; 0 or less makes nothing.
    int CreateShadowClone(int id, int workingWidth, int workingHeight);
    int DuplicateObject(int id);
    // 24-bit blue, green, red rows, bottom-up, packed: a new current object with an empty mask.
    int AddObjectFromBackdrop(const std::uint8_t* bgr, int width, int height, double draftCoef,
                              const std::string& file);
    // A line of text drawn into a new current object; its mask is the letters' coverage.
    int AddTextObject(const std::string& text, int italic, int bold, const std::string& face, COLORREF colour,
                      int textBlend);
    int RenderTextObject(int id, const std::string& text, int italic, int bold, const std::string& face,
                         COLORREF colour, int textBlend);
    void MarkClonesChanged(int id) { m_objects.MarkClonesChanged(id); }

    // ---- Knock-out mask editing ----

    int IsEditingKnockOut() const;
    // The backdrop (24-bit blue, green, red, bottom-up) with the object's knock-out plane as its
    // mask becomes the current source.
    void BeginKnockOutEdit(int targetId, const std::uint8_t* bgr, int width, int height, const std::string& file);
    // Stores the edited mask back as the target's knock-out plane (or drops the plane when the
    // mask is empty).
    void EndKnockOutEdit();

    // ---- Temporary colour adjustment ----

    // Colour adjustments tried on the current source; neutral after ResetTempAdjustment.
    CColorAdjustment& GetTempAdjustment() { return m_tempAdjust; }
    const CColorAdjustment& GetTempAdjustment() const { return m_tempAdjust; }
    void ResetTempAdjustment();
    // Keeps a copy of the current source's colours before the first adjustment preview (a second
    // call keeps the first copy); the copy, or null.
    void SaveTempOriginal();
    const CDib32* GetTempOriginal() const { return m_pAdjustBackup.get(); }
    // Puts the saved colours back under the current mask (the backup is dropped when the source
    // changed size), then makes the adjustment neutral.
    void RestoreTempOriginal();
    // Restores the saved colours unless a temporary adjustment is still set.
    void EndTempAdjustmentIfNeutral();

    // ---- Live colour selection ----

    // Records a live selection of the kind and the alpha from before it.
    void BeginLiveSelection(CColourSelectionTools::Kind kind, int x, int y, int subtract, int extra);
    void EndLiveSelection();
    CColourSelectionTools::Kind GetLiveSelectionKind() const { return m_nLiveKind; }
    const CGrayBuffer& GetLiveSelectionMask() const { return m_liveMask; }
    // The curve tools' modes: subtract (1) or add (0) the outline, fill its outside (1) or inside (0).
    int GetSubtractMode() const { return m_nSubtractMode; }
    void SetSubtractMode(int subtract) { m_nSubtractMode = subtract ? 1 : 0; }
    int GetOutsideMode() const { return m_nOutsideMode; }
    void SetOutsideMode(int outside) { m_nOutsideMode = outside ? 1 : 0; }

    // ---- Guide overlay ----

    // Overlay mode on: strokes paint guides into the overlay (kept when it has the right size).
    void BeginOverlay();
    void EndOverlay();
    void ClearOverlay();
    // A brush stroke into the overlay: kind 0 paints the background guide (green byte), kinds 1
    // and 2 the object guide or hair stroke (blue byte); painting one kind wipes the other.
    void PaintGuideStroke(int x, int y, int paint, int continuing, const std::uint8_t* tip, int tipSide, int unused1,
                          int unused2);
    int IsOverlayMode() const { return m_bOverlayMode; }
    void SetOverlayKind(GuideKind kind) { m_nOverlayKind = kind; }
    GuideKind GetOverlayKind() const { return m_nOverlayKind; }
    void SetShowGuides(int show) { m_bShowGuides = show; }
    int GetShowGuides() const { return m_bShowGuides; }
    CDib32& GetOverlay() { return m_overlay; }

    // ---- Project file ----

    // The object list record; loading clears the selection limit first and leaves no object
    // current.
    void Serialize(CArchive& ar);
    // Takes the objects of a project read aside (the given list receives the ones replaced), as
    // loading does after the list record: no selection limit, no object current, the thumbnails
    // rebuilt. The id counter is left to the caller.
    void AdoptObjects(CObjectList& loaded);

private:
    // A stamped segment: stamp centres from the previous point to (x, y'), the rectangle they
    // touch, and the previous point moved on. Returns false when nothing is to be stamped.
    struct Stroke;
    bool PlanStroke(int x, int y, int continuing, int tipSide, Stroke& stroke);
    void SetCurrent(CCompObject* object, int id);
    void ResetMaskUndo() { m_maskUndo.Reset(kMaskUndoLimit); }
    void SwapWithAlpha(CMaskUndoEntry& entry);
    // Swaps the newest undo (or redo) entry with the current alpha and moves it to the other list.
    void StepMask(bool redo);
    // The common start of every operation that creates an object: the new object, its id.
    CCompObject* StartNewObject();
    // A text object's picture: the line drawn, its coverage the alpha, in the text colour (blended
    // towards its complement at the soft edges with a text blend above 0). False when no font
    // draws the text; throws (std::bad_alloc, CMemoryException) when its picture cannot be made.
    static bool MakeTextPicture(const std::string& text, int italic, int bold, const std::string& face,
                                COLORREF colour, int textBlend, CDib32& picture);
    // Gives the object the picture and the text settings and makes it the current source.
    int AdoptTextPicture(CCompObject& r, CDib32& picture, const std::string& text, int italic, int bold,
                         const std::string& face, COLORREF colour);
    void RebuildThumbnails();
    void SelectCurrentThumbnail();
    void DisplayRows(std::uint8_t* sourcePixels, int left, int top, int right, int bottom, bool applyLimit);
    // The object list's objects and the knock-out object.
    bool IsKnownObject(const CCompObject* object) const;

    CGrayBuffer m_maskClipboard;
    CObjectList m_objects;
    CUndoList m_maskUndo;
    CGrayBuffer m_liveMask;
    CColourSelectionTools::Kind m_nLiveKind = CColourSelectionTools::kNone;
    int m_nLiveX = 0;
    int m_nLiveY = 0;
    int m_nLiveSubtract = 0;
    int m_nLiveExtra = 0;
    int m_nSubtractMode = 0;
    int m_nOutsideMode = 0;
    int m_bOverlayMode = 0;
    GuideKind m_nOverlayKind = GuideKind::Background;
    int m_bShowGuides = 1;
    CGrayBuffer m_selectionLimit;
    CCurvePath m_selection;
    int m_nSelInverted = 0;
    int m_nSelDisabled = 0;
    CGrayBuffer m_limitBackup;
    CDib32 m_display;
    CDib32 m_overlay;
    int m_nLastX = 0;
    int m_nLastY = 0;
    CCompObject* m_pCurrent = nullptr;
    int m_nCurrentId = 0;
    std::unique_ptr<CCompObject> m_pKnockOut;
    int m_nKnockOutTarget = 0;
    int m_nTolerance = 20;
    CColorAdjustment m_tempAdjust;
    std::unique_ptr<CDib32> m_pAdjustBackup;
};
