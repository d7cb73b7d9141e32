#pragma once

#include "dialogs/AdjustDialog.h"
#include "dialogs/HistogramCtrl.h"
#include "dialogs/OutputLevelsCtrl.h"
#include "imaging/ColorTables.h"
#include "platform/base/ColorRef.h"
#include "platform/base/Point.h"

#include <QCursor>

#include <memory>

class CLevelsSlider;
class CSkinTabCtrl;
class CValueButton;

// "Levels": per channel an input black point, gamma and white point and an output black and
// white point, shown for the tab's channel ("RGB" and "Intensity" set all three alike) with the
// picture's histogram, the transfer curves, two level sliders, five edits (the output ones with
// pop-up sliders) and two droppers that take the black or white point from a pixel anywhere on
// the screen. Slider releases, Reset and dropper picks preview at once; typing previews 400 ms
// after the last keystroke. An input black point always lies below its white point.
class CLevelsDlg : public CAdjustDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 152;
    static constexpr int kTabs = 1106, kHistogramBox = 1046, kCurveBox = 1048;
    static constexpr int kInputSlider = 1000, kOutputSlider = 1022;
    static constexpr int kInBlackEdit = 1011, kGammaEdit = 1009, kInWhiteEdit = 1012;
    static constexpr int kOutBlackEdit = 1005, kOutWhiteEdit = 1017;
    static constexpr int kOutBlackButton = 1517, kOutWhiteButton = 1518;
    static constexpr int kBlackDropper = 1055, kWhiteDropper = 1056, kReset = 1033;
    static constexpr UINT_PTR kEditTimer = 1;
    static constexpr int kEditDelayMs = 400;
    enum Tab { TabRgb = 0, TabRed = 1, TabGreen = 2, TabBlue = 3, TabIntensity = 4 };

    explicit CLevelsDlg(QWidget* parent = nullptr);
    ~CLevelsDlg() override;

    BOOL OnInitDialog() override;
    void OnHScroll(int code, int value, CWnd* sender) override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    bool OnNotify(int id, int code, CWnd* sender, LRESULT* result) override;
    void OnTimer(UINT_PTR id) override;
    void OnOK() override;

    // The current tab's channel into the histogram, the sliders and the edits.
    void LoadChannelControls();
    // The five edits from the sliders.
    void UpdateEditTexts();
    void OnReset();
    // Starts picking the black (1) or the white (2) point with the next click.
    void BeginDropper(int mode);
    // What a click in dropper mode does at the screen point.
    void PickAt(CPoint screen);
    // The mean colour of the point and its eight neighbours: from the program's own window under
    // the point as it draws itself, else from the screen where the platform allows reading it,
    // else black.
    static COLORREF SampleScreenColor(CPoint screen);

    int GetCurrentTab() const { return m_nTab; }
    int GetDropperMode() const { return m_nDropper; }
    CLevelsSlider* InputSlider() const { return m_pInSlider; }
    CLevelsSlider* OutputSlider() const { return m_pOutSlider; }
    CSkinTabCtrl* Tabs() const { return m_pTabs; }
    CHistogramCtrl& Histogram() { return m_histogram; }
    const CColorTables& Curves() const { return *m_pCurves; }
    const CColorTables& Counts() const { return m_counts; }

protected:
    void DoDataExchange() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The levels changed by a slider, or by typing (the boxes keep what was typed); at the end of
    // a change the preview follows.
    void LevelsChanged(bool typed, bool ended);
    CSkinTabCtrl* m_pTabs = nullptr;
    CLevelsSlider* m_pInSlider = nullptr;
    CLevelsSlider* m_pOutSlider = nullptr;
    CValueButton* m_pOutBlackButton = nullptr;
    CValueButton* m_pOutWhiteButton = nullptr;
    int m_nTab = TabRgb;
    int m_nDropper = 0;
    bool m_bWritingEdits = false;
    std::unique_ptr<CColorTables> m_pCurves;
    CColorTables m_counts;
    COutputLevelsCtrl m_curveBox;
    CHistogramCtrl m_histogram;
    QCursor m_dropperCursor;

    // The channels a change on the current tab writes (red, green, blue).
    bool Writes(int channel) const;
    void StoreLevels(double gamma, int inBlack, int inWhite, int outBlack, int outWhite);
    void LoadChannel(int channel);
    // Points the curve box at the curve tables.
    void ShowCurves();
    // The curve tables from the levels of the three channels (a dropper pick).
    void RebuildCurves();
    void SetDropperImages(int black, int white);
    void EndDropper();
    void OnEditChange();
};
