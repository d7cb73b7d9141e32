#pragma once

#include "platform/base/Point.h"

#include <functional>

// Opens the first submenu of a menu resource as a pop-up at a screen point, its commands routed
// through the main window like those of the menu bar. The main window installs the handler that
// builds and shows the menu; without one nothing opens. Returns whether a menu opened.
using PopupMenuHandler = std::function<bool(unsigned menuId, CPoint screenPoint)>;
PopupMenuHandler SetPopupMenuHandler(PopupMenuHandler handler);
bool ShowPopupMenu(unsigned menuId, CPoint screenPoint);
