// CComposition: the selection, the hit test, the selected object's values and commands, and the
// knock-out masks.
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/FrameServices.h"
#include "composition/ObjectList.h"
#include "composition/PlacementRange.h"

#include <algorithm>
#include <cmath>

// Keeps the selection as an object id, and most methods here resolve it afresh through
// GetSelectedObject, which returns null when nothing is selected. A click goes from SelectAt
// through HitsObject to RenderedRect, which turns an object's fractional offset into pixels of the
// main buffer. Setters then write to the resolved object, and those that change its shape also
// call MarkChanged. Knock-out masks belong to the objects and are created, copied, freed and
// painted as an overlay at the end. RenderSourceOf supplies the object that a clone or shadow
// clone is drawn from, and null for others.
const CCompObject* CComposition::RenderSourceOf(const CCompObject& object) const
{
    if (!m_pObjects)
        return nullptr;
    if (object.m_nCloneOf > 0)
        return m_pObjects->FindObjectById(object.m_nCloneOf);
    if (object.m_nShadowCloneOf > 0)
        return m_pObjects->FindObjectById(object.m_nShadowCloneOf);
    return nullptr;
}

// ---- Selection ----

CCompObject* CComposition::GetSelectedObject() const
{
    // Ids start above 0, so 0 stands for no selection. Callers must test the result, because the
    // stored id is looked up again on each call.
    if (!m_pObjects || m_nSelectedId <= 0)
        return nullptr;
    return m_pObjects->FindObjectById(m_nSelectedId);
}

int CComposition::GetSelectedIndex() const
{
    // A non-null object also proves that m_pObjects is set, so the list can be used below without
    // another test.
    if (!GetSelectedObject())
        return -1;
    return m_pObjects->IndexOfId(m_nSelectedId);
}

// Returns a pointer into the object itself, so it must not be kept beyond the object's life. The
// object whose id is in m_nRenderingElsewhereId yields null, just as RenderedRect gives it an
// empty rectangle.
CDib32* CComposition::GetSelectedRendered() const
{
    CCompObject* object = GetSelectedObject();
    return object && object->m_nId != m_nRenderingElsewhereId ? &object->m_rendered : nullptr;
}

void CComposition::SelectByIndex(int index)
{
    // The old selection is dropped before the index is checked, so an index out of range leaves
    // nothing selected.
    m_nSelectedId = 0;
    InvalidateCache();
    if (!m_pObjects || index < 0 || index >= m_pObjects->GetCount())
        return;
    CCompObject* object = m_pObjects->GetAt(index);
    if (!object)
        return;
    m_nSelectedId = object->m_nId;
    // Unlike SelectById, this path makes a missing draft picture, so the object has a size for
    // RenderedRect. For a clone the source object is passed in; other objects get null.
    if (!object->m_rendered.IsValid())
        object->RenderDraft(RenderSourceOf(*object));
    CFrameServices::Get().UpdateObjectParameters();
}

void CComposition::SelectById(int id)
{
    m_nSelectedId = 0;
    InvalidateCache();
    // The id is verified in the list before it is stored; an unknown one ends with no selection
    // and no parameter update.
    if (id <= 0 || !m_pObjects || !m_pObjects->FindObjectById(id))
        return;
    m_nSelectedId = id;
    CFrameServices::Get().UpdateObjectParameters();
}

CRect CComposition::RenderedRect(const CCompObject& object) const
{
    if (object.m_nId == m_nRenderingElsewhereId || !object.m_rendered.IsValid())
        return CRect();
    // Offsets are fractions of the main buffer, and the cast drops the decimals: with a buffer 800
    // wide, an offset of 0.25 gives left = 200. The size comes from the rendered picture, so the
    // rectangle is as wide as that picture whatever the main buffer's size.
    const int left = static_cast<int>(m_main.GetWidth() * object.m_dOffsetX);
    const int top = static_cast<int>(m_main.GetHeight() * object.m_dOffsetY);
    return CRect(left, top, left + object.m_rendered.GetWidth(), top + object.m_rendered.GetHeight());
}

