#pragma once

#include "composition/ColorAdjustment.h"
#include "composition/SmudgeFix.h"
#include "composition/UndoList.h"
#include "imaging/Dib32.h"
#include "imaging/RgbBuffer.h"
#include "platform/base/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CCompObject;
class CGrayBuffer;
class CObjectList;
class CPlacementSnapshot;
class CPreviewBlend;
class CRenderProgress;
class CRenderView;
class CStageLights;

// The composition: the backdrop at working size, the selection among the objects of the shared
// object list, the render buffers and their cache, the backdrop's turns, flips and colour
// adjustments, the stage lights, the stereoscopic settings, the lens flare and the placement undo.
//
// Selection coordinates are pixels of the main buffer, top-down. Object positions are relative:
// an object's left edge is relative x × buffer width, its top edge relative y × buffer height.
// Every operation on the selected object does nothing (and answers 0, false or null) without a
// selection or when the selected id no longer names an object.
class CComposition {
public:
    static constexpr int kUndoLimit = 50;
    // Stereo defaults.
    static constexpr int kDefaultStereoDepth = -20;
    static constexpr int kDefaultAnaglyphMode = 2;
    // The long side of the working size: a backdrop is always kept at this size (its draft), so a
    // project never stores a larger one.
    static constexpr int kWorkLongSide = 1000;

    CComposition();
    virtual ~CComposition();
    CComposition(const CComposition&) = delete;
    CComposition& operator=(const CComposition&) = delete;

    // ---- Lifecycle and backdrop ----

    // Frees the backdrop, the knock-out masks and both composite buffers; resets the working size,
    // rotation, flips, stereo settings and backdrop adjustments. Keeps the stage lights, the flare
    // settings, the backdrop file and the placement undo.
    void ClearBackdrop();
    // Takes packed 24-bit red, green, blue rows, top-down, as the new backdrop and renders the draft.
    void SetBackdrop(const std::uint8_t* rgbTopDown, int width, int height);
    // Turns the backdrop (and every knock-out mask) clockwise by 90, 180 or 270 degrees; other
    // angles do nothing.
    void RotateBackdrop(int angle);
    // 0 mirrors left-right, 1 top-bottom; knock-out masks follow. Nothing without a backdrop.
    void FlipBackdrop(int direction);
    // Sets the recorded total rotation: only 0, 90, 180 and 270 are taken (true); others are
    // refused and the value stays.
    bool SetBackdropRotation(int degrees);
    // Empties the placement undo and redo lists. Called whenever the objects of another project
    // replace the current ones (new project, opening a project): entries name object ids.
    void ClearPlacementUndo();

    // ---- Selection ----

    void SelectByIndex(int index);
    void SelectById(int id);
    // Hit test at (x, y) in main-buffer pixels, top-down. Mode 0 keeps the previous selection when
    // nothing is hit; modes 1 and 2 drop it first; mode 2 keeps only a repeated hit on the object
    // selected before. With Shift held the bottommost hit wins, otherwise the topmost.
    void SelectAt(int x, int y, int mode, bool shiftHeld);
    void Deselect();
    CCompObject* GetSelectedObject() const;
    int GetSelectedIndex() const;
    CDib32* GetSelectedRendered() const;
    CRect GetSelectedRect() const;
    CRect GetObjectRect(int id) const;
    void RerenderSelected();
    void MarkSelectedChanged();

    // ---- Values of the selected object ----

    int GetSelectedBlendDepth() const;
    void SetSelectedBlendDepth(int depth); // clamped to 1..10
    int GetSelectedOpacity() const;
    void SetSelectedOpacity(int opacity);
    int GetSelectedAmbient() const;
    void SetSelectedAmbient(int ambient);
    void SetSelectedSpareValue(int value);
    int GetSelectedFocus() const;
    void SetSelectedFocus(int focus);
    int GetSelectedBlurMode() const;
    void SetSelectedBlurMode(int mode);
    int GetSelectedShadow() const;
    int GetSelectedShadowOffset() const;
    void SetSelectedShadow(int strength, int offset);
    SmudgeFix GetSelectedSmudgeFix() const;
    void SetSelectedSmudgeFix(SmudgeFix fix);
    int GetSelectedFeatherFix() const;
    void SetSelectedFeatherFix(int flag);
    int GetSelectedDepth() const;
    void SetSelectedDepth(int depth);
    int GetSelectedTiltH() const;
    void SetSelectedTiltH(int tilt);
    int GetSelectedTiltV() const;
    void SetSelectedTiltV(int tilt);
    double GetSelectedAngle() const;
    // Adds the delta, its sign reversed once for each flip of the object.
    void RotateSelected(double delta);
    int GetSelectedFlipH() const;
    int GetSelectedFlipV() const;
    void FlipSelectedHorizontal();
    void FlipSelectedVertical();
    // Edges in main-buffer pixels; the setters do nothing on an empty main buffer.
    double GetSelectedX() const;
    void SetSelectedX(double x);
    double GetSelectedY() const;
    void SetSelectedY(double y);
    void MoveSelectedTo(int x, int y);
    void ScaleSelected(double fx, double fy);

