#pragma once

#include <string>
#include <vector>

// A menu resource (":/menus/<id>.json"): popups of items in order. An item is a separator, a
// command (text with "&" mnemonic and an optional "\t" shortcut column, command id, greyed flag)
// or a nested popup.
class CMenuResource {
public:
    struct Item {
        bool separator = false;
        std::string text;
        unsigned id = 0;
        bool grayed = false;
        std::vector<Item> children; // a nested popup when not empty
        bool IsPopup() const { return !children.empty(); }
    };

    unsigned id = 0;
    std::vector<Item> popups; // the top-level popups (one for a pop-up menu resource)

    static bool Parse(const std::string& json, CMenuResource& out, std::string* error = nullptr);
    static bool Load(unsigned id, CMenuResource& out);
};
