#include "docview/SaveLeftovers.h"

#include "composition/ProjectFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace saveleftovers {

namespace {

constexpr std::size_t kSuffixLength = 6;

// Empty, or beginning with the project magic number: what a save's temporary file holds.
bool HoldsProjectBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::uint8_t head[sizeof CProjectFile::kMagic] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return in.gcount() == 0 || CProjectFile::BeginsWithMagic(head, static_cast<std::size_t>(in.gcount()));
}

} // namespace

bool IsLeftoverName(const std::string& projectName, const std::string& candidate)
{
    if (projectName.empty() || candidate.size() != projectName.size() + 1 + kSuffixLength ||
        candidate.compare(0, projectName.size(), projectName) != 0 || candidate[projectName.size()] != '.')
        return false;
    const std::string suffix = candidate.substr(projectName.size() + 1);
    const auto isAlnum = [](unsigned char c) { return std::isalnum(c) != 0 && c < 0x80; };
    const auto isLower = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
    return std::all_of(suffix.begin(), suffix.end(), isAlnum) && !std::all_of(suffix.begin(), suffix.end(), isLower);
}

int RemoveLeftovers(const fs::path& projectPath)
{
    const std::string name = projectPath.filename().string();
    fs::path folder = projectPath.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return 0;
    int removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path& file = it->path();
        if (!IsLeftoverName(name, file.filename().string()))
            continue;
        std::error_code typeError;
        if (!fs::is_regular_file(fs::symlink_status(file, typeError)) || !HoldsProjectBytes(file))
            continue;
        std::error_code removeError;
        if (fs::remove(file, removeError))
            ++removed;
    }
    return removed;
}

} // namespace saveleftovers
