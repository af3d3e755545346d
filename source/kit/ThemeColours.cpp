#include "ThemeColours.h"

namespace tola::theme
{
juce::Colour tinted (juce::Colour base)
{
    const auto t = juce::Colour (tint);
    const auto x = juce::Colour::fromHSL (t.getHue(), t.getSaturationHSL(), base.getLightness(), base.getFloatAlpha());
    return base.interpolatedWith (x, 0.68f);
}

// Initialised in this order at module load; the copies at the end read colours made above.
const juce::Colour accent { 0xFFE4A43C };
const juce::Colour gold { 0xFFF5DEAE };
const juce::Colour cream { 0xFFEFE6D6 };
const juce::Colour tooltipFill { 0xFFF3EAD3 };
const juce::Colour tooltipText { 0xFF1D1A10 };
const juce::Colour barTop = tinted (juce::Colour (0xFF172036));
const juce::Colour barBottom = tinted (juce::Colour (0xFF0E1424));
const juce::Colour keyText = tinted (juce::Colour (0xFFB3B9C6));
const juce::Colour keyOnFill = tinted (juce::Colour (0xFFF4F1EA));
const juce::Colour inkDark = tinted (juce::Colour (0xFF0E1424));
const juce::Colour keyHover = tinted (juce::Colour (0xFF323E5C));
const juce::Colour nameBoxFill = tinted (juce::Colour (0xFF0E1424));
const juce::Colour nameBoxOutline = tinted (juce::Colour (0xFF222D48));
const juce::Colour nameBoxHover = tinted (juce::Colour (0xFF323E5C));
const juce::Colour barText = tinted (juce::Colour (0xFFF4F1EA));
const juce::Colour bankLabel = tinted (juce::Colour (0xFF68728A));
const juce::Colour overlayTint = tinted (juce::Colour (0xFF172036));
const juce::Colour text = tinted (juce::Colour (0xFFF4F1EA));
const juce::Colour textDim = tinted (juce::Colour (0xFFB3B9C6));
const juce::Colour textMuted = tinted (juce::Colour (0xFF8C95A8));
const juce::Colour textSoft = tinted (juce::Colour (0xFFD5D8DF));
const juce::Colour surface = tinted (juce::Colour (0xFF0E1424));
const juce::Colour line = tinted (juce::Colour (0xFF222D48));
const juce::Colour accentAlt { 0xFFE4A43C };
const juce::Colour screwLight = tinted (juce::Colour (0xFFEBECEF));
const juce::Colour screwMid = tinted (juce::Colour (0xFFB3B9C6));
const juce::Colour screwDark = tinted (juce::Colour (0xFF4A5672));
const juce::Colour menuFill = tinted (juce::Colour (0xFF222D48));
const juce::Colour menuTop = tinted (juce::Colour (0xFF222D48));
const juce::Colour menuBottom = tinted (juce::Colour (0xFF172036));
const juce::Colour menuShade = tinted (juce::Colour (0xFF0E1424));
const juce::Colour menuText = tinted (juce::Colour (0xFFF4F1EA));
const juce::Colour menuTextDim = tinted (juce::Colour (0xFFB3B9C6));
const juce::Colour menuTextHighlight { 0xFFF5DEAE };
const juce::Colour menuAccent { 0xFFE4A43C };
const juce::Colour glassTint = overlayTint;
const juce::Colour glassText = text;
const juce::Colour glassTextDim = textDim;
const juce::Colour glassTextMuted = textMuted;
const juce::Colour glassTextSoft = textSoft;
const juce::Colour glassFill = surface;
const juce::Colour glassAccent = accentAlt;
}  // namespace tola::theme
