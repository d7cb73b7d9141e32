/*
 * Paints the view into a device context, for the window and the printer alike, and holds the short
 * and long notices shown over it. OnDraw is the entry: it fills the background, draws the picture
 * or the composition, then overlays, selection frame and banners, with the long notice last. What
 * lands on screen is recorded in m_layout, which is emptied and rebuilt by each paint. Drag and
 * colour previews copy the pixels already painted, tint them with the object's rendered image
 * through SampleRendered and put them back, so the picture must be drawn before them.
 */
#include "docview/ViewPainter.h"

#include "docview/ViewCommandHost.h"
#include "docview/tools/FrameGesture.h"
#include "docview/tools/FramePainter.h"
#include "docview/tools/ToolContext.h"
#include "docview/tools/ViewTool.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "controls/ArrowPainter.h"
#include "platform/base/CommandIds.h"
#include "platform/base/DC.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/base/PaintHelpers.h"
#include "platform/qt/QtDC.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace {

// Every text of the view.
const CFontDesc kViewFont{"Tahoma", -11, FW_NORMAL, false};

constexpr COLORREF kBackground = RGB(102, 107, 121);
constexpr COLORREF kClientFrame = RGB(21, 22, 26);
// Frame and handle colours of the selected object: red by default, grey in stereo mode, blue for a
// clone. DrawObjectFrame tests the clone last, so a clone stays blue in stereo mode too.
constexpr COLORREF kFrameRed = RGB(255, 0, 0);
constexpr COLORREF kFrameAnaglyph = RGB(64, 64, 64);
constexpr COLORREF kFrameClone = RGB(0, 0, 255);
constexpr COLORREF kLock = RGB(192, 192, 0);
constexpr COLORREF kFullLock = RGB(0, 192, 192);

constexpr COLORREF kBannerFrom = RGB(157, 192, 217);
constexpr COLORREF kBannerTo = RGB(90, 140, 197);
constexpr COLORREF kEscFrom = RGB(224, 170, 171);
constexpr COLORREF kEscTo = RGB(201, 129, 131);
constexpr COLORREF kNoticeUnderlay = RGB(83, 148, 228);
constexpr COLORREF kNoticeFrom = RGB(174, 205, 224);
constexpr COLORREF kNoticeTo = RGB(68, 120, 183);
constexpr COLORREF kKnockOutLabel = RGB(140, 140, 255);
constexpr COLORREF kShortNotice = RGB(196, 126, 129);
constexpr COLORREF kShortNoticeAnaglyph = RGB(192, 192, 0);
constexpr COLORREF kCaption = RGB(86, 152, 223);
constexpr COLORREF kCaptionAnaglyph = RGB(192, 192, 192);
constexpr COLORREF kMoveArrow = RGB(190, 190, 0);

// Strips blanks, tabs and line ends from both ends. A text of nothing else gives an empty string,
// caught by the npos test before substr would be called with it.
std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// A box filled black, then shrunk by one pixel and filled with a vertical gradient.
CRect DrawGradientBox(CDC& dc, CRect box, COLORREF from, COLORREF to)
{
    // The black fill survives only as a one-pixel edge. The returned rectangle is the inside of
    // that edge, so callers can place text or further boxes without painting over it.
    dc.FillSolidRect(box, RGB(0, 0, 0));
    box.DeflateRect(1, 1);
    FillRectGradient(dc, box, from, to, false);
    return box;
}

constexpr COLORREF kPointerArrow = RGB(190, 190, 0);

