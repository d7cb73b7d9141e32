#pragma once

#include "composition/StageLights.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The light presets: one data file per preset ("<name>.prs", the stage-lights record followed by
// an int32 0) with a JPEG preview beside it ("<name>.qlx"). Presets installed with the program lie
// in a read-only folder beside it, together with "_default_.jpg" (the picture every preview is
// lit on) and "_default_.qlx" (the preview of a preset without one); the user's own presets are
// kept in a folder of the user's data. Only the user's presets are written or deleted, always
// through a temporary file renamed over the old one.
class CLightPresets {
public:
    static constexpr std::size_t kFileBytes = static_cast<std::size_t>(CStageLights::kRecordBytes) + 4;
    static constexpr const char* kDefaultName = "_default_";

    struct Entry {
        std::string name;           // the file name without its extension
        std::filesystem::path path; // the data file
        bool userOwned = false;
    };

    CLightPresets(std::filesystem::path installedFolder, std::filesystem::path userFolder);

    const std::filesystem::path& InstalledFolder() const { return m_installed; }
    const std::filesystem::path& UserFolder() const { return m_user; }

    // The presets of both folders: regular files whose name ends in "prs" in any case, sorted by
    // their lower-cased file names byte by byte. A user's preset hides the installed ones whose
    // file names differ from its own at most in case; the user's folder holds no "_default_".
    std::vector<Entry> List() const;

    // A name whose files stay in the user's folder and leave the fallback preview alone: no '/'
    // or '\', no control character, and not "_default_" in any case. Any other name, empty or long,
    // with dots anywhere, is a preset's name (a name too long for the file system fails to save).
    static bool IsValidName(const std::string& name);
    // Whether either folder holds a preset of that name, compared without case.
    bool Exists(const std::string& name) const;
    // The user's data file a save of `name` writes: the user's preset of that name in any case,
    // else one spelt as the installed preset of that name, else "<name>.prs".
    std::filesystem::path SavePathFor(const std::string& name) const;
    // The preview file of a data file: its last three characters become "qlx" ("x.prs" gives
    // "x.qlx", "xprs" gives "xqlx").
    static std::filesystem::path PreviewPathOf(const std::filesystem::path& dataFile);
    // The picture a preset's item shows: its own preview, its name compared without case (the exact
    // spelling first), else the installed "_default_.qlx".
    std::filesystem::path PreviewFor(const Entry& entry) const;

    enum class SaveResult { Saved, BadName, CannotWrite };
    // Writes the lights as the user's preset `name` (at SavePathFor), then its preview: the installed base picture
    // lit by them (none when the base picture is missing). The data file decides the result.
    SaveResult Save(const std::string& name, CStageLights& lights) const;
    // Reads a preset into the lights: its stage-lights record and the int32 after it; what follows
    // is not read. A file shorter than that, or with a record that is not valid, leaves the
    // lights as they were and the answer is false.
    static bool Load(const std::filesystem::path& dataFile, CStageLights& lights);
    // Deletes a user's preset and its preview (found as PreviewFor finds it); false (nothing deleted) for an installed preset
    // and for "_default_".
    bool Delete(const Entry& entry) const;

    // The bytes of a preset file for the lights.
    static std::vector<std::uint8_t> PresetBytes(CStageLights& lights);

private:
    std::filesystem::path m_installed;
    std::filesystem::path m_user;

    // The data file of the preset `name` in a folder, its file name compared without case (the
    // exact spelling first).
    static std::optional<std::filesystem::path> FindDataFile(const std::filesystem::path& folder,
                                                             const std::string& name);
    // The regular file of that name in a folder, compared without case: the exact spelling first,
    // else of several spellings the first by bytes.
    static std::optional<std::filesystem::path> FindFile(const std::filesystem::path& folder,
                                                         const std::string& fileName);
    // The preview file of a data file, its name compared without case.
    static std::optional<std::filesystem::path> FindPreview(const std::filesystem::path& dataFile);
    void Collect(const std::filesystem::path& folder, bool userOwned, std::vector<Entry>& entries) const;
    bool WritePreview(const std::filesystem::path& previewFile, CStageLights& lights) const;
};
