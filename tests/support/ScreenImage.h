#pragma once

// What is on the screen as a JUCE image, and images written out as PNG files to look at: a
// plug-in's editor draws into an X window of its own, so a test reads the screen, not a paint.

#include <juce_graphics/juce_graphics.h>

namespace vesk::test
{
class X11Window;

/** The screen's pixels in the area (clipped to the screen); a 1 x 1 black image when the
    server refused. */
juce::Image screenImage (juce::Rectangle<int> area);

/** The window's pixels on the screen, its embedded children included; a 1 x 1 black image when
    the server refused. */
juce::Image screenImage (const X11Window& window);

/** Writes the image to `folder`/`name`.png, replacing what was there (the folder is made when
    missing); false when it could not be written. */
bool writePng (const juce::Image& image, const juce::File& folder, const juce::String& name);

/** Writes what is on the screen in the area, or the window's pixels, as `name`.png into the
    folder VESK_SCREENSHOT_DIR names in the environment; nothing is read when it names none. */
void saveScreenshot (juce::Rectangle<int> area, const juce::String& name);
void saveScreenshot (const X11Window& window, const juce::String& name);
}  // namespace vesk::test