// Tests a point in main-buffer pixels. Both edges count as inside, so a picture 100 wide at left
// 50 is hit from x = 50 to x = 150. Transparency within the picture plays no part.
bool CComposition::HitsObject(const CCompObject& object, int x, int y) const
{
    if (object.m_nId == m_nRenderingElsewhereId)
        return false;
    const CRect r = RenderedRect(object);
    if (!object.Has3DTransform())
        return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
    const int w = object.m_rendered.GetWidth(), h = object.m_rendered.GetHeight();
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The corners are fractions of the rendered size: with left 50, width 200 and a corner x of
    // 0.1, cx is 70. The test uses the upright box around the four corners, so a point in that box
    // but outside the slanted shape still hits.
    for (int i = 0; i < 4; ++i) {
        const int cx = static_cast<int>(r.left + w * object.m_corners[i].x);
        const int cy = static_cast<int>(r.top + h * object.m_corners[i].y);
        // The first corner seeds the limits; starting from the zeros would stretch the box to the
        // origin.
        minX = i ? std::min(minX, cx) : cx;
        maxX = i ? std::max(maxX, cx) : cx;
        minY = i ? std::min(minY, cy) : cy;
        maxY = i ? std::max(maxY, cy) : cy;
    }
    return minX <= x && x <= maxX && minY <= y && y <= maxY;
}

// Walks the list from index 0 and lets later hits overwrite earlier ones, so the last matching
// object wins. With shift held the walk ends at the first match instead, which reaches an object
// covered by a later one. Hidden, fully locked and unrendered objects are passed over.
void CComposition::SelectAt(int x, int y, int mode, bool shiftHeld)
{
    const int previous = m_nSelectedId;
    // With mode 0 or below the old selection survives a click that hits nothing; a positive mode
    // starts from none.
    if (mode > 0) {
        m_nSelectedId = 0;
        InvalidateCache();
    }
    bool stoppedByShift = false;
    const int count = m_pObjects ? m_pObjects->GetCount() : 0;
    for (int i = 0; i < count && !stoppedByShift; ++i) {
        const CCompObject* object = m_pObjects->GetAt(i);
        if (!object || object->m_bHide || object->m_nLock == 2 || object->m_nId == m_nRenderingElsewhereId ||
            !object->m_rendered.IsValid())
            continue;
        if (!HitsObject(*object, x, y))
            continue;
        m_nSelectedId = object->m_nId;
        stoppedByShift = shiftHeld;
    }
    // In mode 2 an existing selection can be kept or dropped but not exchanged: with 3 selected, a
    // click that lands on 5 ends with 0, and a second click can then select 5. A shift hit
    // bypasses this rule.
    if (!stoppedByShift && mode == 2 && previous != 0 && m_nSelectedId != previous)
        m_nSelectedId = 0;
    if (m_nSelectedId != 0)
        CFrameServices::Get().UpdateObjectParameters();
}

// The cache is dropped before the redraw, so the draft is not composed from data made for the old
// selection.
void CComposition::Deselect()
{
    m_nSelectedId = 0;
    InvalidateCache();
    RenderDraft();
}

CRect CComposition::GetSelectedRect() const { return GetObjectRect(m_nSelectedId); }

CRect CComposition::GetObjectRect(int id) const
{
    const CCompObject* object = (m_pObjects && id > 0) ? m_pObjects->FindObjectById(id) : nullptr;
    return object ? RenderedRect(*object) : CRect();
}

void CComposition::RerenderSelected()
{
    if (CCompObject* object = GetSelectedObject())
        object->RenderDraft(RenderSourceOf(*object));
}

void CComposition::MarkSelectedChanged()
{
    if (CCompObject* object = GetSelectedObject())
        object->MarkChanged();
}

// ---- Values of the selected object ----

