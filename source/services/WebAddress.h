#pragma once

#include <juce_core/juce_core.h>

namespace tola::online
{
/** True for an address that starts with "https://" (any letter case), has a host and holds no
    white space: the one test every address passes before it is fetched or opened. */
bool isHttpsAddress (const juce::String& address);
}  // namespace tola::online
