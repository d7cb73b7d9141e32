#include "controls/SkinDialog.h"
#include "frame/MainFrame.h"
