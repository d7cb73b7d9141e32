#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The message for a chosen picture that could not be read: which file, and why, from the imaging
// code the reading returned (CImageFile's own codes or the kit's) and what the file system says.
namespace picture_read_error {

std::string Message(const std::string& path, int code);
// Why the picture could not be read, in a sentence.
std::string Reason(const std::string& path, int code);

struct Failure {
    std::string path;
    std::string reason;
};
// Shown by name at most, in one message for many files.
inline constexpr std::size_t kNamedFailures = 5;
// One message for the files of a batch of `tried` that could not be read: how many, the first
// kNamedFailures with their reasons, and how many more.
std::string MessageForMany(const std::vector<Failure>& failures, std::size_t tried);

} // namespace picture_read_error
