#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/Static.h"

// A framed group with a caption band: the window text centred in light grey on a dark 16-pixel
// band along the top, and a thin dark frame around the area below it, whose inside is left to
// what lies behind.
class CCaptionFrame : public CStatic {
    Q_OBJECT
public:
    explicit CCaptionFrame(QWidget* parent = nullptr);

    // The framed rectangle.
    CRect FrameRect() const;

    static constexpr COLORREF kBand = 0x645550;
    static constexpr COLORREF kText = 0xC7C7C7;
    static constexpr int kBandHeight = 16;

protected:
    void OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
};
