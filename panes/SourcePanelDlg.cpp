/*
 * Turns the project's object list into a strip of named thumbnails, and turns clicks, slider moves
 * and buttons into calls on the bound document. RebuildThumbnails fills the strip and m_itemIds
 * together, and the other strip methods find an object through those ids, so both must keep the
 * same order and length. News from the document comes back through OnDocumentChange, which
 * refreshes thumbnails, sliders and buttons. m_nSliderMode decides both which sliders are visible
 * and what a scroll message means. The strip methods and SetMode do nothing until their controls
 * exist.
 */
#include "panes/SourcePanelDlg.h"

#include "composition/CompObject.h"
#include "composition/ObjectList.h"
#include "controls/CaptionBar.h"
#include "controls/SkinButton.h"
#include "controls/SkinSlider.h"
#include "controls/ThumbStrip.h"
#include "imaging/Dib32.h"
#include "imaging/ImageResampler32.h"
#include "platform/base/CommandIds.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/KeyMap.h"

#include <QCursor>
#include <QEvent>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kThumbWidth = 200;
constexpr int kThumbMaxHeight = 2 * kThumbWidth;
// Height over width: a crop 400 rows high is padded to about 400 / 0.7 = 571 columns.
constexpr double kThumbAspect = 0.6999999;
constexpr int kCheckerCell = 15;
constexpr int kStripExpandedHeight = 270;
constexpr int kStripColumns = 3;

// The softness slider has three positions per unit of the brush's softness.
constexpr double kSoftnessSteps = 3.0;
// The cast drops the fraction: softness 2.5 gives 7.5 and so position 7, which SliderToSoftness
// reads back as 2.33. A whole position survives the round trip unchanged.
int SoftnessToSlider(double softness) { return static_cast<int>(softness * kSoftnessSteps); }
double SliderToSoftness(int position) { return position / kSoftnessSteps; }

using maskops::MaskOperation;

// The pixels of `source` inside [x0, x1) x [y0, y1) (rows in the buffer's own order).
CDib32 CropDib(const CDib32& source, int x0, int y0, int x1, int y1)
{
    // The upper bounds are exclusive and nothing is clamped, so the caller must pass a non-empty
    // box inside the source. Rows are packed at 4 bytes a pixel: in a source 200 wide, row 2 from
    // x0 = 10 starts at byte (2 * 200 + 10) * 4 = 1640.
    CDib32 out;
    out.CreateForOverwrite(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
        std::memcpy(out.GetBits() + static_cast<std::size_t>(y - y0) * out.GetWidth() * 4,
                    source.GetBits() + (static_cast<std::size_t>(y) * source.GetWidth() + x0) * 4,
                    static_cast<std::size_t>(x1 - x0) * 4);
    return out;
}

} // namespace

CSourcePanelDlg::CSourcePanelDlg(QWidget* parent) : CPaneDialog(kTemplateId, parent) {}

CSourcePanelDlg::~CSourcePanelDlg() = default;

// Null when the control is missing or is of another class, so callers test the result before they
// use it.
CSkinButton* CSourcePanelDlg::Button(int id) const { return qobject_cast<CSkinButton*>(GetDlgItem(id)); }

void CSourcePanelDlg::DoDataExchange()
{
    m_pSelectionCaption = BindControl<CCaptionBar>(IDC_SELECTION_CAPTION);
    m_pMaskCaption = BindControl<CCaptionBar>(IDC_MASK_CAPTION);
}

