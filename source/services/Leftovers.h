#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string_view>

namespace tola
{
/** How long a file left by an interrupted write must have lain unchanged before it counts as a
    leftover: far longer than any write takes, so that a write that another process (another
    host with the plug-in) has under way is never touched. */
inline constexpr int leftoverAgeSeconds = 15 * 60;

/** Removes the regular files directly in the folder whose names isLeftover accepts and that were
    last changed leftoverAgeSeconds ago or earlier (a time in the future counts as recent).
    Links, folders and anything else are left alone, and no file is opened. Returns how many
    were removed; a missing or empty folder has none. */
int removeOldLeftovers (const juce::File& folder, const std::function<bool (std::string_view fileName)>& isLeftover);

/** True when the text is made of 1 to maxDigits lower-case hexadecimal digits, as JUCE's
    toHexString writes them. */
bool isLowerHex (std::string_view text, std::size_t maxDigits);
}  // namespace tola
