#pragma once

#include "controls/ImagePreviewWnd.h"
#include "controls/SkinDialog.h"

#include <string>

class CCompObject;

// "Object Info": every stored property of one composition object, one a line, beside a preview
// that shows, click by click, the rendered object on a checkerboard, its rendered mask, its
// source and the source's mask. It changes nothing.
class CObjectInfoDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 160;
    static constexpr int kListing = 1011;
    static constexpr int kPreviewPlace = 1040;
    static constexpr int kPictureCount = 4;

    explicit CObjectInfoDlg(QWidget* parent = nullptr);

    // Set by the caller before the dialog runs.
    const CCompObject* m_pObject = nullptr;
    // Full backdrop width / working width.
    double m_dExportScale = 1.0;

    BOOL OnInitDialog() override;

    // The listing of an object, lines ended by CR LF.
    static std::string BuildListing(const CCompObject& object, double exportScale);

    const std::string& Listing() const { return m_strListing; }
    int PictureMode() const { return m_nPictureMode; }
    CImagePreviewWnd& Preview() { return m_preview; }

protected:
    void OnHScroll(int code, int value, CWnd* sender) override;

private:
    CImagePreviewWnd m_preview;
    std::string m_strListing;
    int m_nPictureMode = 0;

    // Gives the preview the picture of the current mode.
    void ShowPicture();
};
