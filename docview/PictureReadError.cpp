#include "docview/PictureReadError.h"

#include "imaging/ImageFile.h"
#include "imaging/kit/KitPicture.h"

#include <QFileInfo>

namespace picture_read_error {

namespace {

std::string Reason(const std::string& path, int code)
{
    const QFileInfo file(QString::fromStdString(path));
    if (!file.exists())
        return "The file does not exist (deleted? moved?).";
    if (!file.isFile())
        return "It is not a file.";
    if (!file.isReadable())
        return "The file cannot be opened: no permission to read it.";
    if (file.size() == 0)
        return "The file is empty (0 bytes).";
    switch (code) {
    case CImageFile::kBadArgument:
    case kKitErrUnsupported: return "It is not a picture of a format Corvala reads.";
    case kKitErrOpen: return "The file cannot be opened.";
    case kKitErrRead: return "The picture ends early: the file is incomplete or damaged.";
    case kKitErrFormat: return "The picture is damaged, or its contents do not match its name.";
    case kKitErrTooLarge: return "The picture is too large.";
    case kKitErrTooComplex: return "The picture would take far more work to decode than its size needs: the file is damaged.";
    case CImageFile::kNoMemory:
    case kKitErrMemory: return "There is not enough memory for the picture.";
    default: return "The picture could not be read.";
    }
}

} // namespace

std::string Message(const std::string& path, int code)
{
    return "Error Loading Image File\n" + path + "\n" + Reason(path, code);
}

} // namespace picture_read_error
