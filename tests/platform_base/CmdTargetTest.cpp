/*
 * Checks how command ids travel from a target to a part it routes to. The owner looks among its
 * own handlers first and passes on only what it does not handle. Update requests take the same
 * route and report whether anyone answered.
 */
#include "platform/base/CmdTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command set of its own, and a target that takes its commands after one of its own.
class CPart : public CCmdTarget {
public:
    explicit CPart(std::vector<std::string>& heard)
    {
        OnCommandRange(10, 12, [&heard](unsigned id) { heard.push_back("part " + std::to_string(id)); });
        OnUpdateCommand(11, [](CCmdUI& ui) { ui.Enable(false); });
    }
};

class COwner : public CCmdTarget {
public:
    explicit COwner(std::vector<std::string>& heard) : m_part(heard)
    {
        OnCommand(12, [&heard](unsigned) { heard.push_back("owner 12"); });
        RouteTo(m_part);
    }

private:
    CPart m_part;
};

} // namespace

TEST(CmdTarget, RoutedPartHandlesItsCommandsAfterTheOwnersOwn)
{
    std::vector<std::string> heard;
    COwner owner(heard);
    // Both have a handler for 12, but only the owner's runs; 13 lies just past the part's range
    // and is dropped silently.
    for (unsigned id : {10u, 12u, 13u})
        owner.OnCmdMsg(id);
    EXPECT_EQ(heard, (std::vector<std::string>{"part 10", "owner 12"}));
    EXPECT_TRUE(owner.HasCommand(11));
    EXPECT_FALSE(owner.HasCommand(13));

    CCmdUI ui(11);
    EXPECT_TRUE(owner.OnUpdateCmdMsg(ui));
    EXPECT_FALSE(ui.IsEnabled());
    // A command handler alone does not answer an update request: 12 has no update handler in
    // either object.
    CCmdUI none(12);
    EXPECT_FALSE(owner.OnUpdateCmdMsg(none));
}
