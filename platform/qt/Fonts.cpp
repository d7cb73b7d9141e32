/*
 * Loads a fixed set of font files into Qt and names a substitute for missing faces, once per
 * process; later calls return 0 at once.
 */
#include "platform/qt/Fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

int RegisterProgramFonts()
{
    static bool done = false;
    if (done)
        return 0;
    done = true;
    // Counts only files that exist and that Qt accepts, as addApplicationFont returns -1 on
    // failure.
    int count = 0;
    const char* files[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf", "marlett.ttf"};
    for (const char* f : files) {
        const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(f);
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
            ++count;
    }
    // Faces that are missing fall back to a sans face.
    for (const char* face : {"Tahoma", "MS Sans Serif", "Arial"})
        QFont::insertSubstitution(QLatin1String(face), QStringLiteral("DejaVu Sans"));
    return count;
}
