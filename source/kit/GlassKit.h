#pragma once

#include "kit/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The frosted-glass kit every overlay of the editor is drawn with: the accent, the key and panel
    painters, the text-box style and the glass key itself. Message thread. */
namespace tola
{
/** c with its alpha byte replaced by a × 255 (a clamped to 0..1), computed in single precision
    and rounded to the nearest integer, halves to even: 0.3 gives 0x4C, 0.1 gives 0x1A. */
juce::Colour atAlpha (juce::Colour c, float a);

/** The overlays' accent (the main key's fill, the selected row): a colour ID that a component
    or its look-and-feel carries, so each editor hands its overlays its own. */
enum GlassColourIds
{
    glassAccentColourId = 0x7a61a01
};

/** The accent where none is set: amber. */
inline constexpr juce::uint32 defaultGlassAccent = palette::amber;

/** The accent the component carries, else its look-and-feel's, else defaultGlassAccent. */
juce::Colour glassAccentOf (const juce::Component& component);

/** Dark ink when the accent's perceived brightness is above 0.55, else white. */
juce::Colour inkOnAccent (juce::Colour accent);

/** The overlay tint's alpha: how strongly the glass darkens what lies behind it. */
float& glassTintStrength();

/** One glass key: the accent-filled main key when primary, else a faint cream key (brighter
    while on). Disabled keys are drawn at 40 % of their alpha. */
void drawGlassButton (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool over, bool down,
                      bool enabled, bool primary, bool on, float fontSize, juce::Colour accent);

/** A translucent dark panel with a faint outline (search wells and the like). */
void glassPanel (juce::Graphics& g, juce::Rectangle<float> area);

/** Transparent text box in glass colours; withIcon leaves room on the left for a glyph that
    the owner draws. */
void styleTextBox (juce::TextEditor& box, const juce::String& placeholder, bool withIcon);

/** A filled (★) or outlined (☆) five-pointed star centred in area. Barlow has no star glyphs
    and JUCE 7 does no glyph fallback, so the stars are vector shapes of the glyph's size. */
void drawStar (juce::Graphics& g, juce::Rectangle<float> area, float fontSize, bool filled, juce::Colour colour);

/** A key of the glass kit; its name is its text. A primary key is filled with glassAccentOf it. */
class GlassButton : public juce::Button
{
public:
    explicit GlassButton (const juce::String& name, bool isPrimary = false);

    bool primary = false;
    bool on = false;

protected:
    void paintButton (juce::Graphics& g, bool over, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassButton)
};
}  // namespace tola
