#pragma once

#include <string>

// Whether a dropped file is a picture the program takes by its extension (.jpg, .png, .bmp, .tif,
// .tga, .pcx, in any case); the main window and the view share the rule.
bool IsAcceptedImageFile(const std::string& path);
