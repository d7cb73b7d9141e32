#include "frame/DroppedImageFiles.h"

#include <QString>

bool IsAcceptedImageFile(const std::string& path)
{
    const QString ext = QString::fromStdString(path).right(4).toLower();
    for (const char* accepted : {".jpg", ".png", ".bmp", ".tif", ".tga", ".pcx"})
        if (ext == QLatin1String(accepted))
            return true;
    return false;
}
