#pragma once

#include "controls/SkinDialog.h"
#include "platform/base/ColorRef.h"
#include "platform/base/LogFont.h"

#include <string>

class CCaptionBar;
class CColorSelect;
class CFontCombo;

// The "Quick Text" dialog (175): the line of a text object with its font, bold and italic, colour
// and blending type. The caller fills the members, runs DoModal and, on IDOK, reads them back.
class CQuickTextDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 175;
    static constexpr int kFontCombo = 1023;
    static constexpr int kBold = 1034;
    static constexpr int kItalic = 1035;
    static constexpr int kColorFrame = 1053;
    static constexpr int kTextCaption = 1019;
    static constexpr int kText = 1009;
    static constexpr int kBlendCaption = 1021;
    static constexpr int kOverlay = 1063;
    static constexpr int kBackgroundBlend = 1064;
    static constexpr int kTextFontHeight = 25;
    // The message for a line whose picture would be wider than a text object's picture can be.
    static constexpr const char* kLineTooLong =
        "Line Too Long\nThe line is too long for one text object. Please shorten it.";

    explicit CQuickTextDlg(QWidget* parent = nullptr);

    std::string m_strText;
    int m_bBold = 0;
    int m_bItalic = 0;
    int m_nBlendType = 0; // 0 "Overlay", 1 "Background Blend"
    COLORREF m_color = 0;
    LOGFONT m_logFont;
    std::string m_strFontFace = "Arial";

    BOOL OnInitDialog() override;
    void OnOK() override;

    CFontCombo* FontCombo() const { return m_fonts; }
    CColorSelect* ColorChooser() const { return m_colorSelect; }

protected:
    void DoDataExchange() override;

private:
    CFontCombo* m_fonts = nullptr;
    CColorSelect* m_colorSelect = nullptr;
    CCaptionBar* m_textCaption = nullptr;
    CCaptionBar* m_blendCaption = nullptr;

    int Checked(int id) const;
    void SetChecked(int id, int check);
};
