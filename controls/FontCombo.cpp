/*
 * Lists the outline faces that fontconfig reports and draws every row in its own face.
 * FillFontList stores in each item a pointer to a LOGFONT that m_fonts owns; drawing and
 * GetSelectedLogFont read the face back through it. The delegate paints the rows of the open list
 * and the event filter paints the closed field, and both end in DrawItem, so the two look alike.
 * OnCreate has to run first, as it installs both.
 */
#include "controls/FontCombo.h"

#include "platform/qt/QtDC.h"

#include <QComboBox>
#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>

namespace {

const CFontDesc kItemFont{"Arial", -10, FW_NORMAL};

// Paints the list's items through the control's own drawing.
class CFontItemDelegate : public QStyledItemDelegate {
public:
    CFontItemDelegate(const CFontCombo* owner, QObject* parent) : QStyledItemDelegate(parent), m_owner(owner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // QRect::right() is left + width - 1, while CRect's right edge lies one past the last
        // pixel, so the edges are computed from the width and height.
        const QRect r = option.rect;
        CQtDC dc(*painter, CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
        painter->save();
        m_owner->DrawItem(dc, index.row(), CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()),
                          (option.state & QStyle::State_Selected) != 0);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), m_owner->MeasureItem());
    }

private:
    const CFontCombo* m_owner;
};

bool IsOutlineFormat(const char* format)
{
    return format && (std::string(format) == "TrueType" || std::string(format) == "CFF");
}

} // namespace

CFontCombo::CFontCombo(QWidget* parent) : CComboBox(parent) {}

CFontCombo::~CFontCombo() = default;

void CFontCombo::OnCreate()
{
    CComboBox::OnCreate();
    // The combo is the delegate's parent, so the delegate is freed with it.
    Combo()->setItemDelegate(new CFontItemDelegate(this, Combo()));
    Combo()->installEventFilter(this);
}

std::vector<std::string> CFontCombo::OutlineFamilies()
{
    std::set<std::string> names;
    // An empty pattern matches every font. The object set names the properties the results carry,
    // so one read below must be listed here.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_OUTLINE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            FcChar8* format = nullptr;
            FcBool outline = FcFalse;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
                continue;
            // The results are not checked: a missing property leaves null or FcFalse, and the face
            // is then left out.
            FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format);
            FcPatternGetBool(set->fonts[i], FC_OUTLINE, 0, &outline);
            // Type 1 faces are outlines too, so the format is tested as well. The set keeps a
            // family once even when several patterns carry its name.
            if (outline && IsOutlineFormat(reinterpret_cast<const char*>(format)))
                names.insert(reinterpret_cast<const char*>(family));
        }
        // The family strings belong to the patterns freed here; names holds copies.
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return {names.begin(), names.end()};
}

void CFontCombo::FillFontList()
{
    // The items go before the fonts, or their data would point at freed LOGFONTs.
    ResetContent();
    m_fonts.clear(); // the old items' fonts go with them
    ModifyStyle(0, CBS_SORT);
    for (const std::string& face : OutlineFamilies()) {
        auto font = std::make_unique<LOGFONT>();
        font->lfHeight = -16;
        font->lfFaceName = face;
        // In a sorted list the new item need not be the last, so its data are set by the index
        // returned.
        const int index = AddString(face);
        SetItemData(index, reinterpret_cast<std::intptr_t>(font.get()));
        // When the vector grows it moves the pointers and not the LOGFONTs, so the addresses kept
        // in the items stay valid.
        m_fonts.push_back(std::move(font));
    }
}

int CFontCombo::GetSelectedLogFont(LOGFONT* out) const
{
    const int sel = GetCurSel();
    if (sel < 0)
        return -1;
    const auto* font = reinterpret_cast<const LOGFONT*>(GetItemData(sel));
    // A null out is allowed; the index is returned all the same.
    if (font && out)
        *out = *font;
    return sel;
}

int CFontCombo::SetItemHeight(int index, int height)
{
    // Only -1, the closed field, has a settable height; rows stay at kItemHeight. The null event
    // makes resizeEvent redo the geometry without the base class: a height of 20 makes the combo
    // 26 high, or less in a lower window.
    if (index == -1) {
        m_fieldHeight = height;
        resizeEvent(nullptr);
    }
    return 0;
}

void CFontCombo::resizeEvent(QResizeEvent* event)
{
    if (event)
        CComboBox::resizeEvent(event);
    if (Combo() && m_fieldHeight > 0)
        Combo()->setGeometry(0, 0, width(), std::min(height(), m_fieldHeight + 6));
}

void CFontCombo::DrawItem(CDC& dc, int item, const CRect& rect, bool selected) const
{
    dc.SetBkMode(TRANSPARENT);
    // Filled before the range check, so that item -1 still gets its background.
    dc.FillSolidRect(rect, selected ? kSelected : 0xFFFFFF);
    if (item < 0 || item >= GetCount())
        return;
    dc.SelectFont(kItemFont);
    dc.SetTextColor(kFaceName);
    dc.DrawText(GetLBText(item), CRect(rect.left + 3, rect.top, rect.right, rect.bottom),
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // The sample: 15 points of the face (20 pixels at 96 dots per inch).
    const auto* font = reinterpret_cast<const LOGFONT*>(GetItemData(item));
    CFontDesc sample{font ? font->lfFaceName : GetLBText(item), -20, font ? font->lfWeight : FW_NORMAL,
                     font && font->lfItalic};
    const CFontDesc previous = dc.SelectFont(sample);
    dc.SetTextColor(selected ? 0xFFFFFF : 0x000000);
    // The sample starts 12 pixels down to clear the face name, which leaves it 28 of a row's 40
    // pixels.
    dc.DrawText("ABCDabcd", CRect(rect.left + 3, rect.top + 12, rect.right, rect.bottom),
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectFont(previous);
}

bool CFontCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Combo() && event->type() == QEvent::Paint) {
        PaintSelectionField();
        return true;
    }
    return CComboBox::eventFilter(watched, event);
}

void CFontCombo::PaintSelectionField()
{
    QComboBox* combo = Combo();
    QStylePainter painter(combo);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = true;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The style draws the frame and arrow; the item goes into the edit field's rectangle alone, so
    // it does not cover them.
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const CRect r(field.left(), field.top(), field.left() + field.width(), field.top() + field.height());
    CQtDC dc(painter, r);
    DrawItem(dc, GetCurSel(), r, combo->hasFocus());
}