    // ---- Tests on the selected object ----

    bool SelectedHasKnockOutMask() const;
    bool IsSelectedHidden() const;
    bool IsSelectedLocked() const;
    bool IsSelectedFullLocked() const;
    bool SelectedHas3DTransform() const;
    bool IsSelectedShadowClone() const;
    bool IsSelectedClone() const;
    bool SelectedHasClones() const;

    // ---- Commands on the selected object ----

    void ResetSelectedRotation();
    void ResetSelectedSize();
    void ResetSelected3DTransform();
    bool BringSelectedForward();
    bool SendSelectedBackward();
    bool BringSelectedToFront();
    bool SendSelectedToBack();
    void SetSelectedHidden(int flag);
    void SetSelectedLocked(int flag);
    void SetSelectedFullLock(int flag);
    void ShowAllObjects();
    // Gives the selected object a knock-out mask of the working size (kept when it has one).
    bool CreateSelectedKnockOutMask();
    bool PasteKnockOutMask(int id);
    void RemoveSelectedKnockOutMask();
    void FreeKnockOutMasks();
    // Tints the main buffer's picture blue where the selected object's knock-out mask is set, into
    // the destination (4-byte pixels, the main buffer's size), with a darker box behind the label
    // at the mask's centre. labelY is top-down. False unless mask, destination and main buffer
    // have one size.
    bool DrawKnockOutOverlay(std::uint8_t* destination, int width, int height, int& labelX, int& labelY,
                             std::string& name) const;

    // ---- Backdrop colour adjustments ----

    bool HasBackdropLevels() const { return m_backdropAdjust.HasLevels(); }
    bool HasBackdropBrightnessContrast() const { return m_backdropAdjust.HasBrightnessContrast(); }
    bool HasBackdropHueSaturation() const { return m_backdropAdjust.HasHueSaturation(); }
    bool HasBackdropAdjustments() const { return m_backdropAdjust.HasAny(); }
    void ResetBackdropAdjustments() { m_backdropAdjust.Reset(); }
    // Levels, brightness/contrast and hue/saturation, each when set, on 4-byte pixels.
    void ApplyBackdropAdjustments(std::uint8_t* pixels, int width, int height) const;

    // ---- Stage lights ----

    bool HasStageLights() const { return m_pStageLights != nullptr; }
    void CreateStageLights();
    void RefreshStageLights();
    void RemoveStageLights();
    void DeleteStageLights();

    // ---- Render cache ----

    void FreeRenderCache();
    void InvalidateCache() { m_nCacheOwnerId = 0; }

    // ---- Renders ----

    // Results of a failed full-resolution render besides the failing file's path.
    static constexpr const char* kResultNoBackdrop = "NOBG";
    static constexpr const char* kResultCancel = "Cancel";
    static constexpr const char* kResultNoMemory = "NOMEM";

