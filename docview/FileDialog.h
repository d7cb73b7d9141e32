#pragma once

#include <functional>
#include <optional>
#include <string>

// The program's open and save file dialogs. Filters are written as "Name|*.ext|Name|*.ext||".
// Tests install a handler that answers in place of the user.
namespace filedialog {

struct Request {
    bool save = false;
    std::string title;
    std::string filter;
    std::string defaultExt;
    std::string fileName;
    std::string folder;
    bool overwritePrompt = false;
    bool mustExist = false;
};

// The chosen path, or nothing on Cancel.
std::optional<std::string> Run(const Request& request);

using Handler = std::function<std::optional<std::string>(const Request& request)>;
// Installs a handler (empty: the Qt dialog again); returns the previous one.
Handler SetHandler(Handler handler);

// Parts of a path; either separator, "/" or "\", splits it.
// The folder, up to the last separator ("" without one).
std::string FolderOf(const std::string& path);
// The file name after the last separator.
std::string FileNameOf(const std::string& path);
// The file name without what follows its last dot.
std::string StemOf(const std::string& path);

} // namespace filedialog
