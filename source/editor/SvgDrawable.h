#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelvor::ui
{
/** The embedded SVG asset of that source file name ("wordmark-cream.svg") as a drawable; null
    when there is no such asset or its text does not parse. */
std::unique_ptr<juce::Drawable> svgDrawable (const juce::String& fileName);
}  // namespace kelvor::ui