    // The draft: the adjusted backdrop (or the grey checkerboard without one) with every visible
    // object blended in depth order at the working size. Layers below the selected object come from
    // the render cache when it is valid; the cache is stored again under the selected object.
    // Reports progress per object to the view when one is given.
    void RenderDraft(CRenderView* view = nullptr);
    // The picture at the backdrop file's own size, from the original files. On failure returns
    // false with m_strRenderResult "NOBG" (no backdrop file), "Cancel", "NOMEM" (the picture does
    // not fit in memory) or the path of the file that failed to load (with m_nRenderReadError), and
    // the main buffer holds the draft again. progress and view may be null.
    bool RenderFullResolution(CRenderProgress* progress, CRenderView* view);
    // "Blending OFF": the plain backdrop with the objects laid over it by their alpha.
    void RenderUnblended();
    // Previews colour adjustments (of `settings`, or none) on the selected object's rendered image:
    // the image becomes the object blended over the plain backdrop beneath it, opaque.
    void PreviewObjectAdjustment(const CColorAdjustment* settings);
    // Frees what the previews keep from one to the next (the backdrop's pyramids); called when the
    // dialog closes.
    void EndObjectAdjustmentPreview();
    // The main buffer becomes the unadjusted backdrop at working size.
    void CopyBackdropToBuffer();

    // ---- Project file ----

    // Writes or reads the composition block. A block that cannot be valid raises CArchiveException.
    void Serialize(CArchive& ar);
    // The backdrop as the block stores it (unlit, PNG at the working size; empty without one or
    // when it cannot be encoded), and the block written with it already encoded.
    void EncodeBackdropPng(std::vector<std::uint8_t>& png);
    void WriteBlock(CArchive& ar, const std::vector<std::uint8_t>& backdropPng);
    // Takes over everything of a composition read aside (backdrop, settings, lights, stereo and
    // flare settings, render buffers), giving it this one's in exchange; the object list pointer
    // stays. The placement undo is emptied: its entries name the objects of the project replaced.
    void TakeProjectFrom(CComposition& other) noexcept;

    // ---- Placement undo ----

    void PushPlacementUndo();
    void PushZOrderUndo();
    bool CanUndo() const { return m_undo.CanUndo(); }
    bool CanRedo() const { return m_undo.CanRedo(); }
    void UndoPlacement();
    void RedoPlacement();
    static void CopySnapshot(CPlacementSnapshot& destination, const CPlacementSnapshot& source);
    void DestroyUndoList();
    const CUndoList& GetUndoList() const { return m_undo; }

    // ---- Stereoscopic output ----

    void BeginStereoMode();
    void EndStereoMode();
    bool IsStereoMode() const { return m_secondEye.IsValid() != 0; }
    // The second eye's backdrop: the main picture tilted and shifted by depth, edges mirrored.
    // Both blocks are 4-byte pixels of width × height; nothing when depth and tilts are 0.
    static void MakeBackdropStereoView(std::uint8_t* secondEye, const std::uint8_t* main, int width, int height,
                                       int depth, int tiltH, int tiltV);
    // Tilts an object image into the (zeroed) destination of its size; nothing when both tilts are 0.
    static void MakeObjectStereoView(std::uint8_t* destination, const std::uint8_t* image, int width, int height,
                                     int tiltH, int tiltV);
    // Shifts pixels sideways by a depth guessed from their brightness (blurred); relief 0 does
    // nothing, a negative relief shifts the other way.
    static void SynthesizeDepthView(std::uint8_t* pixels, int width, int height, int relief);
    // Writes the red-cyan anaglyph of the second-eye (left) and main (right) pictures into the main
    // pixels, in the composition's anaglyph mode. Nothing unless both have one size.
    void CombineAnaglyph(std::uint8_t* mainPixels, int mainWidth, int mainHeight, const std::uint8_t* secondPixels,
                         int secondWidth, int secondHeight) const;

    // ---- Lens flare ----

    // Adds the flare layer into the main (and second-eye) buffer, painting it first when forced or
    // when the buffer's size changed. A flare size of 0, or a position or size that is not a
    // finite number, clears the flare.
    void RenderLensFlare(int force);
    void ClearLensFlare();

    // ---- Blend ----

    // Blends one rendered object image into a destination (see CObjectCompositor).
    static void CompositeObject(std::uint8_t* destination, int destWidth, int destHeight, const std::uint8_t* image,
                                int imageWidth, int imageHeight, int x, int y, int blendDepth, int opacity,
                                int ambient, int focus, const CGrayBuffer* knockOut, int shadow,
                                const CCompObject* object);

    // ---- Members ----