// Walks the screen copy `screen` (24-bit R, G, B, rows top-down) against the rendered image (B, G,
// R, alpha, rows bottom-up), scaled to the copy's size, and calls tint(d, s, alpha) for every screen
// pixel d over a source pixel s with alpha above 0. Row i of the copy, counted from its bottom,
// takes source row trunc(i * sh / H + 1) from the bottom; rows past the source are left alone.
template <class Tint>
void SampleRendered(CImageFile& screen, const CDib32& rendered, Tint tint)
{
    const int w = screen.GetWidth(), h = screen.GetHeight();
    const int sw = rendered.GetWidth(), sh = rendered.GetHeight();
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    // The source column of each screen column is worked out once and reused for every row. With w
    // = 4 and sw = 8 the table is 0, 2, 4, 6; j stays below w, so an entry stays below sw and
    // needs no range test.
    std::vector<int> columns(static_cast<std::size_t>(w));
    for (int j = 0; j < w; ++j)
        columns[static_cast<std::size_t>(j)] = static_cast<int>(static_cast<double>(j) * sw / w);
    // The copy's rows are stepped by their own byte count, not by w * 3, as 24-bit rows may carry
    // padding. Rows of four-byte pixels need none, hence sw * 4 for the source.
    const std::size_t screenStride = screen.GetRowBytes();
    const std::size_t sourceStride = static_cast<std::size_t>(sw) * 4;
    std::uint8_t* const screenBits = screen.GetBits();
    const std::uint8_t* const sourceBits = rendered.GetBits();
    for (int i = 0; i < h; ++i) {
        // The + 1 shifts the sampling up by one source row, so source row 0 is not read. With sh =
        // h = 100, i = 0 takes row 1 and i = 99 gives 100, which is past the source and leaves the
        // top screen row as it was.
        const int sy = static_cast<int>(static_cast<double>(i) * sh / h + 1.0);
        if (sy >= sh)
            continue;
        // Here i counts from the bottom while the copy is stored top-down, so the row is mirrored.
        // The source is stored bottom-up and takes sy directly.
        std::uint8_t* d = screenBits + static_cast<std::size_t>(h - 1 - i) * screenStride;
        const std::uint8_t* srcRow = sourceBits + static_cast<std::size_t>(sy) * sourceStride;
        for (int j = 0; j < w; ++j, d += 3) {
            const std::uint8_t* s = srcRow + static_cast<std::size_t>(columns[static_cast<std::size_t>(j)]) * 4;
            // Fully transparent pixels are skipped, not blended with 0: Blend divides by 256
            // rather than 255, so even alpha 0 would turn 200 into 199 and leave a faint box
            // around the object.
            const int a = s[3];
            if (a != 0)
                tint(d, s, a);
        }
    }
}

// (d * (255 - a) + x * a) >> 8
inline std::uint8_t Blend(int d, int x, int a) { return static_cast<std::uint8_t>((d * (255 - a) + x * a) >> 8); }

// A shadow clone darkens the screen by half its alpha and lifts the blue toward `blue`.
struct ShadowTint {
    // The value blue is pulled toward; a larger one gives a stronger blue cast. DrawDragPreview
    // uses 128 while re-blending and 255 while dragging.
    int blue;
    void operator()(std::uint8_t* d, const std::uint8_t*, int a) const
    {
        // Halving the alpha keeps the screen visible under an opaque shadow. For a = 255, a2 is
        // 127 and k is 128, so a channel of 200 falls to 100, while blue with a target of 255
        // becomes (25600 + 32385) >> 8 = 226.
        const int a2 = a / 2, k = 255 - a2;
        d[0] = static_cast<std::uint8_t>((d[0] * k) >> 8);
        d[1] = static_cast<std::uint8_t>((d[1] * k) >> 8);
        d[2] = static_cast<std::uint8_t>((d[2] * k + a2 * blue) >> 8);
    }
};

// The object blended over the screen with one channel (0 red, 2 blue) lifted: (x * keep + add) >> 8.
struct LiftTint {
    // keep * 255 + add must stay below 65536, or the lifted channel would leave the byte range.
    // Both pairs in use give 65025, which is 254 after the shift: 155 with 25500 lifts 0 to 99,
    // and 128 with 32385 lifts 0 to 126.
    int channel, keep, add;
    void operator()(std::uint8_t* d, const std::uint8_t* s, int a) const
    {
        // The source is stored B, G, R and is turned round here, so that channel and c index the
        // same colour in rgb and in the screen pixel.
        int rgb[3] = {s[2], s[1], s[0]};
        rgb[channel] = (rgb[channel] * keep + add) >> 8;
        for (int c = 0; c < 3; ++c)
            d[c] = Blend(d[c], rgb[c], a);
    }
};

