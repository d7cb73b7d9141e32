#pragma once

#include <string>

class QFile;
class QString;
class QUrl;

// Paths as the system's bytes. Linux file names are bytes; Qt holds them as text decoded from
// UTF-8, which cannot hold a name that is not valid UTF-8 (a byte 0xE9 of an older encoding
// becomes a replacement character, and the name so made names no file). The program keeps the
// bytes from where a path comes in (command line, drops, dialogs) to the file calls, and goes
// through Qt's text only to show a path.
namespace systempath {

// The path of a local-file URL (a drop) as bytes: its percent-encoded form decoded byte by byte.
std::string FromUrl(const QUrl& url);
// A path Qt gives (a file dialog's choice) as bytes. A name Qt could not decode comes back with
// replacement characters: then the folder's entry that Qt shows under that name is taken, when
// there is exactly one.
std::string FromQString(const QString& path);
// A path as text for showing it (not reversible for every name).
QString ToQString(const std::string& path);
// Whether the path names a regular file (links followed).
bool IsFile(const std::string& path);
// Opens `file` for reading on the path's own bytes.
bool OpenForReading(QFile& file, const std::string& path);

} // namespace systempath
