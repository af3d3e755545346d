#pragma once

#include <juce_graphics/juce_graphics.h>

// Shared pieces of the panel art: one light, one palette, the Barlow faces, and the pixel
// operations (grain, blur) that every image uses, so that the whole set reads as one object.
namespace vesk::art
{
// Light falls from the upper right, low over the panel: knob shadows are cast to the lower
// left (the layout's shadow boxes reach 230 px left of a big knob and 134 px right of it).
// lightX/lightY point toward the light in screen coordinates (y down).
constexpr float lightX = 0.9487f;
constexpr float lightY = -0.3162f;

// How strongly a surface whose outward normal points at `angle` (radians, 0 = up, clockwise)
// faces the light: 1 facing it, -1 facing away.
float facing (float angle) noexcept;

// The unit vector of an angle measured clockwise from 12 o'clock.
juce::Point<float> direction (float angle) noexcept;

// Palette: every panel colour comes from the product colours and the theme.
namespace colour
{
    extern const juce::Colour chassis;     // the dark housing behind the face
    extern const juce::Colour face;        // plum powder-coated face plate
    extern const juce::Colour print;       // cream screen print
    extern const juce::Colour printDim;    // secondary print (scales)
    extern const juce::Colour accent;      // amber print and lamps
    extern const juce::Colour coral;       // cut side of the meters
    extern const juce::Colour glass;       // smoked window of the meter
    extern const juce::Colour knobBody;    // satin black-plum knob skirt
    extern const juce::Colour metalLight;  // spun metal highlights (screws, knob caps)
    extern const juce::Colour metalMid;
    extern const juce::Colour metalDark;
    extern const juce::Colour keyCap;  // satin key caps
}  // namespace colour

// The seven Barlow faces, read from the font files of the build (indices as the editor's).
class Fonts
{
public:
    bool load (const juce::File& folder);
    juce::Font font (int index, float size, float tracking = 0.0f) const;

private:
    juce::Typeface::Ptr faces[7];
};

// Deterministic value noise in -1..1 from integer pixel coordinates and a seed.
float hashNoise (int x, int y, uint32_t seed) noexcept;

// Adds fine grain (each pixel's RGB moved by up to +-amount levels) inside an area of the image.
void addGrain (juce::Image& image, juce::Rectangle<int> area, float amount, uint32_t seed);

// Gaussian-like blur of every channel (three box passes per axis), sigma in pixels.
void blur (juce::Image& image, float sigma);

// Text in the image's design coordinates: centred on (x, y) baseline-independent.
void drawCentredText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> centre,
                      juce::Colour colour);

// Screen print: the text with a faint dark edge toward the lower left, as ink lies on a coating.
void drawPrintedText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> centre,
                      juce::Colour colour, float scale);

// Glyph outlines of a single line of text, its box centred on (0, 0).
juce::Path textPath (const juce::Font& font, const juce::String& text);

bool writePng (const juce::Image& image, const juce::File& file);
bool writeJpeg (const juce::Image& image, const juce::File& file, float quality);
}  // namespace vesk::art
