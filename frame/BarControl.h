#pragma once

#include <functional>
#include <string>
#include <vector>

// One control of a tool bar: a command button, a separator, or a drop-down menu, either one of
// the main menu's pop-ups or a menu the user made and filled with commands.
struct CBarControl {
    enum Kind { kSeparator, kCommand, kBuiltInMenu, kNewMenu };
    Kind kind = kSeparator;
    unsigned id = 0;                // kCommand
    int menu = -1;                  // kBuiltInMenu: index of the main menu's pop-up
    std::vector<unsigned> children; // kNewMenu

    static CBarControl Command(unsigned id) { return {kCommand, id, -1, {}}; }
    static CBarControl Separator() { return {}; }
    bool operator==(const CBarControl&) const = default;

    // A control as text: "57600", "0" (a separator), "m3" (pop-up 3 of the main menu), "n" or
    // "n32771+32772" (a new menu and its commands). Controls are joined by commas.
    static std::string Format(const CBarControl& control);
    static std::string Format(const std::vector<CBarControl>& controls);
    // Reads what Format wrote; a token that names no known command or menu is dropped.
    static bool Parse(const std::string& token, CBarControl& out, const std::function<bool(unsigned)>& knownCommand,
                      int menuCount);
    static std::vector<CBarControl> ParseList(const std::string& text, const std::function<bool(unsigned)>& knownCommand,
                                              int menuCount);
};
