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

    // The most controls a bar keeps: at 24 pixels a button, a bar of 256 is longer than any
    // screen, while the program's own bars hold fewer than 30 and it has about 160 commands.
    static constexpr std::size_t kMaxControls = 256;

    // A control as text: "57600", "0" (a separator), "m3" (pop-up 3 of the main menu), "n" or
    // "n32771+32772" (a new menu and its commands). Controls are joined by commas.
    static std::string Format(const CBarControl& control);
    static std::string Format(const std::vector<CBarControl>& controls);
    // Reads what Format wrote; a token that names no known command or menu is dropped.
    static bool Parse(const std::string& token, CBarControl& out, const std::function<bool(unsigned)>& knownCommand,
                      int menuCount);
    // Reads a list of controls. Junk is dropped and the rest kept: tokens Parse refuses, a command
    // or menu already on the bar (the bar shows each once), a command repeated in a new menu,
    // a separator next to another, and every control past kMaxControls.
    static std::vector<CBarControl> ParseList(const std::string& text, const std::function<bool(unsigned)>& knownCommand,
                                              int menuCount);
};