    CObjectList* m_pObjects = nullptr; // shared, not owned
    int m_nSelectedId = 0;
    int m_bSkipAnaglyphOnce = 0;
    std::string m_strRenderResult;
    // With a path in m_strRenderResult: why that file did not load (the image-file object's or the
    // kit's code), 0 when it is not known.
    int m_nRenderReadError = 0;
    std::uint8_t* m_pBackdrop = nullptr; // blue, green, red, bottom-up, packed; lit while stage lights exist
    int m_nWorkWidth = 0;
    int m_nWorkHeight = 0;
    CRgbBuffer m_cache;
    int m_nCacheWidth = 0;
    int m_nCacheHeight = 0;
    CRgbBuffer m_secondEyeCache;
    CStageLights* m_pStageLights = nullptr;
    int m_nBackdropRotation = 0;
    int m_bFlippedH = 0;
    int m_bFlippedV = 0;
    int m_nCacheOwnerId = 0;
    std::string m_strBackdropFile;
    double m_dExportScale = 1.0;
    CDib32 m_main;
    CDib32 m_secondEye;
    CUndoList m_undo;
    CColorAdjustment m_backdropAdjust;
    int m_nStereoTiltH = 0;
    int m_nStereoTiltV = 0;
    int m_nStereoDepth = kDefaultStereoDepth;
    int m_nPseudoRelief = 0;
    int m_nAnaglyphMode = kDefaultAnaglyphMode;
    double m_dFlareX = 0.0;
    double m_dFlareY = 0.0;
    double m_dFlareSize = 0.0;
    CRgbBuffer m_flareLayer;
    // Set by reading a block whose backdrop picture could not be read (missing, damaged or of
    // another size); the composition is then left without a backdrop.
    bool m_bBackdropLost = false;

private:
    // The composition block, the backdrop encoded here when backdropPng is null.
    void WriteBlockWith(CArchive& ar, const std::vector<std::uint8_t>* backdropPng);
    void ResetStereoSettings();
    // The object a render of `object` takes its picture from: its clone source, else its
    // shadow-clone source, else none.
    const CCompObject* RenderSourceOf(const CCompObject& object) const;
    // The main buffer becomes the 1000 × 1000 grey checkerboard of a composition without backdrop.
    void FillEmptyCanvas();
    // Whether the render cache holds the layers below the selected object at the current size.
    bool IsCacheValid() const;
    void StoreCache(int width, int height);
    // Blends the object's floor shadow, the object and its second-eye image into the buffers, the
    // image's top-left corner at (left, top) top-down, the second eye's left edge at secondEyeX.
    // With a progress dialog the bar moves from position `from` to `to` as the blends go. Given
    // `releaseImage` (out of anaglyph 3D mode only), the object's blend calls it once it has copied
    // the rendered image, which is not read after.
    void BlendRenderedObject(const CCompObject& object, int left, int top, int secondEyeX, CRenderProgress* progress,
                             int from = 0, int to = 0, std::function<void()> releaseImage = {});
    // The second eye's depth view and the anaglyph (in anaglyph 3D mode), the skip-anaglyph-once
    // flag cleared, the composition pane's preview refreshed.
    void FinishRender(CRenderProgress* progress);
    bool RenderFullResolutionSteps(CRenderProgress* progress, CRenderView* view, int& reached);
    // Backdrop pixels in the main buffer: the working backdrop (true) or the empty canvas (false).
    bool FillMainFromBackdrop();
    // Main-buffer rectangle of an object's rendered image (empty without one).
    CRect RenderedRect(const CCompObject& object) const;
    bool HitsObject(const CCompObject& object, int x, int y) const;
    // Moves the selected object by the list operation and, when it moved, pushes a depth-order
    // entry with its former place.
    bool ArrangeSelected(bool (CObjectList::*move)(int));
    // Pushes a snapshot of the selected object: a depth-order entry with the list index when it is
    // 0 or above, a placement entry when it is -1.
    void PushSnapshot(int listIndex);
    // One step of undo or redo: takes the head of `from`, exchanges it with the object's state.
    void ExchangeSnapshot(bool undo);

    // The colour-adjustment preview's blend, with the backdrop pyramids it keeps between previews.
    std::unique_ptr<CPreviewBlend> m_pPreviewBlend;
    // The object whose rendered picture a thread of the full-resolution render is replacing (0:
    // none): until that thread ends, the paints the render's progress dialog lets through see the
    // object without a picture. Set and cleared on the user-interface thread.
    int m_nRenderingElsewhereId = 0;
};