#define SELECTED_VALUE(Getter, Setter, field)                                                                          \
    int CComposition::Getter() const                                                                                   \
    {                                                                                                                  \
        const CCompObject* object = GetSelectedObject();                                                               \
        return object ? object->field : 0;                                                                             \
    }                                                                                                                  \
    void CComposition::Setter(int value)                                                                               \
    {                                                                                                                  \
        if (CCompObject* object = GetSelectedObject())                                                                 \
            object->field = value;                                                                                     \
    }

// Each line generates a getter and a setter. The getter's 0 can mean either no selection or a
// stored 0. The setter stores the value without a range check, does nothing without a selection,
// and neither marks the object changed nor redraws.
SELECTED_VALUE(GetSelectedOpacity, SetSelectedOpacity, m_nOpacity)
SELECTED_VALUE(GetSelectedAmbient, SetSelectedAmbient, m_nAmbient)
SELECTED_VALUE(GetSelectedFocus, SetSelectedFocus, m_nFocus)
SELECTED_VALUE(GetSelectedBlurMode, SetSelectedBlurMode, m_nBlurMode)
SELECTED_VALUE(GetSelectedFeatherFix, SetSelectedFeatherFix, m_bFeatherFix)
SELECTED_VALUE(GetSelectedDepth, SetSelectedDepth, m_nStereoDepth)
SELECTED_VALUE(GetSelectedTiltH, SetSelectedTiltH, m_nStereoTiltH)
SELECTED_VALUE(GetSelectedTiltV, SetSelectedTiltV, m_nStereoTiltV)
#undef SELECTED_VALUE

SmudgeFix CComposition::GetSelectedSmudgeFix() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? static_cast<SmudgeFix>(object->m_nSmudgeFix) : SmudgeFix::Off;
}

void CComposition::SetSelectedSmudgeFix(SmudgeFix fix)
{
    if (CCompObject* object = GetSelectedObject())
        object->m_nSmudgeFix = static_cast<int>(fix);
}

int CComposition::GetSelectedBlendDepth() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? object->m_nBlendDepth : 0;
}

// The depth is held to 1 to 10, so 0 becomes 1 and 15 becomes 10. The getter's 0 for no selection
// therefore cannot come from a value set here.
void CComposition::SetSelectedBlendDepth(int depth)
{
    if (CCompObject* object = GetSelectedObject())
        object->m_nBlendDepth = std::clamp(depth, 1, 10);
}

void CComposition::SetSelectedSpareValue(int value)
{
    if (CCompObject* object = GetSelectedObject())
        object->m_nSpare = value;
}

int CComposition::GetSelectedShadow() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? object->m_nShadow : 0;
}

int CComposition::GetSelectedShadowOffset() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? object->m_nShadowOffset : 0;
}

void CComposition::SetSelectedShadow(int strength, int offset)
{
    if (CCompObject* object = GetSelectedObject()) {
        object->m_nShadow = strength;
        object->m_nShadowOffset = offset;
    }
}

double CComposition::GetSelectedAngle() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? object->m_dAngle : 0.0;
}

// One mirroring reverses the turning direction, so the sign of delta is reversed too; two
// mirrorings cancel out. A delta of 10 is added as -10 with one flip set and as 10 with both. The
// angle is not wrapped to a full turn.
void CComposition::RotateSelected(double delta)
{
    CCompObject* object = GetSelectedObject();
    if (!object)
        return;
    if (object->m_bFlipH)
        delta = -delta;
    if (object->m_bFlipV)
        delta = -delta;
    object->m_dAngle += delta;
    object->MarkChanged();
}

int CComposition::GetSelectedFlipH() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? object->m_bFlipH : 0;
}

int CComposition::GetSelectedFlipV() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? object->m_bFlipV : 0;
}

// Only the flag toggles and the stored angle stays as it is; RotateSelected takes the flag into
// account for later turns.
void CComposition::FlipSelectedHorizontal()
{
    if (CCompObject* object = GetSelectedObject()) {
        object->m_bFlipH = !object->m_bFlipH;
        object->MarkChanged();
    }
}

