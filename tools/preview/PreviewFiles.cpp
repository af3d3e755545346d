/*
 * Holds the helpers the preview programs share: writing a PNG and reporting it on the console, and
 * finding a text box among a component's direct children.
 */
#include "PreviewFiles.h"

#include <cstdio>

namespace vesk::preview
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // Deleted first because a FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    const bool ok = out.openedOk() && png.writeImageToStream (image, out);
    std::printf ("%s %s (%d x %d)\n", ok ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8(), image.getWidth(),
                 image.getHeight());
    return ok;
}

juce::TextEditor* firstTextBox (juce::Component& parent)
{
    // Only the direct children are searched, in order.
    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            return box;

    return nullptr;
}
}  // namespace vesk::preview
