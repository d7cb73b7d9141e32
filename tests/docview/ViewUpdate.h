#pragma once

#include "docview/CorvalaView.h"

#include <gtest/gtest.h>

// What a command's update handler made of it.
struct UpdateState {
    bool enabled;
    int checked;
};

inline UpdateState Update(CCorvalaView& view, unsigned id)
{
    CCmdUI ui(id);
    EXPECT_TRUE(view.OnUpdateCmdMsg(ui)) << id;
    return {ui.IsEnabled(), ui.GetCheck()};
}