void CComposition::FlipSelectedVertical()
{
    if (CCompObject* object = GetSelectedObject()) {
        object->m_bFlipV = !object->m_bFlipV;
        object->MarkChanged();
    }
}

// Returns the unrounded position: a width of 333 and an offset of 0.3 give 99.9, where
// RenderedRect would use 99.
double CComposition::GetSelectedX() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? m_main.GetWidth() * object->m_dOffsetX : 0.0;
}

double CComposition::GetSelectedY() const
{
    const CCompObject* object = GetSelectedObject();
    return object ? m_main.GetHeight() * object->m_dOffsetY : 0.0;
}

void CComposition::SetSelectedX(double x)
{
    CCompObject* object = GetSelectedObject();
    // The width check prevents a division by zero. Pixels become a fraction before
    // placement::Offset sees them: x = 200 in a buffer 800 wide is passed on as 0.25.
    if (object && m_main.GetWidth() > 0)
        object->m_dOffsetX = placement::Offset(x / m_main.GetWidth());
}

void CComposition::SetSelectedY(double y)
{
    CCompObject* object = GetSelectedObject();
    if (object && m_main.GetHeight() > 0)
        object->m_dOffsetY = placement::Offset(y / m_main.GetHeight());
}

void CComposition::MoveSelectedTo(int x, int y)
{
    CCompObject* object = GetSelectedObject();
    if (!object || m_main.GetWidth() <= 0 || m_main.GetHeight() <= 0)
        return;
    // Without the cast this would be an integer division, and 200 / 800 would give 0 instead of
    // 0.25.
    object->m_dOffsetX = placement::Offset(static_cast<double>(x) / m_main.GetWidth());
    object->m_dOffsetY = placement::Offset(static_cast<double>(y) / m_main.GetHeight());
}

// The factors multiply the current size, so scaling by 0.5 twice leaves 0.25. ResetSelectedSize
// returns to 1.0.
void CComposition::ScaleSelected(double fx, double fy)
{
    if (CCompObject* object = GetSelectedObject()) {
        object->m_dSizeX *= fx;
        object->m_dSizeY *= fy;
        object->MarkChanged();
    }
}

// ---- Tests on the selected object ----

bool CComposition::SelectedHasKnockOutMask() const
{
    const CCompObject* object = GetSelectedObject();
    return object && object->m_knockOut.IsValid();
}

bool CComposition::IsSelectedHidden() const
{
    const CCompObject* object = GetSelectedObject();
    return object && object->m_bHide;
}

// True for both lock levels, 1 and 2; IsSelectedFullLocked tells them apart.
bool CComposition::IsSelectedLocked() const
{
    const CCompObject* object = GetSelectedObject();
    return object && object->m_nLock > 0;
}

bool CComposition::IsSelectedFullLocked() const
{
    const CCompObject* object = GetSelectedObject();
    return object && object->m_nLock == 2;
}

bool CComposition::SelectedHas3DTransform() const
{
    const CCompObject* object = GetSelectedObject();
    return object && object->Has3DTransform();
}

bool CComposition::IsSelectedShadowClone() const
{
    const CCompObject* object = GetSelectedObject();
    return object && object->m_nShadowCloneOf > 0;
}

bool CComposition::IsSelectedClone() const
{
    const CCompObject* object = GetSelectedObject();
    return object && object->IsClone();
}

bool CComposition::SelectedHasClones() const
{
    return GetSelectedObject() && m_pObjects->HasClonesOf(m_nSelectedId);
}

// ---- Commands on the selected object ----

void CComposition::ResetSelectedRotation()
{
    if (CCompObject* object = GetSelectedObject()) {
        object->m_dAngle = 0.0;
        object->MarkChanged();
    }
}

void CComposition::ResetSelectedSize()
{
    if (CCompObject* object = GetSelectedObject()) {
        object->m_dSizeX = 1.0;
        object->m_dSizeY = 1.0;
        object->MarkChanged();
    }
}