BOOL CSourcePanelDlg::OnInitDialog()
{
    CPaneDialog::OnInitDialog();

    // The badge sprite: 24-bit red, green, blue rows, top-down.
    const QImage sprite = QImage(QStringLiteral(":/bitmaps/%1.png").arg(kBadgeBitmap)).convertToFormat(QImage::Format_RGB888);
    // Copied row by row because the two images may pad their rows differently. If the sprite
    // cannot be loaded the pane still opens, and DrawBadges draws nothing when it finds no sprite
    // pixels.
    if (!sprite.isNull() && m_badges.Create(sprite.width(), sprite.height(), 24) == CImageFile::kOk)
        for (int y = 0; y < sprite.height(); ++y)
            std::memcpy(m_badges.GetBits() + y * m_badges.GetRowBytes(), sprite.constScanLine(y),
                        static_cast<std::size_t>(sprite.width()) * 3);

    if (CSkinButton* edit = Button(IDC_EDIT_SOURCE)) {
        edit->m_active = FALSE;
        edit->m_toggleLook = TRUE;
    }
    if (CSkinButton* del = Button(IDC_DELETE)) {
        del->m_active = TRUE;
        del->m_toggleLook = FALSE;
    }
    // These captions name the operations that OnMaskButton picks for the same three buttons while
    // Shift is down; the two places must be changed together.
    const std::pair<int, const char*> shiftCaptions[] = {
        {IDC_FEATHER, "Blur"}, {IDC_EXPAND, "Fuzzy.E"}, {IDC_SHRINK, "Fuzzy.S"}};
    for (const auto& [id, caption] : shiftCaptions)
        if (CSkinButton* b = Button(id))
            b->m_altCaption = caption;

    SetSliderRange(IDC_BRUSH_SIZE, 4, 200, 80, 0);
    // 150 positions at three per unit give a softness from 0 to 50.
    SetSliderRange(IDC_BRUSH_SOFTNESS, 0, 150, 0, 0);
    SetSliderRange(IDC_BRUSH_OPACITY, 0, 100, 100, 0);
    SetSliderRange(IDC_MODE_SLIDER, 0, 100, 20, 0);
    for (int id : {IDC_BRUSH_SIZE, IDC_BRUSH_SOFTNESS, IDC_BRUSH_OPACITY, IDC_MODE_SLIDER})
        SetSliderDragMode(id, TRUE, FALSE, 1.0f);
    // The mode slider takes no wheel.
    if (CWnd* mode = GetDlgItem(IDC_MODE_SLIDER))
        mode->installEventFilter(this);

    // Needs the mode slider control, without which SetMode returns at once. It leaves the three
    // brush sliders visible and hides the mode slider and the curve buttons.
    SetMode(Brush, 0);

    // The template holds only a placeholder; the strip is created in its place and the placeholder
    // is then hidden. Without a placeholder m_pStrip stays null, which is why the strip methods
    // test it.
    if (CWnd* place = GetDlgItem(IDC_STRIP_PLACE)) {
        m_pStrip = new CThumbStrip(this);
        m_pStrip->SetExpandedHeight(kStripExpandedHeight);
        m_pStrip->m_columns = kStripColumns;
        m_pStrip->m_frame = 1;
        m_pStrip->m_contextMenu = kStripMenu;
        m_pStrip->CreateInPlace(this, place);
        place->ShowWindow(SW_HIDE);
        m_pStrip->RemoveAllItems();
    }
    UpdateCurveModeButtons();
    // RebuildThumbnails does nothing before the strip exists, so a document that was bound earlier
    // gets its thumbnails here.
    if (IPaneDocument* doc = Doc()) {
        RebuildThumbnails(doc->GetPaneObjects());
        UpdateEditModeButtons(0);
    }
    return TRUE;
}

bool CSourcePanelDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the event here, so the slider never sees the wheel and its value cannot
    // change by scrolling over it.
    if (event->type() == QEvent::Wheel && watched == GetDlgItem(IDC_MODE_SLIDER))
        return true;
    return CPaneDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- thumbnails

