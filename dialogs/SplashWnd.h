#pragma once

#include "platform/qt/Wnd.h"

#include <QPixmap>

// The start-up picture (bitmap 230) in a borderless window centred on the screen, shown while the
// main frame builds itself and gone 1.5 seconds after it appeared. At most one exists; it deletes
// itself when its time is up. It takes no input of its own: files dragged over it are refused.
class CSplashWnd : public CWnd {
    Q_OBJECT
public:
    static constexpr unsigned kBitmapId = 230;
    static constexpr UINT_PTR kTimer = 1;
    static constexpr UINT kShowMs = 1500;

    ~CSplashWnd() override;

    static void EnableSplash(BOOL enable);
    // Shows the splash owned by `owner` unless splashes are off or one is up already.
    static void ShowSplashScreen(QWidget* owner);
    // The splash on screen, or null.
    static CSplashWnd* Current();

    BOOL Create(QWidget* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnTimer(UINT_PTR id) override;

private:
    QPixmap m_bitmap;
};