void CComposition::ResetSelected3DTransform()
{
    CCompObject* object = GetSelectedObject();
    if (!object)
        return;
    // The corners run row by row, not around the outline: index 2 lies below index 0 and index 3
    // below index 1. These values are the plain unit square, which HitsObject maps onto the
    // rendered rectangle.
    object->m_corners[0] = {0.0, 0.0};
    object->m_corners[1] = {1.0, 0.0};
    object->m_corners[2] = {0.0, 1.0};
    object->m_corners[3] = {1.0, 1.0};
    object->m_dRot3DX = object->m_dRot3DY = object->m_dRot3DZ = 0.0;
}

// Shared body of the four stacking commands; the list method to run comes in as a member pointer
// and its result is returned.
bool CComposition::ArrangeSelected(bool (CObjectList::*move)(int))
{
    if (!GetSelectedObject())
        return false;
    // The step is recorded even for an object already at that end (its undo puts it where it is).
    InvalidateCache();
    // Must come before the move, while the list still has the order that undo has to restore.
    PushZOrderUndo();
    return (m_pObjects->*move)(m_nSelectedId);
}

bool CComposition::BringSelectedForward() { return ArrangeSelected(&CObjectList::MoveUp); }

bool CComposition::SendSelectedBackward() { return ArrangeSelected(&CObjectList::MoveDown); }

bool CComposition::BringSelectedToFront() { return ArrangeSelected(&CObjectList::MoveToTop); }

bool CComposition::SendSelectedToBack() { return ArrangeSelected(&CObjectList::MoveToBottom); }

// A hidden object cannot stay selected, so a nonzero flag also clears the selection. Afterwards
// the selected-object methods no longer reach it; ShowAllObjects works on the whole list instead.
// No redraw happens here.
void CComposition::SetSelectedHidden(int flag)
{
    CCompObject* object = GetSelectedObject();
    if (!object)
        return;
    object->m_bHide = flag;
    if (flag)
        m_nSelectedId = 0;
    InvalidateCache();
}

// Writes 1 or 0, so it also replaces a full lock of 2.
void CComposition::SetSelectedLocked(int flag)
{
    if (CCompObject* object = GetSelectedObject())
        object->m_nLock = flag ? 1 : 0;
}

void CComposition::SetSelectedFullLock(int flag)
{
    CCompObject* object = GetSelectedObject();
    if (!object)
        return;
    // Level 2 makes SelectAt skip the object, and the selection is cleared to match. SelectById
    // and SelectByIndex do not look at the lock and can still select it, for instance to unlock
    // it.
    object->m_nLock = flag ? 2 : 0;
    if (flag)
        m_nSelectedId = 0;
}

void CComposition::ShowAllObjects()
{
    if (m_pObjects)
        m_pObjects->ShowAll();
    InvalidateCache();
    RenderDraft();
}

bool CComposition::CreateSelectedKnockOutMask()
{
    CCompObject* object = GetSelectedObject();
    if (!object || !m_pBackdrop)
        return false;
    // The masks live at the working size: the main buffer may hold a full-resolution render.
    object->EnsureKnockOutMask(m_nWorkWidth, m_nWorkHeight);
    return object->m_knockOut.IsValid() != 0;
}

// Copies the mask of object id to the selected object. It returns false and changes nothing when
// there is no selection, no such object or no valid mask at the source.
bool CComposition::PasteKnockOutMask(int id)
{
    CCompObject* object = GetSelectedObject();
    const CCompObject* from = (object && id > 0) ? m_pObjects->FindObjectById(id) : nullptr;
    if (!from || !from->m_knockOut.IsValid())
        return false;
    // When source and target are the same object the copy is skipped, but the redraw and the true
    // result remain.
    if (from != object)
        object->m_knockOut.Copy(from->m_knockOut);
    RenderDraft();
    return true;
}

void CComposition::RemoveSelectedKnockOutMask()
{
    CCompObject* object = GetSelectedObject();
    if (!object)
        return;
    // The mask is freed and the object marked before the redraw, so the draft is made from the
    // object without its mask.
    object->FreeKnockOutMask();
    object->MarkChanged();
    RenderDraft();
}

