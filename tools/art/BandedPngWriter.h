#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::art
{
/** Writes the image as a PNG whose data is cut into bands of rowsPerBand rows that decode on
    their own (tola::BandedPng describes the layout). The pixels are those JUCE's own PNG
    writer stores (RGBA unpremultiplied as JUCE does it, or RGB), so any PNG reader gets the same
    image as from a file JUCE wrote; only the compression differs. */
bool writeBandedPng (const juce::Image& image, const juce::File& file, int rowsPerBand);
}  // namespace vesk::art
