/*
 * Keeps at most one start-up picture on screen through a shared pointer to the open one.
 * ShowSplashScreen fills that pointer, and the timer or the destructor empties it. Splashes start
 * switched off, so EnableSplash(TRUE) has to come first.
 */
#include "dialogs/SplashWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {
BOOL g_enabled = FALSE;
QPointer<CSplashWnd>& Open()
{
    static QPointer<CSplashWnd> open;
    return open;
}
} // namespace

CSplashWnd::~CSplashWnd()
{
    if (Open() == this)
        Open() = nullptr;
}

void CSplashWnd::EnableSplash(BOOL enable) { g_enabled = enable; }

CSplashWnd* CSplashWnd::Current() { return Open().data(); }

void CSplashWnd::ShowSplashScreen(QWidget* owner)
{
    if (!g_enabled || Current())
        return;
    auto* splash = new CSplashWnd;
    Open() = splash;
    if (!splash->Create(owner)) {
        delete splash;
        return;
    }
    // Paints at once, without waiting for the event loop, which may not run while the frame is
    // being built.
    splash->repaint();
}

BOOL CSplashWnd::Create(QWidget* owner)
{
    if (!m_bitmap.load(QStringLiteral(":/bitmaps/%1.png").arg(kBitmapId)))
        return FALSE;
    setParent(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(m_bitmap.size());
    // Above the frame while it builds itself; the frame is not on screen yet, so the splash is
    // centred on the work area of its screen.
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    SetTimer(kTimer, kShowMs);
    return TRUE;
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_bitmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // Less one each way, so the outline stays inside: on a picture 400 wide the right line falls
    // at x = 399.
    p.drawRect(0, 0, m_bitmap.width() - 1, m_bitmap.height() - 1);
}

void CSplashWnd::OnTimer(UINT_PTR)
{
    KillTimer(kTimer);
    hide();
    // Emptied now, so a new splash can be shown before the deferred deletion runs.
    if (Open() == this)
        Open() = nullptr;
    deleteLater();
}