void CComposition::FreeKnockOutMasks()
{
    if (!m_pObjects)
        return;
    for (int i = 0; i < m_pObjects->GetCount(); ++i) {
        CCompObject* object = m_pObjects->GetAt(i);
        if (object && object->m_knockOut.IsValid())
            object->FreeKnockOutMask();
    }
}

// Paints the main picture, tinted where the mask is set, into a caller's buffer of width * height
// * 4 bytes, and gives the name and position for a label. On false none of the outputs has been
// touched.
bool CComposition::DrawKnockOutOverlay(std::uint8_t* destination, int width, int height, int& labelX, int& labelY,
                                       std::string& name) const
{
    const CCompObject* object = GetSelectedObject();
    if (!object || !destination || !object->m_knockOut.IsValid() || !m_main.IsValid())
        return false;
    const CGrayBuffer& mask = object->m_knockOut;
    // One row offset serves the mask, the main buffer and the destination, so all three must have
    // exactly the same size or the loops would run past a buffer.
    if (mask.GetWidth() != width || mask.GetHeight() != height || m_main.GetWidth() != width ||
        m_main.GetHeight() != height)
        return false;
    name = object->m_strName;
    int minX = width, maxX = -1, minY = height, maxY = -1;
    for (int y = 0; y < height; ++y) {
        // Widening to size_t before multiplying keeps the offset from overflowing int on large
        // pictures.
        const std::size_t row = static_cast<std::size_t>(width) * y;
        const std::uint8_t* m = mask.GetBits() + row;
        const std::uint8_t* s = m_main.GetBits() + row * 4;
        std::uint8_t* d = destination + row * 4;
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            const unsigned h = m[x];
            // Halving caps the tint at 127 of 256, so the picture stays visible under a full mask.
            // For h = 255 and a source value of 200, the first channel rises to 227 and the next
            // two fall to 100. For h = 0 the pixel is copied unchanged.
            const unsigned o = h / 2;
            d[0] = static_cast<std::uint8_t>((s[0] * (256 - o) + o * 255) >> 8);
            d[1] = static_cast<std::uint8_t>((s[1] * (256 - o)) >> 8);
            d[2] = static_cast<std::uint8_t>((s[2] * (256 - o)) >> 8);
            d[3] = s[3];
            // Faint mask pixels are tinted but do not stretch the box used to place the label.
            if (h > 100) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // The start values leave maxX below minX when no pixel passed the threshold. This case, or a
    // box only one pixel wide or high, still returns true but leaves labelX and labelY as the
    // caller set them.
    if (maxX - minX <= 0 || maxY - minY <= 0)
        return true;
    const int cx = minX + (maxX - minX) / 2;
    const int cy = minY + (maxY - minY) / 2;
    // The label plate covers up to 90 columns by 28 rows around the centre of the box, cut off at
    // the picture's edges.
    const int y0 = std::max(cy - 20, 0), y1 = std::min(cy + 7, height - 1);
    const int x0 = std::max(cx - 45, 0), x1 = std::min(cx + 44, width - 1);
    for (int y = y0; y <= y1; ++y) {
        std::uint8_t* d = destination + (static_cast<std::size_t>(width) * y + x0) * 4;
        for (int x = x0; x <= x1; ++x, d += 4) {
            // Works on the destination, so the plate adds to the tint already there: a first
            // channel of 200 becomes 226, and 100 in the other two becomes 75.
            d[0] = static_cast<std::uint8_t>((d[0] * 128 + 32385) >> 8);
            d[1] = static_cast<std::uint8_t>(d[1] * 3 / 4);
            d[2] = static_cast<std::uint8_t>(d[2] * 3 / 4);
        }
    }
    labelX = cx;
    // Turns the row upside down for the label, counting from the opposite edge: row 100 of 480
    // becomes 379.
    labelY = height - cy - 1;
    return true;
}
