/*
 * Turns the controls of a tool bar into short text and back. Format writes a token for each
 * control and joins them with commas; ParseList splits such text, has Parse read each token
 * against the known commands and menus, and then applies the rules that concern the bar as a
 * whole, such as duplicates and the size limit.
 */
#include "frame/BarControl.h"

#include <charconv>
#include <set>

namespace {

// A whole decimal number in [1, 65535]; anything else is rejected.
bool ReadId(std::string_view text, unsigned& id)
{
    // Five digits hold 65535 and cannot overflow an unsigned; the range test below then turns away
    // 65536 to 99999.
    if (text.empty() || text.size() > 5)
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size() && id >= 1 && id <= 65535;
}

} // namespace

std::string CBarControl::Format(const CBarControl& c)
{
    switch (c.kind) {
    case kSeparator:
        return "0";
    case kCommand:
        return std::to_string(c.id);
    case kBuiltInMenu:
        return "m" + std::to_string(c.menu);
    case kNewMenu: {
        std::string s = "n";
        // Children 32771 and 32772 give "n32771+32772"; no children give "n".
        for (std::size_t i = 0; i < c.children.size(); ++i)
            s += (i ? "+" : "") + std::to_string(c.children[i]);
        return s;
    }
    }
    return "0";
}

std::string CBarControl::Format(const std::vector<CBarControl>& controls)
{
    std::string s;
    for (const CBarControl& c : controls)
        s += (s.empty() ? "" : ",") + Format(c);
    return s;
}

bool CBarControl::Parse(const std::string& token, CBarControl& out, const std::function<bool(unsigned)>& known,
                        int menuCount)
{
    const std::string_view t(token);
    // Tested first, because ReadId refuses 0. When Parse returns false it has not touched out.
    if (t == "0") {
        out = Separator();
        return true;
    }
    if (t.empty())
        return false;
    if (t.front() == 'm') {
        unsigned index = 0;
        // One to three digits after the m, so the index is at most 999 and fits an int.
        if (t.size() < 2 || t.size() > 4)
            return false;
        const auto [end, ec] = std::from_chars(t.data() + 1, t.data() + t.size(), index);
        if (ec != std::errc() || end != t.data() + t.size() || int(index) >= menuCount)
            return false;
        out = {kBuiltInMenu, 0, int(index), {}};
        return true;
    }
    if (t.front() == 'n') {
        CBarControl menu{kNewMenu, 0, -1, {}};
        std::set<unsigned> seen; // a command shows once in a menu
        std::string_view rest = t.substr(1);
        // A bad or repeated id is skipped and the menu kept: "n32771+x+32771" gives a menu with
        // 32771 once, if that command is known.
        while (!rest.empty()) {
            const std::size_t plus = rest.find('+');
            unsigned id = 0;
            if (ReadId(rest.substr(0, plus), id) && !seen.count(id) && known(id)) {
                menu.children.push_back(id);
                seen.insert(id);
            }
            rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
        }
        out = menu;
        return true;
    }
    unsigned id = 0;
    if (!ReadId(t, id) || !known(id))
        return false;
    out = Command(id);
    return true;
}

std::vector<CBarControl> CBarControl::ParseList(const std::string& text, const std::function<bool(unsigned)>& known,
                                                int menuCount)
{
    std::vector<CBarControl> controls;
    std::set<unsigned> commands;
    std::set<int> menus;
    std::set<std::vector<unsigned>> newMenus;
    std::size_t start = 0;
    // With a comma at the end, start equals the size and the last token is empty, which Parse
    // refuses; substr would throw only past the size.
    while (start <= text.size() && controls.size() < kMaxControls) {
        const std::size_t comma = text.find(',', start);
        const std::string token = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        CBarControl c;
        if (Parse(token, c, known, menuCount)) {
            bool keep = true;
            switch (c.kind) {
            // Compared with the last control kept, so "0,junk,0" leaves one separator.
            case kSeparator: keep = controls.empty() || controls.back().kind != kSeparator; break;
            case kCommand: keep = commands.insert(c.id).second; break;
            case kBuiltInMenu: keep = menus.insert(c.menu).second; break;
            // The order of the commands counts: "n1+2" and "n2+1" are different menus.
            case kNewMenu: keep = newMenus.insert(c.children).second; break;
            }
            if (keep)
                controls.push_back(std::move(c));
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return controls;
}
