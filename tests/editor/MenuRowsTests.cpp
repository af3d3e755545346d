// The rows the editor's menus are made of; how the menu look draws them is tested with the kit.

#include "editor/MenuRows.h"

#include <gtest/gtest.h>

namespace
{
TEST (MenuRows, ActDoesNothingOnceItsOwnerIsGone)
{
    auto owner = std::make_unique<juce::Component>();
    int calls = 0;
    const auto action = tola::act<juce::Component> (*owner, [&calls] (juce::Component&) { ++calls; });

    action();
    EXPECT_EQ (calls, 1);
    owner.reset();
    action();
    EXPECT_EQ (calls, 1);
}

TEST (MenuRows, SubmenuRowsCopyTheirSubmenu)
{
    juce::PopupMenu sub;
    sub.addItem ("75 %", [] {});
    const auto row = tola::menuItem ("UI size", sub, "100 %");
    sub.addItem ("later", [] {});

    ASSERT_NE (row.subMenu, nullptr);
    EXPECT_EQ (row.subMenu->getNumItems(), 1);
    EXPECT_EQ (row.shortcutKeyDescription, "100 %");
    EXPECT_TRUE (row.isEnabled);
    EXPECT_FALSE (row.isTicked);
}
}  // namespace
