/*
 * Turns pixels read from the screen or from an X window into JUCE images, and writes images as PNG
 * files. Both capture paths go through captured, which passes the raw pixels and the size the
 * capture reports to imageOf. screenImage swaps a failed capture for a 1 x 1 black image.
 * saveScreenshot reads nothing unless VESK_SCREENSHOT_DIR is set, and it saves only a valid image.
 */
#include "support/ScreenImage.h"

#include "support/X11Window.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vesk::test
{
namespace
{
    /** The captured pixels as an image; a null image when there are none. */
    juce::Image imageOf (const std::vector<std::uint32_t>& pixels, int width, int height)
    {
        if (pixels.empty() || width <= 0 || height <= 0)
            return {};

        juce::Image image (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * width + x)]));
        return image;
    }

    juce::Image captured (juce::Rectangle<int> area)
    {
        int w = 0, h = 0;
        // The image takes the size the capture reports in w and h, not the size asked for.
        const auto pixels = captureScreenArea (area.getX(), area.getY(), area.getWidth(), area.getHeight(), w, h);
        return imageOf (pixels, w, h);
    }

    juce::Image captured (const X11Window& window)
    {
        int w = 0, h = 0;
        const auto pixels = window.capture (w, h);
        return imageOf (pixels, w, h);
    }

    juce::Image orBlackDot (juce::Image image) { return image.isValid() ? image : juce::Image (juce::Image::RGB, 1, 1, true); }

    void saveIfAsked (const juce::Image& image, const juce::String& name)
    {
        if (const auto* dir = std::getenv ("VESK_SCREENSHOT_DIR"); dir != nullptr && image.isValid())
            writePng (image, juce::File (dir), name);
    }
}  // namespace

juce::Image screenImage (juce::Rectangle<int> area) { return orBlackDot (captured (area)); }

juce::Image screenImage (const X11Window& window) { return orBlackDot (captured (window)); }

bool writePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // JUCE's FileOutputStream appends to a file that already exists, so deleting it first makes
    // the new PNG replace the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

void saveScreenshot (juce::Rectangle<int> area, const juce::String& name)
{
    // Checking the variable here skips the capture itself when no folder is named.
    if (std::getenv ("VESK_SCREENSHOT_DIR") != nullptr)
        saveIfAsked (captured (area), name);
}

void saveScreenshot (const X11Window& window, const juce::String& name)
{
    if (std::getenv ("VESK_SCREENSHOT_DIR") != nullptr)
        saveIfAsked (captured (window), name);
}
}  // namespace vesk::test
