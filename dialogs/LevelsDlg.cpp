#include "dialogs/LevelsDlg.h"

#include "composition/WaitCursor.h"
#include "controls/LevelsSlider.h"
#include "controls/SkinButton.h"
#include "controls/SkinTabCtrl.h"
#include "controls/ValueButton.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace {

// A gamma of exactly 0 loads as 0.1; a slider gamma not above 0 stands for gamma 10.
constexpr double kMinGamma = 0.1;
constexpr double kMaxGamma = 10.0;

// A 16 x 16 eyedropper drawn in `fill` on the mask colour; the pressed look has a light square.
QImage DropperStrip(QColor fill)
{
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int image = 0; image < 2; ++image) {
        const int x0 = image * 16;
        if (image == 1)
            p.fillRect(x0 + 1, 1, 14, 14, QColor(255, 255, 200));
        p.setPen(Qt::black);
        p.setBrush(fill);
        const QPoint body[] = {{x0 + 2, 13}, {x0 + 9, 6}, {x0 + 10, 7}, {x0 + 3, 14}};
        p.drawPolygon(body, 4);
        p.drawRect(x0 + 9, 2, 4, 4);
        p.drawLine(x0 + 8, 5, x0 + 11, 8);
    }
    return strip;
}

// The dropper pointer: the pipette with its tip, the hot spot, at the bottom-left.
QCursor MakeDropperCursor()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(QPen(pass ? Qt::black : Qt::white, pass ? 1 : 3));
        p.drawLine(1, 18, 12, 7);
        p.drawLine(12, 7, 16, 3);
        p.drawLine(10, 5, 15, 10);
    }
    return QCursor(QPixmap::fromImage(image), 1, 18);
}

// Gamma as the edit shows it: "%.2G" of 1 / slider gamma, or of 10 when that is not above 0.
std::string GammaText(double sliderGamma)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2G", sliderGamma > 0 ? 1.0 / sliderGamma : 10.0);
    return text;
}

} // namespace

CLevelsDlg::CLevelsDlg(QWidget* parent)
    : CAdjustDialog(IDD, parent), m_pCurves(std::make_unique<CColorTables>()), m_dropperCursor(MakeDropperCursor())
{
}

CLevelsDlg::~CLevelsDlg() = default;

void CLevelsDlg::DoDataExchange()
{
    m_pTabs = BindControl<CSkinTabCtrl>(kTabs);
    m_pOutSlider = BindControl<CLevelsSlider>(kOutputSlider);
    m_pInSlider = BindControl<CLevelsSlider>(kInputSlider);
}

BOOL CLevelsDlg::OnInitDialog()
{
    for (int id : {kInputSlider, kOutputSlider, kOutBlackButton, kOutWhiteButton})
        ExcludeFromSkinning(id);
    CSkinDialog::OnInitDialog();

    m_pOutBlackButton = new CValueButton(this);
    if (m_pOutBlackButton->SubclassDlgItem(kOutBlackButton, this))
        m_pOutBlackButton->AttachToEdit(GetControl(kOutBlackEdit), 0.0, 255.0);
    m_pOutWhiteButton = new CValueButton(this);
    if (m_pOutWhiteButton->SubclassDlgItem(kOutWhiteButton, this))
        m_pOutWhiteButton->AttachToEdit(GetControl(kOutWhiteEdit), 0.0, 255.0);

    const std::pair<int, QColor> droppers[] = {{kBlackDropper, Qt::black}, {kWhiteDropper, Qt::white}};
    for (const auto& [id, colour] : droppers)
        if (auto* b = qobject_cast<CSkinButton*>(GetControl(id))) {
            b->m_highlight = TRUE;
            b->SetImageList(DropperStrip(colour), 16, RGB(255, 0, 255));
            b->SetImageIndex(0);
        }

    CWaitCursor wait;
    if (CWnd* box = GetDlgItem(kHistogramBox)) {
        m_histogram.Create(box->GetRectInParent(), this);
        m_histogram.raise();
    }
    if (m_pPristine && m_nWidth > 0 && m_nHeight > 0) {
        // Counted in the pixels' byte order (blue, green, red): the first table holds blue.
        m_counts.ComputeHistogram(m_pPristine, m_nWidth, m_nHeight, 4);
        m_histogram.SetHistograms(m_counts.GetBlueTable(), m_counts.GetGreenTable(), m_counts.GetRedTable(),
                                  m_counts.GetFourthTable(), 255);
    }
    if (CWnd* box = GetDlgItem(kCurveBox)) {
        m_curveBox.Create(box->GetRectInParent(), this);
        m_curveBox.raise();
    }
    // The curve tables start as the identity, whatever the levels: they change only on a dropper
    // pick or Reset.
    ShowCurves();
    if (m_pOutSlider)
        m_pOutSlider->m_outputMode = TRUE;
    UpdateEditTexts();
    if (m_pTabs) {
        for (const char* name : {"RGB", "Red", "Green", "Blue", "Intensity"})
            m_pTabs->InsertItem(m_pTabs->GetItemCount(), name);
        m_pTabs->SetCurSel(0);
    }
    LoadChannelControls();
    ApplyPreview();
    m_curveBox.Invalidate();
    RestorePosition();
    return TRUE;
}

