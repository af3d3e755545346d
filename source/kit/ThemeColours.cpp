/*
 * Defines the theme colours the header declares. Most are a palette blue-grey passed through
 * tinted; a few are fixed ARGB values or amber taken unchanged; the glass entries and
 * menuTextHighlight copy colours defined earlier in this file. The tinted ones are computed in
 * definition order when the module loads, so a copy placed above the colour it reads would read
 * one not yet initialised.
 */
#include "ThemeColours.h"

namespace tola::theme
{
// The tint gives only hue and saturation, so even a grey base with no saturation of its own comes
// out tinted. Both inputs share the base's alpha, so the mix keeps that alpha. A proportion of
// 0.68 puts the result 68% of the way from the base toward the recoloured copy, channel by
// channel.
juce::Colour tinted (juce::Colour base)
{
    const auto t = juce::Colour (tint);
    // Taking the base's lightness keeps paper light and deep dark after recolouring.
    const auto x = juce::Colour::fromHSL (t.getHue(), t.getSaturationHSL(), base.getLightness(), base.getFloatAlpha());
    return base.interpolatedWith (x, 0.68f);
}

// Initialised in this order at module load; the copies at the end read colours made above.
const juce::Colour accent { palette::amber };
// Fixed colours that are not passed through tinted.
const juce::Colour gold { 0xFFF5DEAE };
const juce::Colour cream { 0xFFEFE6D6 };
const juce::Colour tooltipFill { 0xFFF3EAD3 };
const juce::Colour tooltipText { 0xFF1D1A10 };
const juce::Colour barTop = tinted (juce::Colour (palette::window));
const juce::Colour barBottom = tinted (juce::Colour (palette::deep));
const juce::Colour keyText = tinted (juce::Colour (palette::silver));
const juce::Colour keyOnFill = tinted (juce::Colour (palette::paper));
const juce::Colour inkDark = tinted (juce::Colour (palette::deep));
const juce::Colour keyHover = tinted (juce::Colour (palette::outline));
const juce::Colour nameBoxFill = tinted (juce::Colour (palette::deep));
const juce::Colour nameBoxOutline = tinted (juce::Colour (palette::widget));
const juce::Colour nameBoxHover = tinted (juce::Colour (palette::outline));
const juce::Colour barText = tinted (juce::Colour (palette::paper));
const juce::Colour bankLabel = tinted (juce::Colour (palette::slate));
const juce::Colour overlayTint = tinted (juce::Colour (palette::window));
const juce::Colour text = tinted (juce::Colour (palette::paper));
const juce::Colour textDim = tinted (juce::Colour (palette::silver));
const juce::Colour textMuted = tinted (juce::Colour (palette::pewter));
const juce::Colour textSoft = tinted (juce::Colour (palette::mist));
const juce::Colour surface = tinted (juce::Colour (palette::deep));
const juce::Colour line = tinted (juce::Colour (palette::widget));
// The same untinted amber as accent, under the name the glass colours copy.
const juce::Colour accentAlt { palette::amber };
const juce::Colour screwLight = tinted (juce::Colour (palette::frost));
const juce::Colour screwMid = tinted (juce::Colour (palette::silver));
const juce::Colour screwDark = tinted (juce::Colour (palette::steel));
const juce::Colour menuFill = tinted (juce::Colour (palette::widget));
const juce::Colour menuTop = tinted (juce::Colour (palette::widget));
const juce::Colour menuBottom = tinted (juce::Colour (palette::window));
const juce::Colour menuShade = tinted (juce::Colour (palette::deep));
const juce::Colour menuText = tinted (juce::Colour (palette::paper));
const juce::Colour menuTextDim = tinted (juce::Colour (palette::silver));
const juce::Colour menuTextHighlight = gold;
const juce::Colour menuAccent { palette::amber };
const juce::Colour glassTint = overlayTint;
const juce::Colour glassText = text;
const juce::Colour glassTextDim = textDim;
const juce::Colour glassTextMuted = textMuted;
const juce::Colour glassTextSoft = textSoft;
const juce::Colour glassFill = surface;
const juce::Colour glassAccent = accentAlt;
}  // namespace tola::theme
