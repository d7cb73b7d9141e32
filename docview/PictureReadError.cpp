/*
 * Words the messages for pictures that could not be read. Reason asks the file system first, and
 * what it finds wrong there outranks the imaging code, which decides only for a readable regular
 * file. Message builds on Reason for a single file, while MessageForMany prints reasons its caller
 * has already stored.
 */
#include "docview/PictureReadError.h"

#include "imaging/ImageFile.h"
#include "imaging/kit/KitPicture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace picture_read_error {

std::string Reason(const std::string& path, int code)
{
    // Asked on the path's own bytes: a name that is not UTF-8 is a name like any other.
    namespace fs = std::filesystem;
    // The overloads taking an error code report failures through it instead of throwing.
    std::error_code ec;
    // Links are followed, so a link whose target is gone counts as a missing file.
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        return "The file does not exist (deleted? moved?).";
    if (!fs::is_regular_file(status))
        return "It is not a file.";
    if (::access(path.c_str(), R_OK) != 0)
        return "The file cannot be opened: no permission to read it.";
    // The size is read before ec is tested; if it cannot be had, the code below decides.
    if (fs::file_size(path, ec) == 0 && !ec)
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
    // Codes without a sentence of their own, zero included unless a case above has that value, end
    // here.
    default: return "The picture could not be read.";
    }
}

std::string Message(const std::string& path, int code)
{
    return "Error Loading Image File\n" + path + "\n" + Reason(path, code);
}

std::string MessageForMany(const std::vector<Failure>& failures, std::size_t tried)
{
    std::string text = "Error Loading Image Files\n" + std::to_string(failures.size()) + " of the " +
                       std::to_string(tried) + " files could not be read and were not added:\n";
    // With 7 failures, 5 are named and the last line says "... and 2 more."; with 5 or fewer that
    // line is left out.
    const std::size_t named = std::min(failures.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i)
        text += "\n" + failures[i].path + "\n    " + failures[i].reason;
    if (failures.size() > named)
        text += "\n\n... and " + std::to_string(failures.size() - named) + " more.";
    return text;
}

} // namespace picture_read_error
