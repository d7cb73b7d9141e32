#pragma once

#include <string>

// The message for a chosen picture that could not be read: which file, and why, from the imaging
// code the reading returned (CImageFile's own codes or the kit's) and what the file system says.
namespace picture_read_error {

std::string Message(const std::string& path, int code);

} // namespace picture_read_error