// The view's cursors, drawn on 32 x 32 bitmaps: the glyph in black with a white outline, hot spot
// as listed.
std::array<QCursor, CViewPainter::kCursorCount> MakeCursors()
{
    struct Glyph {
        int hotX, hotY;
        std::vector<std::array<int, 4>> lines;
    };
    // The position in this list is the cursor's index in the returned array, so entries must not
    // be reordered on their own. Each holds the hot spot, then its lines as x1, y1, x2, y2 on the
    // 32 x 32 grid.
    const std::array<Glyph, CViewPainter::kCursorCount> glyphs = {{
        {15, 9, {{9, 9, 21, 9}, {9, 9, 9, 22}, {21, 9, 21, 22}, {9, 22, 21, 22}, {12, 4, 12, 9}, {15, 3, 15, 9}, {18, 4, 18, 9}}},
        {5, 19, {{5, 19, 16, 8}, {16, 8, 20, 4}, {6, 18, 17, 7}}},
        {9, 19, {{4, 14, 12, 6}, {12, 6, 20, 14}, {20, 14, 12, 22}, {12, 22, 4, 14}}},
        {15, 15, {{3, 15, 27, 15}, {15, 3, 15, 27}, {3, 15, 7, 11}, {3, 15, 7, 19}, {27, 15, 23, 11}, {27, 15, 23, 19}, {15, 3, 11, 7}, {15, 3, 19, 7}, {15, 27, 11, 23}, {15, 27, 19, 23}}},
        {16, 16, {{6, 26, 26, 6}, {26, 6, 20, 6}, {26, 6, 26, 12}, {6, 26, 12, 26}, {6, 26, 6, 20}}},
        {15, 15, {{15, 3, 15, 27}, {15, 3, 11, 7}, {15, 3, 19, 7}, {15, 27, 11, 23}, {15, 27, 19, 23}}},
        {15, 16, {{6, 6, 26, 26}, {6, 6, 12, 6}, {6, 6, 6, 12}, {26, 26, 20, 26}, {26, 26, 26, 20}}},
        {15, 15, {{3, 15, 27, 15}, {3, 15, 7, 11}, {3, 15, 7, 19}, {27, 15, 23, 11}, {27, 15, 23, 19}}},
        {14, 12, {{14, 2, 14, 22}, {4, 12, 24, 12}}},
        {14, 12, {{14, 2, 14, 22}, {4, 12, 24, 12}, {10, 24, 18, 24}, {10, 24, 10, 30}, {18, 24, 18, 30}, {10, 30, 18, 30}}},
        {13, 17, {{13, 17, 24, 6}, {22, 4, 26, 8}}},
        {8, 21, {{8, 21, 14, 10}, {14, 10, 24, 16}, {24, 16, 18, 27}, {18, 27, 8, 21}}},
        {10, 11, {{10, 11, 26, 27}, {10, 5, 10, 17}, {4, 11, 16, 11}}},
        {15, 12, {{8, 12, 15, 5}, {15, 5, 22, 12}, {22, 12, 15, 19}, {22, 12, 25, 9}, {22, 12, 19, 9}}},
        {3, 2, {{3, 2, 3, 20}, {3, 2, 16, 15}, {3, 20, 8, 15}, {8, 15, 16, 15}}},
    }};
    std::array<QCursor, CViewPainter::kCursorCount> cursors;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The white pass comes first with a pen of 3, then the black one with a pen of 1 over it,
        // which leaves a white rim on both sides. All white lines are drawn before the first black
        // one, so no outline cuts through a crossing stroke.
        for (int pass = 0; pass < 2; ++pass) {
            p.setPen(QPen(pass ? Qt::black : Qt::white, pass ? 1 : 3));
            for (const auto& l : glyphs[i].lines)
                p.drawLine(l[0], l[1], l[2], l[3]);
        }
        // The painter has to let go of the image before it is turned into a pixmap.
        p.end();
        cursors[i] = QCursor(QPixmap::fromImage(image), glyphs[i].hotX, glyphs[i].hotY);
    }
    return cursors;
}

} // namespace

// The cursors are built from pixmaps, which Qt allows only once the application object exists, so
// the painter cannot be created before it.
CViewPainter::CViewPainter(IToolContext& tools, IViewCommandHost& host)
    : m_tools(tools), m_host(host), m_cursors(MakeCursors())
{
    RegisterCommands();
}

void CViewPainter::RegisterCommands()
{
    OnCommand(ID_FILE_PRINT, [this](unsigned) {
        QPrinter printer;
        QPrintDialog dialog(&printer, m_host.Window());
        if (dialog.exec() == QDialog::Accepted)
            PrintTo(printer);
    });
    // Prints without asking: a QPrinter made with no further settings stands for the default
    // printer.
    OnCommand(ID_FILE_PRINT_DIRECT, [this](unsigned) {
        QPrinter printer;
        PrintTo(printer);
    });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this](unsigned) {
        QPrintPreviewDialog preview(m_host.Window());
        // The preview asks for its pages through this signal and may do so repeatedly, for
        // instance after a change of page layout. Each request paints afresh into the preview's
        // own printer.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, m_host.Window(),
                         [this](QPrinter* p) { CGuardedApplication::Reporting([&] { PrintTo(*p); }); });
        preview.exec();
    });
}

