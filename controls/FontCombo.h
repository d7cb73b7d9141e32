#pragma once

#include "platform/base/ColorRef.h"
#include "platform/base/LogFont.h"
#include "platform/base/Rect.h"
#include "platform/qt/ComboBox.h"

#include <memory>
#include <string>
#include <vector>

class CDC;

// The font chooser of the text dialog: an owner-drawn drop-down list of the installed outline
// typefaces (TrueType and OpenType; bitmap and Type 1 faces are left out), sorted case-blind,
// each item showing the face name and a sample of the face. Every item keeps the LOGFONT of its
// face as its item data.
class CFontCombo : public CComboBox {
    Q_OBJECT
public:
    explicit CFontCombo(QWidget* parent = nullptr);
    ~CFontCombo() override;

    // Empties the list (freeing the items' fonts) and fills it with the faces fontconfig knows,
    // the program's registered faces included.
    void FillFontList();
    // Copies the selected item's font to out and returns its index; -1 (out untouched) when
    // nothing is selected.
    int GetSelectedLogFont(LOGFONT* out) const;
    int SetItemHeight(int index, int height) override;

    // Draws one item (or, for item -1, the empty selection field) in the rectangle.
    void DrawItem(CDC& dc, int item, const CRect& rect, bool selected) const;
    int MeasureItem() const { return kItemHeight; }

    // The outline faces fontconfig lists, each name once, in no particular order.
    static std::vector<std::string> OutlineFamilies();

    static constexpr int kItemHeight = 40;
    static constexpr COLORREF kSelected = 0x8080C0;
    static constexpr COLORREF kFaceName = 0xFF0000;

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::unique_ptr<LOGFONT>> m_fonts; // what the items' data point at
    int m_fieldHeight = 0;

    void PaintSelectionField();
};
