#pragma once

#include <string>

// Where the help and tutorial pages live, and which file a page name shows. Pages are the ".htm"
// files of the "help" folder beside the program; a name beginning with "Plugins" names a page
// below the program's "Plugins" folder. A name is resolved only inside its folder: one that is
// missing, is not a page, or would leave the folder (by "..", an absolute path or a link) gives
// the help index.
class CHelpPages {
public:
    // The folder of the running executable, unless a test chose another.
    static std::string ProgramFolder();
    // "" goes back to the executable's folder.
    static void SetProgramFolder(const std::string& folder);
    static std::string HelpFolder();
    static std::string IndexPage();
    // The file that shows the page `name` (its extension included).
    static std::string ResolvePage(const std::string& name);
    // The file of the page `name` in its folder, whether or not it exists; a name that would leave
    // the folder gives the help index.
    static std::string PagePath(const std::string& name);
};
