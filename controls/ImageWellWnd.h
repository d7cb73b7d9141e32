#pragma once

#include "imaging/ImageFile.h"
#include "platform/qt/Wnd.h"

// A small child window in a dialog, over a placeholder control, that shows a picture unscaled and
// centred (clipped by the window), or a dark background while it holds none.
class CImageWellWnd : public CWnd {
    Q_OBJECT
public:
    static constexpr int kControlId = 1234567;
    static constexpr COLORREF kBackground = RGB(16, 16, 16);

    explicit CImageWellWnd(QWidget* parent = nullptr);

    // Takes the placeholder's rectangle in the parent's client coordinates.
    bool CreateOverControl(CWnd* parentDialog, CWnd* placeholder);
    // Keeps its own copy of the picture and repaints.
    void SetImage(const CImageFile& image);
    const CImageFile& GetImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width = 0, m_height = 0;
    CImageFile m_image;
};
