#include "frame/DroppedImageFiles.h"

#include <algorithm>
#include <cctype>

bool IsAcceptedImageFile(const std::string& path)
{
    // The last four bytes: the path is the system's bytes, which need not be UTF-8.
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* accepted : {".jpg", ".png", ".bmp", ".tif", ".tga", ".pcx"})
        if (ext == accepted)
            return true;
    return false;
}
