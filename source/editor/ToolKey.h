#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tola
{
/** The face that carries the interface's symbol glyphs (arrows, the menu trigram, the undo and
    redo signs), which the Barlow faces lack. */
juce::Font symbolFont (float height);

/** True for the characters the Barlow faces have no glyph for and symbolFont draws. */
bool needsSymbolFont (juce::juce_wchar c);

bool containsSymbols (const juce::String& text);

/** One line of text laid out from its left end at (x, baseline), runs of symbol characters in
    symbolFont at the text font's height and everything else in `font`. */
juce::GlyphArrangement arrangeWithSymbols (const juce::String& text, const juce::Font& font, float x, float baseline);

/** Draws one glyph text centred in the area, in symbolFont at that height. */
void drawGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<float> area, float height, juce::Colour ink);
}  // namespace tola

namespace tola::parts
{
/** One of the top bar's small tool keys: a glyph or a short condensed label, lit when it is a
    slot key whose slot is active. */
class ToolKey : public juce::Button
{
public:
    /** toggleStyle 1: the key shows its toggle state as a lit fill (the A and B keys). */
    ToolKey (const juce::String& name, int toggleStyle);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::String glyph;  // drawn instead of the text when not empty
    float glyphSize = 15.0f;
    int toggleStyle = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolKey)
};
}  // namespace tola::parts
