#pragma once

#include <juce_core/juce_core.h>

namespace tola
{
// One embedded UI asset's bytes; data is null (and size 0) when the asset is absent.
struct EmbeddedAsset
{
    const char* data = nullptr;
    int size = 0;

    bool exists() const noexcept { return data != nullptr; }
};

// Finds a UI asset by its source file name ("knob_big_2x.png"): the first exact,
// case-sensitive match in the list of source file names, then its block by resource name.
EmbeddedAsset findEmbeddedAsset (const juce::String& fileName);
}  // namespace tola