void CSourcePanelDlg::RenderThumbnail(const CCompObject& image, int clone, int shadowClone, int hide, CImageFile& out)
{
    // Without pixels the result is a black 2 x 2 image. RebuildThumbnails takes that size as the
    // sign of an error when it names the item, so a change here has to be matched there.
    const CDib32& source = image.m_source;
    if (!source.IsValid()) {
        out.Create(2, 2, 24);
        std::memset(out.GetBits(), 0, out.GetRowBytes() * 2);
        return;
    }
    // Scaled to 200 pixels wide; a very wide source keeps at least one row. A source more than
    // twice as tall as wide is scaled to 400 rows instead (at least one column): at 200 wide a
    // sliver of a few pixels would be tens of thousands of rows, and padded to the thumbnail's
    // aspect below, gigabytes.
    const int sw = source.GetWidth(), sh = source.GetHeight();
    int tw = kThumbWidth;
    int th = std::max(1, static_cast<int>(static_cast<double>(kThumbWidth) * sh / sw));
    // A source of 1000 x 600 becomes 200 x 120. One of 100 x 1000 would become 200 x 2000, so it
    // is scaled to 40 x 400 instead. At 10 x 5000 the width works out as 0.8, which truncates to 0
    // and is raised to 1.
    if (th > kThumbMaxHeight) {
        th = kThumbMaxHeight;
        tw = std::max(1, static_cast<int>(static_cast<double>(kThumbMaxHeight) * sw / sh));
    }
    CDib32 scaled;
    CImageResampler32 resampler;
    // A blank (a lost picture) scales to zeros: its own are not read. A source of that size
    // already is copied as it is (the resampler gives nothing for it); a block it cannot have is
    // the memory exception.
    if (source.IsBlank()) {
        scaled.Create(tw, th);
    } else if (std::uint8_t* block = resampler.Rescale(source.GetBits(), sw, sh, tw, th)) {
        // The block from Rescale belongs to this function and is released with free.
        // CreateForOverwrite can throw, and the block would leak if it were not freed before the
        // exception goes on.
        try {
            scaled.CreateForOverwrite(tw, th);
        } catch (...) {
            std::free(block);
            throw;
        }
        std::memcpy(scaled.GetBits(), block, static_cast<std::size_t>(tw) * th * 4);
        std::free(block);
    } else {
        scaled.Copy(source);
    }

    // The box of the masked pixels (rows in the buffer's bottom-up order).
    const int w = scaled.GetWidth(), h = scaled.GetHeight();
    // Starts as an inside-out box, so the first pixel with a non-zero alpha sets all four edges.
    // If there is none, x1 stays at -1.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = scaled.GetBits() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x)
            if (row[x * 4 + 3]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    // With alpha zero everywhere there is no mask to show: the picture is neither cropped nor laid
    // on a checkerboard, and its colours are copied as they are.
    const bool masked = x1 >= 0;
    // The box edges are inclusive and CropDib wants exclusive ends, hence the + 1: columns 20 to
    // 59 are passed as 20 and 60 and give 40 columns. A mask that reaches all four edges is
    // neither cropped nor padded.
    if (masked && (x1 - x0 + 1 < w || y1 - y0 + 1 < h)) {
        scaled = CropDib(scaled, x0, y0, x1 + 1, y1 + 1);
        scaled.PadToAspect(kThumbAspect);
    }

    // Read again here because cropping and padding may have changed the size since w and h were
    // taken.
    const int ow = scaled.GetWidth(), oh = scaled.GetHeight();
    if (out.Create(ow, oh, 24) != CImageFile::kOk)
        throw CMemoryException();
    CDib32 board;
    if (masked) {
        board.CreateForOverwrite(ow, oh);
        // Hidden wins over clone, and a shadow clone gets the same neutral greys as an ordinary
        // source; only a visible plain clone gets the bluish board.
        const COLORREF first = hide ? RGB(112, 117, 130) : (clone && !shadowClone) ? RGB(154, 154, 193) : RGB(190, 190, 190);
        const COLORREF second = hide ? RGB(132, 137, 150) : (clone && !shadowClone) ? RGB(174, 174, 213) : RGB(220, 220, 220);
        board.FillCheckerboard(kCheckerCell, first, second);
    }
    for (int y = 0; y < oh; ++y) {
        // Buffer row y is output row oh - 1 - y (top-down).
        const std::uint8_t* px = scaled.GetBits() + static_cast<std::size_t>(y) * ow * 4;
        const std::uint8_t* bd = masked ? board.GetBits() + static_cast<std::size_t>(y) * ow * 4 : nullptr;
        std::uint8_t* dst = out.GetBits() + static_cast<std::size_t>(oh - 1 - y) * out.GetRowBytes();
        for (int x = 0; x < ow; ++x, px += 4, dst += 3) {
            // The buffer holds blue, green, red, alpha; the order is reversed when the pixel is
            // written to the output.
            int bgr[3] = {px[0], px[1], px[2]};
            if (masked) {
                const int a = px[3];
                const std::uint8_t* b = bd + x * 4;
                if (hide) {
                    // A hidden object is drawn as a grey at 60 percent of its alpha. The factor is
                    // 1.3 / 3, so the grey is 1.3 times the mean and can pass 255: opaque white
                    // gives 331 with a2 = 153, and over a board value of 150 the sum comes to 257.
                    // Without the min it would wrap to 1 in the byte.
                    const int a2 = static_cast<int>(0.6 * a);
                    const int g = static_cast<int>(0.43333333333333335 * (px[0] + px[1] + px[2]));
                    for (int c = 0; c < 3; ++c)
                        bgr[c] = std::min(255, (g * a2 + b[c] * (255 - a2)) >> 8);
                } else if (shadowClone) {
                    // The source's colours are not used, only its alpha, which darkens the board:
                    // opaque gives 0, and alpha 0 leaves 190 as 189 because the shift divides by
                    // 256 and not 255.
                    for (int c = 0; c < 3; ++c)
                        bgr[c] = (b[c] * (255 - a)) >> 8;
                } else if (clone) {
                    // A clone is drawn in grey with its blue lifted to the upper half of the
                    // range: mean 0 gives 32385 >> 8 = 126 and mean 255 gives 254. Opaque black
                    // therefore comes out as a dark blue with 125 in the blue channel.
                    const int m = (px[0] + px[1] + px[2]) / 3;
                    bgr[0] = (b[0] * (255 - a) + a * ((m * 128 + 32385) >> 8)) >> 8;
                    bgr[1] = (b[1] * (255 - a) + m * a) >> 8;
                    bgr[2] = (b[2] * (255 - a) + m * a) >> 8;
                } else {
                    for (int c = 0; c < 3; ++c)
                        bgr[c] = (px[c] * a + b[c] * (255 - a)) >> 8;
                }
            }
            dst[0] = static_cast<std::uint8_t>(bgr[2]);
            dst[1] = static_cast<std::uint8_t>(bgr[1]);
            dst[2] = static_cast<std::uint8_t>(bgr[0]);
        }
    }
}

void CSourcePanelDlg::DrawBadges(CImageFile& thumbnail, const CImageFile& sprite, int hide, int lock)
{
    const int tw = thumbnail.GetWidth(), th = thumbnail.GetHeight();
    const int sw = sprite.GetWidth(), sh = sprite.GetHeight();
    // The copy below moves 3 bytes a pixel, so other depths are refused, as are thumbnails lower
    // than the sprite or narrower than one cell.
    if (!sprite.GetBits() || !thumbnail.GetBits() || thumbnail.GetBitsPerPixel() != 24 || sh > th ||
        tw < kBadgeCell)
        return;
    // The sprite is a row of cells 13 pixels wide, and `cell` counts them from 0. One row stays
    // free under the badge: in a thumbnail 100 high, a sprite 13 high covers rows 86 to 98.
    auto draw = [&](int cell, int left) {
        for (int r = 0; r < sh; ++r) {
            const int ty = th - sh - 1 + r;
            if (ty < 0 || ty >= th)
                continue;
            const std::uint8_t* src = sprite.GetBits() + static_cast<std::size_t>(r) * sprite.GetRowBytes();
            std::uint8_t* dst = thumbnail.GetBits() + static_cast<std::size_t>(ty) * thumbnail.GetRowBytes();
            for (int c = 0; c < kBadgeCell; ++c) {
                const int sx = cell * kBadgeCell + c, tx = left + c;
                if (sx >= sw || tx < 0 || tx >= tw)
                    continue;
                const std::uint8_t* p = src + sx * 3;
                // Pure magenta marks the transparent pixels of the sprite, so the thumbnail shows
                // through there.
                if (p[0] == 255 && p[1] == 0 && p[2] == 255)
                    continue;
                std::memcpy(dst + tx * 3, p, 3);
            }
        }
    };
    if (hide)
        draw(1, 0);
    // The 14 is one cell plus a free column at the right: at a width of 100 the badge covers
    // columns 86 to 98. At the minimum width of 13 it starts at -1, and the range check in draw
    // skips that column.
    if (lock == 1)
        draw(2, tw - 14);
    else if (lock > 1)
        draw(3, tw - 14);
}

void CSourcePanelDlg::MakeItemThumbnail(const CObjectList& objects, const CCompObject& object, CImageFile& out) const
{
    // A clone shows the image of the object it clones.
    const CCompObject* image = &object;
    // Only the pixels come from the original; the clone, hidden and lock states below are still
    // the object's own. If the original is not in the list, the clone's own image is used.
    if (object.IsClone())
        if (const CCompObject* original = objects.FindObjectById(object.m_nCloneOf))
            image = original;
    RenderThumbnail(*image, object.IsClone(), object.IsShadowClone(), object.m_bHide, out);
    if (m_pStrip)
        m_pStrip->FitImageToCell(out);
    // Drawn after the fit to the cell, so that the badges keep their pixel size and sit at the
    // edges of the final image.
    DrawBadges(out, m_badges, object.m_bHide, object.m_nLock);
}

int CSourcePanelDlg::RebuildThumbnails(CObjectList* objects)
{
    if (!m_pStrip)
        return 0;
    m_pStrip->RemoveAllItems();
    m_itemIds.clear();
    // Kept as a plain pointer for the index lookups between rebuilds. The list must stay alive
    // until the next rebuild replaces it; a null list empties the strip.
    m_pObjects = objects;
    if (objects) {
        // One counter runs through all kinds, so a source, a clone and another source become
        // "Source 1", "Clone 2" and "Source 3". Null entries are skipped without using up a
        // number.
        int n = 1;
        for (int i = 0; i < objects->GetCount(); ++i) {
            CCompObject* object = objects->GetAt(i);
            if (!object)
                continue;
            CImageFile thumb;
            MakeItemThumbnail(*objects, *object, thumb);
            const char* kind = object->IsClone() ? (object->IsShadowClone() ? "Shadow %d" : "Clone %d") : "Source %d";
            if (thumb.GetWidth() == 2 && thumb.GetHeight() == 2)
                kind = "Error %d";
            char name[32];
            std::snprintf(name, sizeof name, kind, n++);
            // The label is written into the object too, so a rebuild renames the project's objects
            // by their present order.
            object->m_strName = name;
            m_pStrip->AddItem(&thumb, name, false);
            // Must follow each AddItem, since an item's position in the strip is its position in
            // m_itemIds.
            m_itemIds.push_back(object->m_nId);
        }
    }
    // The last item becomes the selected one; for an empty strip this passes -1.
    m_pStrip->SetSelection(m_pStrip->GetItemCount() - 1);
    m_pStrip->Invalidate();
    return m_pStrip->GetItemCount();
}

void CSourcePanelDlg::RedrawThumbnails(CObjectList* objects, int onlyOne, int usePressed)
{
    if (!m_pStrip || !objects)
        return;
    int k = m_pStrip->GetSelection();
    // While a click is being handled the pressed item may differ from the selected one, and
    // OnStripNotify wants the pressed one redrawn.
    if (usePressed && m_pStrip->GetPressedIndex() >= 0)
        k = m_pStrip->GetPressedIndex();
    if (k < 0)
        return;
    const int count = std::min(m_pStrip->GetItemCount(), static_cast<int>(m_itemIds.size()));
    for (int item = onlyOne ? k : 0; item < (onlyOne ? k + 1 : count); ++item) {
        if (item >= count)
            break;
        // Looked up by id in the list passed in, not by position. An item whose object is gone
        // keeps its old picture until the next rebuild.
        const CCompObject* object = objects->FindObjectById(m_itemIds[static_cast<std::size_t>(item)]);
        if (!object)
            continue;
        CImageFile thumb;
        MakeItemThumbnail(*objects, *object, thumb);
        m_pStrip->SetItem(item, &thumb, std::string());
    }
    m_pStrip->Invalidate();
}

int CSourcePanelDlg::ObjectIndexOfItem(int item) const
{
    if (!m_pObjects || item < 0 || item >= static_cast<int>(m_itemIds.size()))
        return -1;
    // Item and list positions can differ, because null entries get no item; the id joins the two.
    return m_pObjects->IndexOfId(m_itemIds[static_cast<std::size_t>(item)]);
}

int CSourcePanelDlg::ItemOfObjectIndex(int index) const
{
    const CCompObject* object = m_pObjects && index >= 0 && index < m_pObjects->GetCount() ? m_pObjects->GetAt(index) : nullptr;
    if (!object)
        return -1;
    const auto it = std::find(m_itemIds.begin(), m_itemIds.end(), object->m_nId);
    return it == m_itemIds.end() ? -1 : static_cast<int>(it - m_itemIds.begin());
}

void CSourcePanelDlg::SelectThumbnail(int index)
{
    if (!m_pStrip)
        return;
    // An index without an item arrives here as -1, which is passed on as the selection.
    m_pStrip->SetSelection(ItemOfObjectIndex(index));
    m_pStrip->Invalidate();
}

// ---------------------------------------------------------------- the document's changes

void CSourcePanelDlg::OnDocumentChange(const CDocumentChange& change)
{
    // The pane shows the list it is given, and reads nothing of it otherwise.
    using C = CDocumentChange;
    // The casts are needed because RebuildThumbnails stores the list and writes names into its
    // objects. The last lambda accepts every other kind of change, so a newly added kind compiles
    // and is ignored until it gets a line of its own.
    std::visit(Overloaded{
                   [this](const C::Sources& c) { RebuildThumbnails(const_cast<CObjectList*>(c.objects)); },
                   [this](const C::SourceThumbnails& c) {
                       RedrawThumbnails(const_cast<CObjectList*>(c.objects), c.onlyCurrent ? 1 : 0);
                   },
                   [this](const C::ThumbnailSelection& c) { SelectThumbnail(c.index); },
                   [this](const C::EditModeSet& c) { UpdateEditModeButtons(c.clone ? 1 : 0); },
                   [this](const C::ToolOptions& c) { ShowToolOptions(c.part); },
                   [this](const C::CurveModes&) { UpdateCurveModeButtons(); },
                   [this](const C::MaskShown&) { ResetHideMaskButton(); },
                   [](const auto&) {},
               },
               change.what);
}

void CSourcePanelDlg::OnDocumentBound()
{
    // Fetches the current options at binding; later ones arrive as ToolOptions changes. The panel
    // part sets the mode along with the value of the mode slider.
    ShowToolOptions(ToolOptionsPart::Panel);
    ShowToolOptions(ToolOptionsPart::Brush);
}

void CSourcePanelDlg::ShowToolOptions(ToolOptionsPart part)
{
    // The pane's own slider moves come back too, at the positions they left from.
    const IPaneDocument* doc = Doc();
    if (!doc)
        return;
    const CToolOptions& options = doc->GetToolOptions();
    switch (part) {
    case ToolOptionsPart::Brush: ShowBrushSettings(options.brushSize, options.brushSoftness, options.brushOpacity); break;
    case ToolOptionsPart::Panel: SetMode(options.panelMode, options.panelValue); break;
    // The one slider follows its option while it shows it.
    case ToolOptionsPart::PushPullSize:
        if (m_nSliderMode == PushPullSize)
            SetLiveSliderPos(options.pushPullSize);
        break;
    case ToolOptionsPart::LiveCurvature:
        if (m_nSliderMode == LiveCurvature)
            SetLiveSliderPos(options.liveCurvature);
        break;
    }
}

// ---------------------------------------------------------------- sliders and buttons from outside

void CSourcePanelDlg::ShowBrushSettings(int size, double softness, int opacity)
{
    SetSliderPos(IDC_BRUSH_SIZE, size);
    SetSliderPos(IDC_BRUSH_SOFTNESS, SoftnessToSlider(softness));
    SetSliderPos(IDC_BRUSH_OPACITY, opacity);
}

void CSourcePanelDlg::SetLiveSliderPos(int value) { SetSliderPos(IDC_MODE_SLIDER, value); }

void CSourcePanelDlg::ShowItem(int id, bool show)
{
    if (CWnd* c = GetDlgItem(id))
        c->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSourcePanelDlg::SetItemText(int id, const std::string& text)
{
    if (CWnd* c = GetDlgItem(id))
        c->SetWindowText(text);
}

// Shows the controls that belong to the mode and hides the rest. Three modes share one slider and
// differ in its caption; the value is used only by those three, so Brush ignores it.
void CSourcePanelDlg::SetMode(SourcePanelMode mode, int value)
{
    // Nothing before the window and its controls exist.
    if (!GetDlgItem(IDC_MODE_SLIDER))
        return;
    m_nSliderMode = mode;
    const bool brush = mode == Brush;
    const bool modeSlider = mode == LiveTolerance || mode == LiveCurvature || mode == PushPullSize;
    for (int id : {IDC_BRUSH_SIZE, IDC_BRUSH_SOFTNESS, IDC_BRUSH_OPACITY, IDC_SIZE_CAPTION, IDC_SOFTNESS_CAPTION,
                   IDC_OPACITY_CAPTION})
        ShowItem(id, brush);
    for (int id : {IDC_MODE_SLIDER, IDC_MODE_CAPTION})
        ShowItem(id, modeSlider);
    for (int id : {IDC_ADD_MODE, IDC_INSIDE, IDC_FROM_CURVE, IDC_SELECTION_CAPTION})
        ShowItem(id, mode == LiveCurvature);
    if (modeSlider)
        SetSliderPos(IDC_MODE_SLIDER, value);
    // The value is also stored in the document here. OnHScroll compares the slider with the stored
    // tolerance, so entering the mode does not by itself make the next scroll message apply it.
    if (mode == LiveTolerance) {
        SetItemText(IDC_MODE_CAPTION, "Live Tolerance");
        if (IPaneDocument* doc = Doc())
            doc->SetLiveTolerance(value);
    } else if (mode == LiveCurvature) {
        SetItemText(IDC_MODE_CAPTION, "Live Curvature");
        UpdateCurveModeButtons();
    } else if (mode == PushPullSize) {
        SetItemText(IDC_MODE_CAPTION, "Push/Pull Size");
    }
}

void CSourcePanelDlg::UpdateCurveModeButtons()
{
    // Without a document both flags count as 0, which shows "Inside" and "Add Mode". The captions
    // name the state in force, not what a click would change it to.
    IPaneDocument* doc = Doc();
    const int outside = doc ? doc->GetCurveOutsideMode() : 0;
    const int subtract = doc ? doc->GetCurveSubtractMode() : 0;
    if (CSkinButton* b = Button(IDC_INSIDE)) {
        b->m_active = outside;
        b->m_toggleLook = TRUE;
        b->SetWindowText(outside ? "Outside" : "Inside");
        b->Invalidate();
    }
    if (CSkinButton* b = Button(IDC_ADD_MODE)) {
        b->m_active = subtract;
        b->m_toggleLook = TRUE;
        b->SetWindowText(subtract ? "Subtract" : "Add Mode");
        b->Invalidate();
    }
}

void CSourcePanelDlg::UpdateEditModeButtons(int clone)
{
    CSkinButton* b = Button(IDC_EDIT_SOURCE);
    if (!b)
        return;
    IPaneDocument* doc = Doc();
    const EditMode mode = doc ? doc->GetEditMode() : EditMode::Composition;
    // In composition editing the caption offers the action; otherwise it tells what is being
    // edited. The knock-out mask comes before the clone flag, which only chooses between the last
    // two captions.
    if (mode == EditMode::Composition)
        b->SetWindowText("Edit Source");
    else if (doc && doc->IsEditingKnockOutMask())
        b->SetWindowText("Editing Knock-Out Mask");
    else
        b->SetWindowText(clone ? "Editing Clone Source" : "Editing Source");
    b->m_active = mode == EditMode::Source;
    b->m_toggleLook = TRUE;
    b->Invalidate();
}

void CSourcePanelDlg::ResetHideMaskButton()
{
    // Runs on the MaskShown change, so the button does not stay lit when the mask comes back by
    // some way other than a click on it.
    if (CSkinButton* b = Button(IDC_HIDE_MASK)) {
        b->m_active = FALSE;
        b->m_toggleLook = FALSE;
        b->m_focusLook = FALSE;
        b->RedrawWindow();
    }
}

// ---------------------------------------------------------------- the pane's own input

bool CSourcePanelDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    if (notifyCode != BN_CLICKED)
        return CPaneDialog::OnCommand(id, notifyCode, sender);
    // Handled before the document is fetched, so that a source can be added while the pane has
    // none bound.
    if (id == IDC_ADD_SOURCE) {
        SendFrameCommand(ID_ADD_SOURCE);
        return true;
    }
    IPaneDocument* doc = Doc();
    switch (id) {
    case IDC_EDIT_SOURCE:
        if (doc) {
            doc->SetEditMode(EditMode::Source);
            doc->FocusView();
        }
        return true;
    case IDC_HIDE_MASK:
        if (doc) {
            // The returned state, not the button's own, sets the look, so the button follows the
            // document.
            const int hidden = doc->ToggleMaskDisplay();
            if (CSkinButton* b = Button(IDC_HIDE_MASK)) {
                b->m_active = hidden;
                b->m_toggleLook = hidden;
                b->m_focusLook = FALSE;
                b->Invalidate();
            }
            doc->FocusView();
        }
        return true;
    case IDC_SAVE:
        if (doc) {
            doc->SaveSourcePng32();
            doc->FocusView();
        }
        return true;
    case IDC_DELETE:
        if (doc) {
            doc->DeleteSelected();
            doc->FocusView();
        }
        return true;
    case IDC_CLEAR:
    case IDC_FEATHER:
    case IDC_SHARPEN:
    case IDC_SHRINK:
    case IDC_EXPAND:
    case IDC_INVERT:
        OnMaskButton(id);
        return true;
    case IDC_ADD_MODE: OnCurveButton(CurveAction::ToggleSubtract); return true;
    case IDC_INSIDE: OnCurveButton(CurveAction::ToggleOutside); return true;
    case IDC_FROM_CURVE: OnCurveButton(CurveAction::SelectionFromCurve); return true;
    default: return CPaneDialog::OnCommand(id, notifyCode, sender);
    }
}

void CSourcePanelDlg::OnMaskButton(int id)
{
    IPaneDocument* doc = Doc();
    if (!doc)
        return;
    // A negative value means that the key is down.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Clear has no case of its own and comes through the default. Any other id sent here without a
    // case would clear the mask as well.
    MaskOperation op = MaskOperation::Clear;
    switch (id) {
    case IDC_FEATHER: op = shift ? MaskOperation::Blur : MaskOperation::Feather; break;
    case IDC_SHARPEN: op = MaskOperation::Sharpen; break;
    case IDC_SHRINK: op = shift ? MaskOperation::FuzzyShrink : MaskOperation::Shrink; break;
    case IDC_EXPAND: op = shift ? MaskOperation::FuzzyExpand : MaskOperation::Expand; break;
    case IDC_INVERT: op = MaskOperation::Invert; break;
    default: break;
    }
    doc->ApplyMaskOperation(op);
}

void CSourcePanelDlg::OnCurveButton(CurveAction action)
{
    IPaneDocument* doc = Doc();
    if (!doc)
        return;
    doc->CurveCommand(action);
    // After the command, because the captions are read back from the document.
    UpdateCurveModeButtons();
    doc->FocusView();
}

void CSourcePanelDlg::OnStripNotify(int item)
{
    IPaneDocument* doc = Doc();
    if (!doc || !m_pStrip)
        return;
    // May be -1, when the notification names no item or the item's object has left the list.
    const int index = ObjectIndexOfItem(item);
    if (m_pStrip->WasDoubleClicked()) {
        if (index < 0)
            return;
        // The source is made current first, so that editing starts on the one that was
        // double-clicked. If a source is already being edited, the double-click only changes which
        // one.
        doc->SelectSourceByIndex(index);
        if (doc->GetEditMode() == EditMode::Composition)
            doc->SetEditMode(EditMode::Source);
    } else if (doc->GetEditMode() == EditMode::Composition) {
        // Unlike the source branches, this one passes an index of -1 on to the document.
        doc->SelectObjectByIndex(index);
        const CRect strip = m_pStrip->GetWindowRect();
        // The arrow is placed at the strip's right edge, level with the mouse. The timer runs once
        // for 800 ms, after which OnTimer updates the views.
        doc->ShowPointerArrow(strip.right, QCursor::pos().y());
        SetTimer(kArrowTimer, kArrowTimeMs);
    } else {
        if (index < 0)
            return;
        doc->RestoreTempOriginal();
        // Comes after RestoreTempOriginal so that the thumbnail shows the source as that call left
        // it.
        RedrawThumbnails(doc->GetPaneObjects(), 1, 1);
        doc->SelectSourceByIndex(index);
        doc->FocusView();
    }
}

void CSourcePanelDlg::OnHScroll(int code, int value, CWnd* sender)
{
    IPaneDocument* doc = Doc();
    // The strip reports clicks as scroll messages too, with the item number as the value. Such a
    // message then runs on through the slider code below, which sends the present positions again.
    if (doc && sender && sender == m_pStrip)
        OnStripNotify(value);
    if (doc) {
        switch (m_nSliderMode) {
        case Brush:
            // All three positions are sent whichever slider moved. Softness is converted back to
            // the brush's units, so position 75 becomes 25.0. The last argument is 1 while the
            // thumb is being dragged.
            doc->SetBrushParameters(GetSliderPos(IDC_BRUSH_SIZE), SliderToSoftness(GetSliderPos(IDC_BRUSH_SOFTNESS)),
                                    GetSliderPos(IDC_BRUSH_OPACITY), code == SB_THUMBTRACK ? 1 : 0);
            break;
        case LiveTolerance: {
            const int tolerance = GetSliderPos(IDC_MODE_SLIDER);
            // Applied only when it differs from the document's value, so messages that leave the
            // slider where it was do not repeat the work.
            if (tolerance != doc->GetLiveTolerance())
                doc->ApplyLiveTolerance(tolerance);
            break;
        }
        case LiveCurvature: doc->SetLiveCurvature(GetSliderPos(IDC_MODE_SLIDER)); break;
        case PushPullSize: doc->SetPushPullSize(GetSliderPos(IDC_MODE_SLIDER), code == SB_THUMBTRACK ? 1 : 0); break;
        default: break;
        }
        const bool sliderMode = m_nSliderMode == Brush || m_nSliderMode == LiveTolerance ||
                                m_nSliderMode == LiveCurvature || m_nSliderMode == PushPullSize;
        // The focus goes back to the view only when the scroll ends; moving it earlier would take
        // it from the slider in the middle of a drag.
        if (sliderMode && code == SB_ENDSCROLL)
            doc->FocusView();
    }
    CPaneDialog::OnHScroll(code, value, sender);
}

void CSourcePanelDlg::OnTimer(UINT_PTR id)
{
    if (id == kArrowTimer) {
        // The timer would otherwise fire again every 800 ms; stopping it makes it a single shot
        // for each click.
        KillTimer(kArrowTimer);
        if (IPaneDocument* doc = Doc())
            doc->UpdateAllViews();
        return;
    }
    CPaneDialog::OnTimer(id);
}
