/*
 * Handles folder paths as plain strings, finds the volumes worth listing and computes one step of
 * a list's glide back into range. The path functions work on the text alone and do not touch the
 * disk. ListVolumes and VolumeLabel ask the system, unless SetVolumesForTesting has filled the
 * shared test list, which both look at first.
 */
#include "browser/BrowserPaths.h"

#include <QStorageInfo>

#include <algorithm>
#include <filesystem>

namespace browserpaths {

namespace {

std::vector<std::pair<std::string, std::string>>& TestVolumes()
{
    static std::vector<std::pair<std::string, std::string>> volumes;
    return volumes;
}

} // namespace

std::string Lower(std::string text)
{
    // Only the bytes A to Z change, so the bytes of multi-byte UTF-8 characters stay intact and
    // the result does not depend on the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string WithSlash(const std::string& path)
{
    // An empty path has no last character to test and becomes "/".
    if (!path.empty() && path.back() == '/')
        return path;
    return path + '/';
}

std::string Caption(const std::string& path)
{
    if (path == "/")
        return path;
    std::string p = path;
    // The trailing slash goes first, otherwise the last name found below would be empty.
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool IsImageFile(const std::string& name)
{
    // Guards the subtraction below, which would wrap around for a shorter name.
    if (name.size() < 4)
        return false;
    const std::string ext = Lower(name.substr(name.size() - 4));
    return ext == ".jpg" || ext == ".png" || ext == ".bmp" || ext == ".psd" || ext == ".tif";
}

std::string ResolveUp(const std::string& path)
{
    if (path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0)
        return path;
    // "/home/ann/.." gives the folder "/home/ann", whose last slash is at index 5, so the result
    // is "/home/".
    std::string folder = path.substr(0, path.size() - 3);
    if (folder.empty())
        return std::string(); // up from the root: the volume list
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return folder.substr(0, slash + 1);
}

static bool IsListedVolume(const QStorageInfo& info)
{
    // The root is left out here because ListVolumes puts it first itself.
    if (!info.isValid() || !info.isReady() || info.isRoot())
        return false;
    std::error_code ec;
    // With an error code the test reports failure as false instead of throwing.
    if (!std::filesystem::is_directory(info.rootPath().toStdString(), ec))
        return false; // a single file mounted into place
    const QByteArray device = info.device();
    const QByteArray type = info.fileSystemType();
    // Disks and removable media have a device node; network shares name their server.
    if (device.startsWith("/dev/"))
        return !device.startsWith("/dev/loop");
    return type.startsWith("nfs") || type == "cifs" || type == "smb3" || type.startsWith("fuse.sshfs");
}

std::vector<std::string> ListVolumes()
{
    // Test volumes are returned in the order given, without sorting or adding the root.
    if (!TestVolumes().empty()) {
        std::vector<std::string> roots;
        for (const auto& [root, label] : TestVolumes())
            roots.push_back(root);
        return roots;
    }
    std::vector<std::string> roots{"/"};
    std::vector<std::string> others;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes())
        if (IsListedVolume(info))
            others.push_back(WithSlash(info.rootPath().toStdString()));
    std::sort(others.begin(), others.end());
    // unique drops only adjacent duplicates, so the sort has to come first.
    others.erase(std::unique(others.begin(), others.end()), others.end());
    roots.insert(roots.end(), others.begin(), others.end());
    return roots;
}

std::string VolumeLabel(const std::string& root)
{
    for (const auto& [testRoot, label] : TestVolumes())
        if (testRoot == root)
            return label;
    const QStorageInfo info(QString::fromStdString(root));
    return info.isValid() ? info.name().toStdString() : std::string();
}

void SetVolumesForTesting(std::vector<std::pair<std::string, std::string>> volumes)
{
    TestVolumes() = std::move(volumes);
}

int SettleScroll(int offset, int minimum)
{
    // A positive minimum means the content is shorter than the window, so the target is then 0.
    // With minimum -100, offset -150 moves by 10 to -140, while -103 goes straight to -100.
    if (offset < 0 && offset < minimum) {
        const int target = minimum > 0 ? 0 : minimum;
        offset = target - offset > 4 ? static_cast<int>((target - offset) * 0.2 + offset) : target;
    }
    if (offset > 0) {
        // The cast drops the fraction: 10 becomes 7, and 6 becomes 4, which then snaps to 0.
        offset = static_cast<int>(offset * 0.7142857142857143);
        if (offset >= 1 && offset <= 4)
            offset = 0;
    }
    return offset;
}

} // namespace browserpaths