// ---------------------------------------------------------------- notices

void CViewPainter::ShowShortNotice(const std::string& text)
{
    // Only stores the text and restarts its time; no repaint is requested here. The text appears
    // when a later paint reaches DrawShortNotice, which also uses it up.
    m_strShortNotice = text;
    m_nNoticeExpired = 0;
    m_host.ExpireNoticesLater(static_cast<int>(NoticeLength::Short));
}

void CViewPainter::ShowTransientMessage(const std::string& text)
{
    // The text is kept across paints, unlike the short notice, and DrawLongNotice shows it until
    // the expired flag is set.
    m_strLongNotice = text;
    m_nNoticeExpired = 0;
    m_host.ExpireNoticesLater(static_cast<int>(NoticeLength::Long));
}

void CViewPainter::ExpireNotices()
{
    // Expiry only sets a flag that both kinds of notice share, then asks for a repaint. The paint
    // code tests the flag, so nothing disappears from the window until that repaint has run.
    m_nNoticeExpired = 1;
    m_host.Invalidate();
}

void CViewPainter::DropExpiredNotice()
{
    if (m_nNoticeExpired)
        m_strShortNotice.clear();
}

// ---------------------------------------------------------------- painting

void CViewPainter::PrintTo(QPrinter& printer)
{
    const QWidget* window = m_host.Window();
    // The printer is set to the window's resolution so that the pixel sizes used by the drawing
    // code come out at their screen proportions; 96 stands in when the window reports none. It has
    // to be set before begin to take effect.
    printer.setResolution(window->logicalDpiX() > 0 ? window->logicalDpiX() : 96);
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // The page gets the view's client rectangle, the same one OnDraw lays everything out in, so
    // the print shows what the window shows.
    CQtDC dc(painter, m_host.ClientRect());
    dc.SetPrinting(true);
    OnDraw(dc);
    painter.end();
}

void CViewPainter::OnDraw(CDC& dc)
{
    const CRect client = m_host.ClientRect();
    dc.FillSolidRect(client, kBackground);
    dc.FrameRect(client, kClientFrame);
    // The view font is selected before anything is drawn or measured, and the former one is put
    // back at the end. DrawLongNotice relies on it, since it sizes its box from the text.
    const CFontDesc oldFont = dc.SelectFont(kViewFont);

    // Parts not drawn in this paint must leave no rectangles behind from the last one, so the
    // layout is emptied even when no document is open.
    m_layout.Clear();

    // The liquify dialog covers the view.
    if (IViewDocument* document = m_host.Document(); document && !m_host.IsLiquifyOpen()) {
        if (m_host.IsComposition() && document->IsCompositionRenderingAside()) {
            // The picture kept while the composition renders aside, without the selection and the
            // tools' overlays, which read the composition.
            DrawViewImage(dc, *document);
        } else if (m_host.IsComposition()) {
            DrawComposition(dc, m_tools.Mapping().DrawingArea());
            DrawDraftNotice(dc, client);
            DrawFullResolutionBanner(dc, client);
        } else if (DrawViewImage(dc, *document)) {
            // Without a picture nothing is drawn, the tools' overlays neither.
            m_host.DrawSourceOverlays(dc);
        }
    }
    // Drawn outside the document test and after everything else, so a message also shows over an
    // empty view or while the liquify dialog is open.
    DrawLongNotice(dc, client);
    dc.SelectFont(oldFont);
}

bool CViewPainter::DrawViewImage(CDC& dc, IViewDocument& document)
{
    CDib32& image = document.GetViewImage();
    // The scroll bars are told that there is no picture, and false keeps the caller from drawing
    // overlays over nothing.
    if (!image.IsValid()) {
        m_host.MatchScrollBars(nullptr);
        return false;
    }
    m_host.MatchScrollBars(&image);
    // Fetched after MatchScrollBars, as in DrawComposition, since the scroll ranges may move the
    // picture's origin.
    const CViewMapping mapping = m_tools.Mapping();
    const CPoint o = mapping.ImageOrigin();
    dc.SetStretchBltMode(COLORONCOLOR);
    image.StretchDrawAll(dc, o.x, o.y, o.x + mapping.ToViewLength(image.GetWidth()),
                         o.y + mapping.ToViewLength(image.GetHeight()));
    return true;
}

