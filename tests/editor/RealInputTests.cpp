// The real-input harness itself: X events sent through the server reach a JUCE window the way
// a user's hand reaches it, typing in other scripts included.

#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

namespace
{
struct TypingWindow
{
    TypingWindow()
    {
        field.setBounds (20, 20, 360, 30);
        window.addAndMakeVisible (field);
    }

    vesk::test::DesktopWindow window { { 40, 40, 400, 120 } };
    juce::TextEditor field;
};
}  // namespace

TEST (RealInput, ClicksAndTypingInAnyScriptReachAFocusedField)
{
    if (! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "no X display";

    TypingWindow typing;
    auto& field = typing.field;
    vesk::test::XTestInput input ([] { vesk::test::dispatchPendingMessages(); });
    ASSERT_TRUE (input.isValid());
    input.sync();

    const auto centre = field.getScreenBounds().getCentre();
    input.click (centre.x, centre.y);
    ASSERT_TRUE (field.hasKeyboardFocus (true));

    const std::string text = "Ab9 \xC3\x9F \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC \xE2\x98\x85";  // "Ab9 ß При 日本 ★"
    input.type (text);
    EXPECT_EQ (field.getText(), juce::String::fromUTF8 (text.c_str()));

    input.key ("BackSpace");
    input.key ("a", "ctrl");
    input.key ("Delete");
    EXPECT_TRUE (field.isEmpty());
}
