#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the preview programs share: writing a picture, and finding a text box to type into. */
namespace vesk::preview
{
/** Writes the image as a PNG file, replacing one that is there, and says so on the console
    ("wrote <path> (<width> x <height>)", or "FAILED <path>"). */
bool writePng (const juce::Image& image, const juce::File& file);

/** The first text box among the component's children, or null. */
juce::TextEditor* firstTextBox (juce::Component& parent);
}  // namespace vesk::preview
