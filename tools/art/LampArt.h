#pragma once

#include "ArtKit.h"

namespace vesk::art
{
// A lamp key: a satin key cap in a well, a lamp lens across its top and its printed legend.
struct LampKey
{
    juce::String key;            // part key of the layout ("clip")
    juce::Rectangle<float> box;  // its box in design pixels
    juce::StringArray legend;    // one or two lines printed on the cap
    juce::Colour lamp;           // colour of the lit lens
};

// Draws into a context whose transform maps design pixels to the image (scale `scale`).
// The unlit state belongs to the panel photograph; the lit state is drawn into the part's own
// image, which must cover exactly the unlit cap and add the light.
void drawLampKey (juce::Graphics& g, const Fonts& fonts, const LampKey& key, bool lit, float scale, bool withWell);

// One LED of a meter ladder: a small rectangular segment centred in its box.
void drawLadderLed (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool lit, float scale, bool withBezel);

// The round bypass LED in its chrome bezel.
void drawBypassLed (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool lit, float scale, bool withBezel);

// The colour of a ladder LED by the gain change it stands for.
juce::Colour ledColour (float db);

// A soft glow of the path's shape (sigma in design pixels), drawn pixel-aligned.
void drawGlow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float sigma, float scale);

// Renders a part's lit image: box size times scale, transparent where nothing is lit.
template <typename Draw>
juce::Image renderPart (juce::Rectangle<float> box, int scale, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (box.getWidth()) * scale, juce::roundToInt (box.getHeight()) * scale,
                       true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::translation (-box.getX(), -box.getY()).scaled ((float) scale));
    draw (g);
    return image;
}
}  // namespace vesk::art