bool CLevelsDlg::Writes(int channel) const
{
    return m_nTab == TabRgb || m_nTab == TabIntensity || m_nTab - 1 == channel;
}

void CLevelsDlg::LoadChannel(int channel)
{
    double& gamma = m_adjust.m_dGamma[channel];
    if (gamma == 0.0)
        gamma = kMinGamma;
    if (m_pInSlider) {
        m_pInSlider->m_black = m_adjust.m_nInBlack[channel];
        m_pInSlider->m_white = m_adjust.m_nInWhite[channel];
        m_pInSlider->m_gamma = 1.0 / gamma;
        m_pInSlider->UpdateMidFromGamma();
    }
    if (m_pOutSlider) {
        m_pOutSlider->m_black = m_adjust.m_nOutBlack[channel];
        m_pOutSlider->m_white = m_adjust.m_nOutWhite[channel];
    }
}

void CLevelsDlg::LoadChannelControls()
{
    m_nTab = m_pTabs ? std::clamp(m_pTabs->GetCurSel(), 0, 4) : TabRgb;
    m_histogram.SetChannel(m_nTab);
    m_histogram.Render();
    m_histogram.Invalidate();
    // "RGB" shows the red channel; "Intensity" keeps what the sliders show.
    if (m_nTab != TabIntensity)
        LoadChannel(m_nTab == TabRgb ? 0 : m_nTab - 1);
    if (m_pInSlider) {
        m_histogram.SetInputLevels(m_pInSlider->m_black, m_pInSlider->m_white);
        m_pInSlider->Invalidate();
    }
    if (m_pOutSlider)
        m_pOutSlider->Invalidate();
    UpdateEditTexts();
    m_curveBox.Invalidate();
    m_histogram.Invalidate();
}

void CLevelsDlg::UpdateEditTexts()
{
    if (!m_pInSlider || !m_pOutSlider)
        return;
    // The dialog's own writing is no edit change.
    m_bWritingEdits = true;
    SetControlText(kInBlackEdit, std::to_string(m_pInSlider->m_black));
    SetControlText(kGammaEdit, GammaText(m_pInSlider->m_gamma));
    SetControlText(kInWhiteEdit, std::to_string(m_pInSlider->m_white));
    SetControlText(kOutBlackEdit, std::to_string(m_pOutSlider->m_black));
    SetControlText(kOutWhiteEdit, std::to_string(m_pOutSlider->m_white));
    m_bWritingEdits = false;
}

void CLevelsDlg::StoreLevels(double gamma, int inBlack, int inWhite, int outBlack, int outWhite)
{
    for (int c = 0; c < 3; ++c) {
        if (!Writes(c))
            continue;
        m_adjust.m_dGamma[c] = gamma;
        m_adjust.m_nInBlack[c] = inBlack;
        m_adjust.m_nInWhite[c] = inWhite;
        m_adjust.m_nOutBlack[c] = outBlack;
        m_adjust.m_nOutWhite[c] = outWhite;
    }
}

void CLevelsDlg::ShowCurves()
{
    m_curveBox.SetTables(m_pCurves->GetBlueTable(), m_pCurves->GetGreenTable(), m_pCurves->GetRedTable());
}

