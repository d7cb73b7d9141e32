/*
 * Lists the stored values of a composition object as text and shows its pictures one at a time.
 * BuildListing needs only the object and the export scale; OnInitDialog keeps its text, fills the
 * listing control and lays the preview over its placeholder. The preview reports to OnHScroll,
 * which steps m_nPictureMode and lets ShowPicture hand over the matching picture. Without an
 * object the listing stays empty and no picture is set.
 */
#include "dialogs/ObjectInfoDlg.h"

#include "composition/CompObject.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Cuts the result at 1023 characters. The arguments must match the format, so a std::string goes
// in through c_str().
std::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

struct Lines {
    std::string text;
    void Int(const std::string& label, int value) { text += Format("%s: %d\r\n", label.c_str(), value); }
    void YesNo(const char* label, int value) { text += Format("%s: %s\r\n", label, value ? "YES" : "NO"); }
    void One(const char* label, double value) { text += Format("%s: %.3f\r\n", label, value); }
    void Two(const char* label, double x, double y) { text += Format("%s: %.3f, %.3f\r\n", label, x, y); }
    void Separator() { text += "\r\n"; }
};

} // namespace

CObjectInfoDlg::CObjectInfoDlg(QWidget* parent) : CSkinDialog(IDD, parent), m_preview(this) {}

std::string CObjectInfoDlg::BuildListing(const CCompObject& o, double exportScale)
{
    Lines l;
    // The name travels inside the label, so both share a line, as in "Name: 'Sky'   Object ID: 7".
    l.Int("Name: '" + o.m_strName + "'   Object ID", o.m_nId);
    l.text += "Linked to: " + o.m_strFile + "\r\n";
    l.YesNo("Mask", o.HasMask());
    l.One("Draft coeficient", o.m_dDraftCoef);
    l.YesNo("3D Transformation", o.Has3DTransform());
    l.YesNo("Color Adjustments", o.HasColorAdjustments());
    l.YesNo("Liqufy", o.IsLiquified());
    l.Separator();
    l.Int("Clone from", o.m_nCloneOf);
    l.Int("Shadow Clone from", o.m_nShadowCloneOf);
    l.Separator();
    l.YesNo("Hide", o.m_bHide);
    l.Int("Lock", o.m_nLock);
    l.YesNo("Flip Vertical", o.m_bFlipV);
    l.YesNo("Flip Horizontal", o.m_bFlipH);
    l.Separator();
    l.Two("Relative Size", o.m_dSizeX, o.m_dSizeY);
    // Without a usable draft coefficient there is no full-resolution size: 0, never infinity.
    const double perSize = o.m_dDraftCoef > 0.0 ? exportScale / o.m_dDraftCoef : 0.0;
    // With an export scale of 3 and a draft coefficient of 0.5, perSize is 6 and a relative size
    // of 0.25 becomes 1.5.
    const double fx = perSize * o.m_dSizeX, fy = perSize * o.m_dSizeY;
    l.Two("Full Export Size", fx, fy);
    l.Separator();
    // Only a size below 1 is enlarged, and then just up to 1: 0.4 gives a factor of 2.5 and a
    // final size of 1.0, while 1.5 keeps the factor 1. Both sizes must be positive, which also
    // rules out a division by zero.
    double px = 1.0, py = 1.0;
    if (o.Has3DTransform() && fx > 0.0 && fy > 0.0) {
        px = std::max(1.0, 1.0 / fx);
        py = std::max(1.0, 1.0 / fy);
    }
    l.Two("Perspective Enlargement", px, py);
    l.Two("Final Export Size", fx * px, fy * py);
    l.Separator();
    l.Two("Offset", o.m_dOffsetX, o.m_dOffsetY);
    l.One("Angle", o.m_dAngle);
    l.Separator();
    l.Int("Blend", o.m_nBlendDepth * 10);
    l.Int("Opacity", o.m_nOpacity);
    l.Int("Ambient", o.m_nAmbient);
    l.Int("Focus", o.m_nFocus);
    l.Int("Shadow", o.m_nShadow);
    l.Int("Shadow offset", o.m_nShadowOffset);
    l.Int("LightSmudge", o.m_nSmudgeFix);
    l.Int("LightSmudge Blur", o.m_bFeatherFix);
    l.Separator();
    // Values are grouped by kind, so the three gammas come before the three minimums, with index 0
    // labelled R, 1 G and 2 B throughout.
    const char* const channels[] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c)
        l.One(Format("Gamma %s", channels[c]).c_str(), o.m_adjust.m_dGamma[c]);
    for (int c = 0; c < 3; ++c)
        l.Int(Format("Min %s", channels[c]), o.m_adjust.m_nInBlack[c]);
    for (int c = 0; c < 3; ++c)
        l.Int(Format("Max %s", channels[c]), o.m_adjust.m_nInWhite[c]);
    for (int c = 0; c < 3; ++c)
        l.Int(Format("Min %s out", channels[c]), o.m_adjust.m_nOutBlack[c]);
    for (int c = 0; c < 3; ++c)
        l.Int(Format("Max %s out", channels[c]), o.m_adjust.m_nOutWhite[c]);
    l.Int("Brightness", o.m_adjust.m_nBrightness);
    l.Int("Contrast", o.m_adjust.m_nContrast);
    l.Int("Hue", o.m_adjust.m_nHue);
    l.Int("Saturation", o.m_adjust.m_nSaturation);
    l.Int("Lightness", o.m_adjust.m_nLightness);
    l.Int("Colorize", o.m_adjust.m_bColorize);
    return l.text;
}

BOOL CObjectInfoDlg::OnInitDialog()
{
    // Cleared first, so opening again without an object does not show the previous listing.
    m_strListing.clear();
    if (m_pObject)
        m_strListing = BuildListing(*m_pObject, m_dExportScale);
    // The listing is text to read, not a number field.
    ExcludeFromSkinning(kListing);
    CSkinDialog::OnInitDialog();
    if (CWnd* listing = GetControl(kListing))
        listing->SetWindowText(m_strListing);
    if (CWnd* place = GetControl(kPreviewPlace))
        m_preview.CreateOverControl(place, this);
    m_nPictureMode = 0;
    if (m_pObject)
        ShowPicture();
    return TRUE;
}

void CObjectInfoDlg::ShowPicture()
{
    if (!m_pObject)
        return;
    // A fresh copy each time, because the checkerboard and mask steps work on the picture they are
    // called on and the object's own pictures must stay as they are.
    CDib32 picture;
    switch (m_nPictureMode) {
    case 0:
        picture.Copy(m_pObject->m_rendered);
        picture.CompositeOnCheckerboard();
        break;
    case 1:
        picture.Copy(m_pObject->m_rendered);
        picture.CopyAlphaToRed();
        break;
    case 2:
        picture.Copy(m_pObject->m_source);
        break;
    default:
        picture.Copy(m_pObject->m_source);
        picture.CopyAlphaToRed();
        break;
    }
    m_preview.SetImage(&picture);
    m_preview.update();
}

void CObjectInfoDlg::OnHScroll(int code, int value, CWnd* sender)
{
    // The pointer entering or leaving the preview changes nothing here.
    if (sender == &m_preview && code != CImagePreviewWnd::kHoverChanged && m_pObject) {
        // Steps through 0, 1, 2, 3 and back to 0, so the default case in ShowPicture is mode 3.
        m_nPictureMode = (m_nPictureMode + 1) % kPictureCount;
        ShowPicture();
    }
    CSkinDialog::OnHScroll(code, value, sender);
}
