#pragma once

#include <juce_core/juce_core.h>

namespace kelvor
{
/** Where a preset comes from. The text form is stored in hosts' projects: never change it. */
namespace PresetBank
{
    inline constexpr int factory = 0;
    inline constexpr int user = 1;
    inline constexpr int file = 2;

    /** "factory", "user" or "file"; anything else counts as factory. */
    juce::String toText (int bank);

    /** Exactly "user" or "file" give those banks; everything else, the empty text included, is factory. */
    int fromText (const juce::String& text);
}  // namespace PresetBank

/** The current preset as the user sees it: its name, its bank and the active comparison slot. */
struct PresetIdentity
{
    juce::String name;
    int bank = PresetBank::factory;
    int slot = 0;  // 0 = A, 1 = B

    bool operator== (const PresetIdentity& other) const
    {
        // juce::String's == compares exactly, letter case included.
        return name == other.name && bank == other.bank && slot == other.slot;
    }

    bool operator!= (const PresetIdentity& other) const { return ! operator== (other); }
};
}  // namespace kelvor