void CLevelsDlg::RebuildCurves()
{
    // A channel at exactly the neutral levels keeps the table it had.
    const CColorAdjustment& a = m_adjust;
    m_pCurves->SetLevelsRed(a.m_nInBlack[0], a.m_nInWhite[0], a.m_nOutBlack[0], a.m_nOutWhite[0], a.m_dGamma[0]);
    m_pCurves->SetLevelsGreen(a.m_nInBlack[1], a.m_nInWhite[1], a.m_nOutBlack[1], a.m_nOutWhite[1], a.m_dGamma[1]);
    m_pCurves->SetLevelsBlue(a.m_nInBlack[2], a.m_nInWhite[2], a.m_nOutBlack[2], a.m_nOutWhite[2], a.m_dGamma[2]);
    ShowCurves();
}

void CLevelsDlg::OnHScroll(int code, int value, CWnd* sender)
{
    LevelsChanged(false, code == SB_ENDSCROLL);
    CAdjustDialog::OnHScroll(code, value, sender);
}

void CLevelsDlg::LevelsChanged(bool typed, bool ended)
{
    if (!m_pInSlider || !m_pOutSlider)
        return;
    m_curveBox.Invalidate();
    // Black is not checked against white: the curves take crossed points without dividing by zero.
    const CLevelsSlider& in = *m_pInSlider;
    const CLevelsSlider& out = *m_pOutSlider;
    // Typed values keep their boxes as typed.
    if (!typed)
        UpdateEditTexts();
    m_histogram.SetInputLevels(in.m_black, in.m_white);
    const double gamma = in.m_gamma > 0 ? 1.0 / in.m_gamma : kMaxGamma;
    StoreLevels(gamma, in.m_black, in.m_white, out.m_black, out.m_white);
    // The curve box is only repainted: its tables follow dropper picks and Reset alone.
    if (ended) {
        ApplyPreview();
        m_curveBox.Invalidate();
    }
}

void CLevelsDlg::OnEditChange()
{
    if (!m_pInSlider || !m_pOutSlider)
        return;
    auto read = [this](int id) {
        const CWnd* edit = GetControl(id);
        return edit ? ParseInt(edit->GetWindowText()) : 0;
    };
    // Black points are raised to 0, white points lowered to 255; nothing more.
    auto black = [&](int id) { return std::max(read(id), 0); };
    auto white = [&](int id) { return std::min(read(id), 255); };
    const CWnd* gammaEdit = GetControl(kGammaEdit);
    const double gamma = gammaEdit ? ParseNumber(gammaEdit->GetWindowText()) : 0.0;
    m_pInSlider->m_black = black(kInBlackEdit);
    m_pInSlider->m_white = white(kInWhiteEdit);
    // A typed gamma of 0 or less becomes 0.1.
    m_pInSlider->m_gamma = gamma > 0 ? 1.0 / gamma : 1.0 / kMinGamma;
    m_pInSlider->UpdateMidFromGamma();
    m_pOutSlider->m_black = black(kOutBlackEdit);
    m_pOutSlider->m_white = white(kOutWhiteEdit);
    LevelsChanged(true, false);
    SetTimer(kEditTimer, kEditDelayMs);
    m_pInSlider->Invalidate();
    m_pOutSlider->Invalidate();
}

void CLevelsDlg::OnTimer(UINT_PTR id)
{
    if (id != kEditTimer) {
        CAdjustDialog::OnTimer(id);
        return;
    }
    KillTimer(kEditTimer);
    LevelsChanged(true, true);
}

bool CLevelsDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    if (notifyCode == EN_CHANGE) {
        switch (id) {
        case kInBlackEdit:
        case kGammaEdit:
        case kInWhiteEdit:
        case kOutBlackEdit:
        case kOutWhiteEdit:
            if (!m_bWritingEdits)
                OnEditChange();
            return true;
        default:
            break;
        }
    }
    if (notifyCode == BN_CLICKED) {
        switch (id) {
        case kBlackDropper:
            BeginDropper(1);
            return true;
        case kWhiteDropper:
            BeginDropper(2);
            return true;
        case kReset:
            OnReset();
            return true;
        default:
            break;
        }
    }
    return CAdjustDialog::OnCommand(id, notifyCode, sender);
}

bool CLevelsDlg::OnNotify(int id, int code, CWnd* sender, LRESULT* result)
{
    if (id == kTabs && code == TCN_SELCHANGE) {
        LoadChannelControls();
        if (result)
            *result = 0;
        return true;
    }
    return CAdjustDialog::OnNotify(id, code, sender, result);
}

