#pragma once

#include "platform/base/WinDefs.h"

// The virtual-key code of a Qt key (0 for keys the program does not name).
UINT VirtualKeyFromQt(int qtKey);
