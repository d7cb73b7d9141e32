/*
 * Forwards pop-up requests to one process-wide handler; installing a handler returns the previous
 * one, so it can be put back.
 */
#include "platform/qt/PopupMenu.h"

#include <utility>

namespace {
PopupMenuHandler& Handler()
{
    static PopupMenuHandler handler;
    return handler;
}
} // namespace

PopupMenuHandler SetPopupMenuHandler(PopupMenuHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

bool ShowPopupMenu(unsigned menuId, CPoint screenPoint)
{
    return Handler() ? Handler()(menuId, screenPoint) : false;
}
