#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tola
{
/** Starts a program (the first entry, looked up on PATH) with the other entries as its
    arguments; true when it did its work, as far as can be told. */
using OpenLauncher = std::function<bool (const juce::StringArray& arguments)>;

/** Opens a web page in the default browser: "xdg-open" started with the address as its one
    argument, so no shell ever reads it. Only an https address is opened; anything else, or no
    launcher, is refused (false). Message thread. */
bool openWebPage (const juce::String& url, const OpenLauncher& launch);
}  // namespace tola
