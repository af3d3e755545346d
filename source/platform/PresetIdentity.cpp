/*
 * Converts a preset bank number to its stored text and back, so that any unknown number or text
 * reads as factory.
 */
#include "platform/PresetIdentity.h"

namespace kelvor::PresetBank
{
juce::String toText (int bank)
{
    if (bank == user)
        return "user";

    if (bank == file)
        return "file";

    return "factory";
}

int fromText (const juce::String& text)
{
    if (text == "user")
        return user;

    if (text == "file")
        return file;

    return factory;
}
}  // namespace kelvor::PresetBank
