#include "dialogs/SplashWnd.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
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
    splash->repaint();
}

BOOL CSplashWnd::Create(QWidget* owner)
{
    if (!m_bitmap.load(QStringLiteral(":/bitmaps/%1.png").arg(kBitmapId)))
        return FALSE;
    setParent(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAcceptDrops(true);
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
    p.drawRect(0, 0, m_bitmap.width() - 1, m_bitmap.height() - 1);
}

QWidget* CSplashWnd::DropTargetAt(QPoint global) const
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible() || !owner->isEnabled() || !owner->rect().contains(owner->mapFromGlobal(global)))
        return nullptr;
    QWidget* target = owner->childAt(owner->mapFromGlobal(global));
    if (!target)
        target = owner;
    while (target && !target->acceptDrops())
        target = target == owner ? nullptr : target->parentWidget();
    return target;
}

void CSplashWnd::dragEnterEvent(QDragEnterEvent* event)
{
    // Whether the files are taken is asked again at the drop, of the window under it then.
    if (event->mimeData()->hasUrls() && DropTargetAt(mapToGlobal(event->position().toPoint())))
        event->acceptProposedAction();
}

void CSplashWnd::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && DropTargetAt(mapToGlobal(event->position().toPoint())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSplashWnd::dropEvent(QDropEvent* event)
{
    const QPoint global = mapToGlobal(event->position().toPoint());
    QWidget* target = DropTargetAt(global);
    if (!target)
        return;
    const QPoint at = target->mapFromGlobal(global);
    QDragEnterEvent enter(at, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return;
    QDropEvent drop(QPointF(at), event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(target, &drop);
    if (drop.isAccepted())
        event->acceptProposedAction();
}

void CSplashWnd::OnTimer(UINT_PTR)
{
    KillTimer(kTimer);
    hide();
    if (Open() == this)
        Open() = nullptr;
    deleteLater();
}
