/*
 * Converts between Qt's text or URLs and the raw bytes of file names, and checks and opens files
 * by those bytes. FromQString is the involved one: it searches the disk to recover bytes that Qt's
 * decoding lost.
 */
#include "platform/qt/SystemPath.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace systempath {

std::string FromUrl(const QUrl& url)
{
    // The encoded form keeps the bytes of a name that is not UTF-8 as %XX; the decoded one would
    // turn them into replacement characters.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return bytes.toStdString();
}

std::string FromQString(const QString& path)
{
    const std::string encoded = QFile::encodeName(path).toStdString();
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing. A missing path
    // without replacement characters, such as a new file's name, also returns unchanged.
    if (path.isEmpty() || fs::exists(fs::symlink_status(encoded, ec)) || !path.contains(QChar::ReplacementCharacter))
        return encoded;
    // Each part from the last one that exists: the entry whose name Qt decodes to this part.
    const fs::path given(encoded);
    const fs::path parentGiven = given.parent_path();
    // The folder is resolved first, by recursion, as its own name may be damaged too. The
    // recursion ends at the root, which is its own parent, or at a bare name, whose folder is the
    // current one.
    const std::string parent = parentGiven == given || parentGiven.empty()
                                   ? parentGiven.string()
                                   : FromQString(QFile::decodeName(QByteArray::fromStdString(parentGiven.string())));
    const QString wanted = QFile::decodeName(QByteArray::fromStdString(given.filename().string()));
    std::string found;
    int matches = 0;
    // An unreadable folder sets ec, so the loop does not run and matches stays 0.
    fs::directory_iterator it(parent.empty() ? fs::path(".") : fs::path(parent), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (QFile::decodeName(QByteArray::fromStdString(name)) == wanted) {
            found = name;
            ++matches;
        }
    }
    // Names ending in bytes 0xE8 and 0xE9 can decode to the same text; with two such entries the
    // choice is open, so the given name is kept under the resolved folder.
    if (matches != 1)
        return (fs::path(parent) / given.filename()).string();
    return (fs::path(parent) / found).string();
}

QString ToQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool OpenForReading(QFile& file, const std::string& path)
{
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // QFile takes names as text, so it gets a descriptor instead. AutoCloseHandle hands over
    // closing it; if open fails, it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace systempath