void CLevelsDlg::OnReset()
{
    for (int c = 0; c < 3; ++c) {
        m_adjust.m_dGamma[c] = 1.0;
        m_adjust.m_nInBlack[c] = 0;
        m_adjust.m_nInWhite[c] = 255;
        m_adjust.m_nOutBlack[c] = 0;
        m_adjust.m_nOutWhite[c] = 255;
    }
    // "Intensity" loads no channel: its sliders keep what they showed.
    LoadChannelControls();
    m_pCurves = std::make_unique<CColorTables>();
    ShowCurves();
    m_curveBox.Invalidate();
    ApplyPreview();
}

void CLevelsDlg::SetDropperImages(int black, int white)
{
    if (auto* b = qobject_cast<CSkinButton*>(GetControl(kBlackDropper)))
        b->SetImageIndex(black);
    if (auto* b = qobject_cast<CSkinButton*>(GetControl(kWhiteDropper)))
        b->SetImageIndex(white);
}

void CLevelsDlg::BeginDropper(int mode)
{
    ApplyPreview();
    m_nDropper = mode;
    SetCapture();
    grabMouse(m_dropperCursor);
    SetDropperImages(mode == 1 ? 1 : 0, mode == 2 ? 1 : 0);
}

void CLevelsDlg::EndDropper()
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    ReleaseCapture();
    m_nDropper = 0;
    SetDropperImages(0, 0);
}

void CLevelsDlg::PickAt(CPoint screen)
{
    const int mode = m_nDropper;
    EndDropper();
    if (mode <= 0)
        return;
    const COLORREF sample = SampleScreenColor(screen);
    const int rgb[3] = {GetRValue(sample), GetGValue(sample), GetBValue(sample)};
    for (int c = 0; c < 3; ++c) {
        int& black = m_adjust.m_nInBlack[c];
        int& white = m_adjust.m_nInWhite[c];
        if (mode == 1)
            black = rgb[c];
        else
            white = rgb[c];
        // A black point above the white point sits just under it (-1 under a white point of 0;
        // a typed white point at the bottom of the int range takes it along).
        if (black > white)
            black = white > INT_MIN ? white - 1 : INT_MIN;
    }
    RebuildCurves();
    m_curveBox.Invalidate();
    ApplyPreview();
    // "RGB" shows the red channel as on loading; "Intensity" keeps its positions.
    if (m_nTab != TabIntensity)
        LoadChannel(m_nTab == TabRgb ? 0 : m_nTab - 1);
    if (m_pInSlider) {
        m_pInSlider->Invalidate();
        m_histogram.SetInputLevels(m_pInSlider->m_black, m_pInSlider->m_white);
    }
    if (m_pOutSlider)
        m_pOutSlider->Invalidate();
    UpdateEditTexts();
}

void CLevelsDlg::mousePressEvent(QMouseEvent* event)
{
    // Only a left click ends the dropper; another button leaves it armed.
    if (m_nDropper > 0 && event->button() == Qt::LeftButton) {
        const QPoint g = event->globalPosition().toPoint();
        PickAt(CPoint(g.x(), g.y()));
    }
    // The dialog's own click handling follows in every case (close box, caption drag).
    CAdjustDialog::mousePressEvent(event);
}

COLORREF CLevelsDlg::SampleScreenColor(CPoint screen)
{
    const QPoint point(screen.x, screen.y);
    QImage block;
    if (QWidget* under = QApplication::widgetAt(point)) {
        // One of the program's own windows: its own picture, as it draws itself.
        QWidget* top = under->window();
        const QPoint local = top->mapFromGlobal(point);
        block = top->grab(QRect(local.x() - 5, local.y() - 5, 10, 10)).toImage();
    } else if (QScreen* s = QGuiApplication::screenAt(point)) {
        // Elsewhere the screen, where the platform lets a program read it.
        const QRect g = s->geometry();
        const QPixmap shot = s->grabWindow(0, point.x() - g.x() - 5, point.y() - g.y() - 5, 10, 10);
        if (!shot.isNull())
            block = shot.toImage();
    }
    if (block.width() < 7 || block.height() < 7)
        return RGB(0, 0, 0);
    int sum[3] = {0, 0, 0};
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x) {
            const QRgb p = block.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    return RGB(sum[0] / 9, sum[1] / 9, sum[2] / 9);
}

void CLevelsDlg::OnOK()
{
    // A change typed in the last 400 ms counts too.
    if (IsTimerRunning(kEditTimer)) {
        KillTimer(kEditTimer);
        LevelsChanged(true, false);
    }
    EndDialog(IDOK);
}
