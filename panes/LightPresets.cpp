#include "panes/LightPresets.h"

#include "imaging/ImageFile.h"
#include "platform/base/Archive.h"
#include "platform/base/ArchiveException.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataExtension = ".prs";
constexpr const char* kBaseImage = "_default_.jpg";
constexpr const char* kDefaultPreview = "_default_.qlx";

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The name of a preset data file: its file name up to the last dot (the whole name without one).
// A file counts as a preset when its name ends in "prs" in any case, with or without a dot before
// it ("x.PRS" is "x", "xprs" is "xprs", ".prs" is the empty name); nothing when it is no preset
// file.
std::optional<std::string> PresetNameOf(const fs::path& file)
{
    const std::string name = file.filename().string();
    if (name.size() < 3 || Lower(name.substr(name.size() - 3)) != "prs")
        return std::nullopt;
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

CLightPresets::CLightPresets(fs::path installedFolder, fs::path userFolder)
    : m_installed(std::move(installedFolder)), m_user(std::move(userFolder))
{
}

void CLightPresets::Collect(const fs::path& folder, bool userOwned, std::vector<Entry>& entries) const
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::optional<std::string> name = PresetNameOf(it->path());
        if (!name || (userOwned && Lower(*name) == kDefaultName))
            continue;
        entries.push_back({*name, it->path(), userOwned});
    }
}

std::vector<CLightPresets::Entry> CLightPresets::List() const
{
    std::vector<Entry> found;
    Collect(m_installed, false, found);
    const std::size_t installedCount = found.size();
    Collect(m_user, true, found);
    // A user's preset replaces the installed ones whose file names equal its own but for case,
    // as a save over an installed preset is meant to. Within one folder every file is listed:
    // the program never writes two names that differ only in case.
    std::set<std::string> userNames;
    for (std::size_t i = installedCount; i < found.size(); ++i)
        userNames.insert(Lower(found[i].path.filename().string()));
    std::vector<std::pair<std::string, Entry>> keyed;
    keyed.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string key = Lower(found[i].path.filename().string());
        if (i < installedCount && userNames.count(key))
            continue;
        keyed.emplace_back(key, std::move(found[i]));
    }
    // In the order of their lower-cased file names, byte by byte, extension included, so
    // "sun set.prs" comes before "sun.prs" and "sunrise.prs" after it; names equal but for case
    // keep the order of their exact bytes.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first
                                  : a.second.path.filename().string() < b.second.path.filename().string();
    });
    std::vector<Entry> list;
    list.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        list.push_back(std::move(entry));
    return list;
}

bool CLightPresets::IsValidName(const std::string& name)
{
    if (Lower(name) == kDefaultName)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

std::optional<fs::path> CLightPresets::FindDataFile(const fs::path& folder, const std::string& name)
{
    return FindFile(folder, name + kDataExtension);
}

std::optional<fs::path> CLightPresets::FindFile(const fs::path& folder, const std::string& wanted)
{
    if (IsFile(folder / wanted))
        return folder / wanted;
    const std::string lowered = Lower(wanted);
    std::optional<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code typeError;
        const std::string fileName = it->path().filename().string();
        if (Lower(fileName) != lowered || !it->is_regular_file(typeError))
            continue;
        // Of several spellings, the first by bytes, whatever order the folder gives.
        if (!found || fileName < found->filename().string())
            found = it->path();
    }
    return found;
}

bool CLightPresets::Exists(const std::string& name) const
{
    return FindDataFile(m_user, name) || FindDataFile(m_installed, name);
}

fs::path CLightPresets::SavePathFor(const std::string& name) const
{
    // Over the user's preset of that name in any case, keeping its spelling; else beside the
    // installed one's spelling, so the user's file replaces it in the list.
    if (std::optional<fs::path> own = FindDataFile(m_user, name))
        return *own;
    if (std::optional<fs::path> installed = FindDataFile(m_installed, name))
        return m_user / installed->filename();
    return m_user / (name + kDataExtension);
}

fs::path CLightPresets::PreviewPathOf(const fs::path& dataFile)
{
    // The last three characters of the data file's name ("prs" in any case) become "qlx".
    std::string name = dataFile.filename().string();
    if (name.size() >= 3)
        name.replace(name.size() - 3, 3, "qlx");
    return dataFile.parent_path() / name;
}

std::optional<fs::path> CLightPresets::FindPreview(const fs::path& dataFile)
{
    return FindFile(dataFile.parent_path(), PreviewPathOf(dataFile).filename().string());
}

fs::path CLightPresets::PreviewFor(const Entry& entry) const
{
    return FindPreview(entry.path).value_or(m_installed / kDefaultPreview);
}

std::vector<std::uint8_t> CLightPresets::PresetBytes(CStageLights& lights)
{
    CArchive ar;
    lights.Serialize(ar);
    ar << std::int32_t(0);
    return ar.Data();
}

CLightPresets::SaveResult CLightPresets::Save(const std::string& name, CStageLights& lights) const
{
    if (!IsValidName(name))
        return SaveResult::BadName;
    std::error_code ec;
    fs::create_directories(m_user, ec);
    const fs::path data = SavePathFor(name);
    CArchive ar;
    lights.Serialize(ar);
    ar << std::int32_t(0);
    if (!ar.SaveToFile(data))
        return SaveResult::CannotWrite;
    WritePreview(PreviewPathOf(data), lights);
    return SaveResult::Saved;
}

bool CLightPresets::WritePreview(const fs::path& previewFile, CStageLights& lights) const
{
    CImageFile image;
    if (image.Load((m_installed / kBaseImage).string()) != CImageFile::kOk || !image.GetBits() ||
        image.GetBitsPerPixel() != 24)
        return false;
    lights.RenderTopDown(image.GetBits(), image.GetWidth(), image.GetHeight());
    // The image file is written beside the preview and renamed over it (CKitDest).
    return image.Save(previewFile.string(), CImageFile::kJpeg) == CImageFile::kOk;
}

bool CLightPresets::Load(const fs::path& dataFile, CStageLights& lights)
{
    std::error_code ec;
    if (!fs::is_regular_file(dataFile, ec))
        return false;
    const std::uintmax_t size = fs::file_size(dataFile, ec);
    // The file holds the record and the int32 after it, or nothing is read: a file cut short
    // before that int32 changes nothing either.
    if (ec || size < kFileBytes)
        return false;
    std::ifstream in(dataFile, std::ios::binary);
    if (!in)
        return false;
    // Read as the archive asks: the record, then the int32; whatever lies beyond is never read.
    try {
        CArchive ar(size, [&in](void* data, std::size_t bytes) {
            return static_cast<bool>(in.read(static_cast<char*>(data), static_cast<std::streamsize>(bytes)));
        });
        lights.Serialize(ar);
        std::int32_t trailing = 0;
        ar >> trailing;
    } catch (const CArchiveException&) {
        return false;
    }
    return true;
}

bool CLightPresets::Delete(const Entry& entry) const
{
    if (!entry.userOwned || Lower(entry.name) == kDefaultName || entry.path.parent_path() != m_user)
        return false;
    std::error_code ec;
    if (const std::optional<fs::path> preview = FindPreview(entry.path))
        fs::remove(*preview, ec);
    return fs::remove(entry.path, ec);
}