void CViewPainter::DrawComposition(CDC& dc, const CRect& area)
{
    IViewDocument* document = m_host.Document();
    CComposition* comp = document->GetComposition();
    CDib32* image = &document->GetViewImage();
    if (!image || !image->IsValid())
        return;
    m_host.MatchScrollBars(image);
    // The mapping after the scroll ranges, which may move the offsets.
    const CViewMapping mapping = m_tools.Mapping();
    const int zw = mapping.ToViewLength(image->GetWidth());
    const int zh = mapping.ToViewLength(image->GetHeight());
    const CPoint o = mapping.ImageOrigin();
    dc.SetStretchBltMode(COLORONCOLOR);

    CViewTool& tool = m_tools.CurrentToolObject();
    // The knock-out overlay replaces the picture only in the draft, outside stereo mode, for an
    // unlocked object, when the overlay is switched on and the tool shows the selection.
    const bool overlay = comp && comp->SelectedHasKnockOutMask() && !m_host.IsFullResolution() &&
                         m_host.ShowsKnockOutOverlay() &&
                         !comp->IsSelectedLocked() && tool.ShowsSelection() && !comp->IsStereoMode();
    bool drawn = false;
    if (overlay) {
        m_knockOutOverlay.Create(image->GetWidth(), image->GetHeight());
        int lx = 0, ly = 0;
        std::string name;
        // Fills the overlay's pixels and hands back the label's place in image pixels and its
        // name. If it returns false, drawn stays false and the plain picture is painted below
        // instead.
        if (comp->DrawKnockOutOverlay(m_knockOutOverlay.GetBits(), image->GetWidth(), image->GetHeight(), lx, ly,
                                      name)) {
            m_knockOutOverlay.StretchDrawAll(dc, o.x, o.y, o.x + zw, o.y + zh);
            drawn = true;
            // A place below 1 in either direction means no label. Otherwise two lines are centred
            // on the point, the name 15 pixels under the title.
            if (lx >= 1 && ly >= 1) {
                dc.SetBkMode(TRANSPARENT);
                dc.SetTextColor(kKnockOutLabel);
                const CPoint p = mapping.ImageToView({lx, ly});
                CRect label(p.x - 70, p.y - 10, p.x + 70, p.y + 10);
                dc.DrawText("Knock-Out Mask", label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                label.OffsetRect(0, 15);
                dc.DrawText("(" + name + ")", label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
    } else {
        // The overlay bitmap is as large as the picture, so it is released as soon as the overlay
        // is not wanted.
        m_knockOutOverlay.Free();
    }
    if (!drawn)
        image->StretchDrawAll(dc, o.x, o.y, o.x + zw, o.y + zh);

    if (comp && tool.WorksIn(false))
        tool.DrawOverlay(dc);
    // The selection comes after the tool's overlay and so lies on top of it. An empty rectangle
    // means there is nothing to frame, and a pending pointer arrow then stays pending.
    if (comp && tool.ShowsSelection()) {
        const CRect selected = comp->GetSelectedRect();
        if (!selected.IsRectEmpty()) {
            const CRect rect = mapping.ImageRectToView(selected);
            DrawPointerArrow(dc, rect, area);
            DrawObjectFrame(dc, rect);
        }
    }
    if (m_tools.IsReblending())
        DrawProgressCaption(dc);
}

void CViewPainter::DrawObjectFrame(CDC& dc, CRect frame)
{
    // The cases below are tested in order and the first match ends the method: colour dialog,
    // hidden, locked, a frame drawn by the tool itself, and last the ordinary frame with handles.
    // Only the caller checks that a composition exists.
    if (m_host.IsFullResolution())
        return;
    CComposition* comp = m_host.Document()->GetComposition();
    // The centre is taken before a drag replaces the frame, so the move arrow can run from the
    // object's old centre to the new one.
    const int cx = (frame.left + frame.right) / 2;
    const int cy = (frame.top + frame.bottom) / 2;
    const bool alt = m_tools.AltHeld();
    const int shadowClone = comp->IsSelectedShadowClone() ? 1 : 0;
    const int clone = comp->IsSelectedClone() ? 1 : 0;
    CViewTool& tool = m_tools.CurrentToolObject();
    CFrameGesture* gesture = tool.Gesture();
    const int moved = gesture ? gesture->moved : 0;
    // A colour dialog on the object shows it alone; on the backdrop or the source, no frame.
    const CViewAdjustments::Target adjusted = m_host.AdjustTarget();
    if (adjusted == CViewAdjustments::Target::Object) {
        DrawAdjustPreview(dc, frame);
        return;
    }
    if (adjusted != CViewAdjustments::Target::None)
        return;
    if (comp->IsSelectedHidden()) {
        dc.FrameRect(frame, kFrameRed);
        dc.SelectPenColor(kFrameRed);
        dc.MoveTo(frame.left, frame.top);
        dc.LineTo(frame.right, frame.bottom);
        dc.MoveTo(frame.right, frame.top);
        dc.LineTo(frame.left, frame.bottom);
        // A notice already waiting takes precedence over the word Hidden, whereas the lock texts
        // below replace it.
        if (m_strShortNotice.empty())
            m_strShortNotice = "Hidden";
        DrawShortNotice(dc, frame);
        return;
    }
    if (comp->IsSelectedLocked()) {
        const bool full = comp->IsSelectedFullLocked();
        dc.FrameRect(frame, full ? kFullLock : kLock);
        if (m_tools.IsButtonHeld() && !comp->SelectedHas3DTransform())
            DrawDragPreview(dc, frame, shadowClone, clone, moved);
        m_strShortNotice = full ? "Full Lock" : "Locked";
        DrawShortNotice(dc, frame);
        // A locked object is not dragged.
        if (gesture)
            gesture->handle = -1;
        return;
    }
    // True means that the tool has drawn the frame its own way; handles, drag preview and notice
    // are then left out here.
    if (tool.DrawFrame(dc, frame))
        return;
    if (m_tools.IsButtonHeld() && !alt) {
        // The dragged rectangle counts only while a handle is held and the rectangle is not empty;
        // otherwise the preview stays on the object's own place.
        if (gesture && gesture->handle >= 0 && !gesture->drag.IsRectEmpty())
            frame = gesture->drag;
        // The preview stretches the rendered image into an upright rectangle, so an object with a
        // 3D transform gets only the perspective outline drawn below.
        if (!comp->SelectedHas3DTransform())
            DrawDragPreview(dc, frame, shadowClone, clone, moved);
        if (gesture && gesture->moveArrow)
            CArrowPainter().DrawHorizontalArrow(dc, cx, cy, (frame.left + frame.right) / 2,
                                                (frame.top + frame.bottom) / 2, kMoveArrow);
    }
    COLORREF c = kFrameRed;
    if (comp->IsStereoMode())
        c = kFrameAnaglyph;
    if (clone)
        c = kFrameClone;
    if (comp->SelectedHas3DTransform())
        if (const CCompObject* object = comp->GetSelectedObject())
            m_layout.quad = CFramePainter::DrawPerspective(dc, *object, frame, 0, m_tools.IsReblending(), false, -1,
                                                           m_host.ClientRect());
    // During a re-blend no frame or handles are drawn or recorded, only the notice, if one is
    // waiting.
    if (m_tools.IsReblending()) {
        DrawShortNotice(dc, frame);
        return;
    }
    dc.FrameRect(frame, c);
    m_layout.frame = frame;
    const int mx = (frame.left + frame.right) / 2;
    const int my = (frame.top + frame.bottom) / 2;
    // The order is the handle's index: the corners clockwise from top left, then the middles of
    // the top, right, bottom and left sides. For a frame of 10, 20, 110, 60 handle 0 is the box 6,
    // 16, 14, 24 and handle 5 is centred on 110, 40.
    const std::array<CPoint, 8> points = {{{frame.left, frame.top}, {frame.right, frame.top},
                                           {frame.right, frame.bottom}, {frame.left, frame.bottom},
                                           {mx, frame.top}, {frame.right, my}, {mx, frame.bottom}, {frame.left, my}}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        m_layout.handles[i] = CRect(points[i].x - 4, points[i].y - 4, points[i].x + 4, points[i].y + 4);
        dc.FillSolidRect(m_layout.handles[i], c);
    }
    DrawShortNotice(dc, m_layout.frame);
}

void CViewPainter::DrawShortNotice(CDC& dc, const CRect& rect)
{
    if (m_strShortNotice.empty())
        return;
    // The spaces put back after trimming widen the opaque text background by a small margin on
    // both sides.
    const std::string text = " " + Trim(m_strShortNotice) + " ";
    CComposition* comp = m_host.Composition();
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(comp && comp->IsStereoMode() ? kShortNoticeAnaglyph : kShortNotice);
    dc.SetTextColor(RGB(0, 0, 0));
    // The text area reaches 100 pixels past the frame on both sides, so a notice on a narrow
    // object is not cut off.
    dc.DrawText(text, CRect(rect.left - 100, rect.top, rect.right + 100, rect.bottom),
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetBkMode(TRANSPARENT);
    // A short notice is good for one paint. Callers that want it to last must save it first, as
    // DrawKeptNotice does.
    m_strShortNotice.clear();
}

// The short notice stays for the following paints until its time is up; then it is emptied.
void CViewPainter::DrawKeptNotice(CDC& dc, const CRect& rect)
{
    if (m_strShortNotice.empty())
        return;
    if (m_nNoticeExpired) {
        m_strShortNotice.clear();
        return;
    }
    // DrawShortNotice empties the member, so the text is saved around the call and put back for
    // the next paint.
    const std::string kept = m_strShortNotice;
    DrawShortNotice(dc, rect);
    m_strShortNotice = kept;
}

void CViewPainter::DrawProgressCaption(CDC& dc)
{
    if (!m_tools.IsReblending())
        return;
    // The text sits on the bottom edge of a strip lifted off the progress area and widened by 100
    // on both sides. An area from 300 to 310 gives a strip from 282 to 302.
    CRect t = m_host.ProgressArea();
    t.OffsetRect(0, -8);
    t.top -= 10;
    t.InflateRect(100, 0);
    std::string caption = m_host.TakeProgressCaption();
    if (caption.empty())
        caption = "Blending...";
    CComposition* comp = m_host.Composition();
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(comp && comp->IsStereoMode() ? kCaptionAnaglyph : kCaption);
    dc.DrawText(" " + Trim(caption) + " ", t, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
}

void CViewPainter::DrawDraftNotice(CDC& dc, const CRect& client)
{
    // Shown only when the draft is magnified beyond 1:1; a fitted view does not get it, whatever
    // its zoom.
    if (m_host.IsFit() || m_host.IsFullResolution() || !(m_tools.Mapping().Zoom() > 1.0))
        return;
    const int cx = (client.left + client.right) / 2;
    CRect box(cx - 200, client.top + 4, cx + 200, client.top + 39);
    box.OffsetRect(0, 1);
    box = DrawGradientBox(dc, box, kBannerFrom, kBannerTo);
    box.top += 2;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText("You are working in Draft Mode.\nTo preview Full Resolution use Composition - Render Full Resolution",
                box, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

void CViewPainter::DrawFullResolutionBanner(CDC& dc, const CRect& client)
{
    if (!m_host.IsFullResolution() || m_tools.CurrentTool() != Hand)
        return;
    const int cx = (client.left + client.right) / 2;
    CRect box(cx - 100, client.top, cx + 100, client.top + 25);
    box.OffsetRect(0, 1);
    box = DrawGradientBox(dc, box, kBannerFrom, kBannerTo);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText("      Full Resolution Quality", box, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The Esc box keeps its place in m_rcBanner, black edge included. In a client 800 wide the
    // banner's inside is 301 to 499, so the box runs from 454 to 494; the banner text is
    // left-aligned to stay clear of it.
    m_rcBanner = CRect(box.right - 45, box.top + 2, box.right - 5, box.bottom - 2);
    const CRect esc = DrawGradientBox(dc, m_rcBanner, kEscFrom, kEscTo);
    dc.DrawText("Esc", esc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CViewPainter::DrawLongNotice(CDC& dc, const CRect& client)
{
    if (m_strLongNotice.empty() || m_nNoticeExpired)
        return;
    const int cx = (client.left + client.right) / 2;
    CRect measure(0, 0, 0, 0);
    // This call draws nothing and only widens the empty rectangle to the text. A text 180 wide
    // gives h = 100, a box of 200 with 10 pixels to spare on both sides.
    dc.DrawText(m_strLongNotice, measure, DT_CALCRECT | DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    const int h = (measure.Width() + 20) / 2;
    CRect box(cx - h, client.top + 4, cx + h, client.top + 29);
    box.OffsetRect(0, 1);
    dc.FillSolidRect(box, RGB(0, 0, 0));
    box.DeflateRect(1, 1);
    dc.FillSolidRect(box, kNoticeUnderlay);
    FillRectGradient(dc, box, kNoticeFrom, kNoticeTo, false);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(m_strLongNotice, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---------------------------------------------------------------- previews


void CViewPainter::DrawDragPreview(CDC& dc, const CRect& r, int shadowClone, int clone, int moved)
{
    CComposition* comp = m_host.Document()->GetComposition();
    const CDib32* rendered = comp->GetSelectedRendered();
    if (!rendered || !rendered->IsValid() || r.Width() <= 0 || r.Height() <= 0)
        return;
    // Takes what is already painted under the object, one pixel lower than the frame. The final
    // Draw must use the same offset, or the untinted background would shift with it. If the copy
    // fails, the screen is left as it is.
    if (m_scratch.GrabFromDC(dc, r.left, r.top + 1, r.right, r.bottom + 1) != CImageFile::kOk)
        return;
    // Screen bytes are R, G, B; source bytes B, G, R, A.
    if (m_tools.IsReblending()) {
        if (shadowClone) {
            SampleRendered(m_scratch, *rendered, ShadowTint{128});
        } else {
            // Blue is lifted for a clone, red for any other object.
            SampleRendered(m_scratch, *rendered, LiftTint{clone ? 2 : 0, 155, 25500});
        }
    } else if (!moved) {
        // Pressed, not moved yet: the opaque part of the object is marked in one channel.
        const int tinted = clone || shadowClone ? 2 : 0;
        SampleRendered(m_scratch, *rendered, [tinted](std::uint8_t* d, const std::uint8_t*, int a) {
            // Only pixels with alpha above 90 are marked, so soft edges stay untinted. The
            // object's own colours are not used: the channel is lifted from 0 to 74 and from 255
            // to 254.
            if (a > 90)
                d[tinted] = static_cast<std::uint8_t>((d[tinted] * 180 + 19125) >> 8);
        });
    } else if (shadowClone) {
        SampleRendered(m_scratch, *rendered, ShadowTint{255});
    } else {
        SampleRendered(m_scratch, *rendered, LiftTint{clone ? 2 : 0, 128, 32385});
    }
    m_scratch.Draw(dc, CPoint(r.left, r.top + 1));
}

void CViewPainter::DrawAdjustPreview(CDC& dc, const CRect& r)
{
    CComposition* comp = m_host.Document()->GetComposition();
    const CDib32* rendered = comp->GetSelectedRendered();
    if (!rendered || !rendered->IsValid())
        return;
    const CRect r2(r.left, r.top + 1, r.right, r.bottom + 1);
    CRect outer = r2;
    outer.InflateRect(5, 5);
    // The white mat is painted before the copy is taken, so the object is blended over white and
    // not over the composition. It stands 5 pixels out on every side, with a black edge.
    dc.FillSolidRect(outer, RGB(255, 255, 255));
    dc.FrameRect(outer, RGB(0, 0, 0));
    m_layout.frame = r2;
    if (r2.Width() <= 0 || r2.Height() <= 0)
        return;
    if (m_scratch.GrabFromDC(dc, r2.left, r2.top, r2.right, r2.bottom) != CImageFile::kOk)
        return;
    SampleRendered(m_scratch, *rendered, [](std::uint8_t* d, const std::uint8_t* s, int a) {
        d[0] = Blend(d[0], s[2], a);
        d[1] = Blend(d[1], s[1], a);
        d[2] = Blend(d[2], s[0], a);
    });
    m_scratch.Draw(dc, CPoint(r2.left, r2.top));
}

void CViewPainter::DrawPointerArrow(CDC& dc, const CRect& frame, const CRect& area)
{
    int x = 0, y = 0;
    IViewDocument* document = m_host.Document();
    // The position comes in screen coordinates and is given once: it is cleared at the end even
    // when there was too little room for an arrow.
    if (!document->GetPointerArrow(x, y))
        return;
    const CPoint p = m_tools.ScreenToClient(CPoint(x, y));
    const int my = (frame.top + frame.bottom) / 2;
    CArrowPainter arrow;
    // The sign of x tells the side the arrow starts from: 0 or less means the left edge,
    // everything else the right. On the left it is drawn only if frame.left is at least 56, so
    // that more than 50 pixels remain.
    if (p.x <= 0) {
        // A pane left of the view.
        if (frame.left - 5 > 50)
            arrow.DrawHorizontalArrow(dc, 0, p.y, frame.left - 5, my, kPointerArrow);
    } else if (area.right - frame.right + 5 > 50) {
        arrow.DrawHorizontalArrow(dc, area.right, p.y, frame.right + 5, my, kPointerArrow);
    }
    document->ClearPointerArrow();
}
