#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The interface's process-wide colours: a cool blue-grey palette re-coloured toward one plum
// tint (its hue and saturation, each colour keeping its lightness), plus a few palette
// entries taken over unchanged. All are computed once when the module is loaded.
namespace tola::theme
{
extern const juce::Colour accent;
extern const juce::Colour gold;
extern const juce::Colour cream;
extern const juce::Colour tooltipFill;
extern const juce::Colour tooltipText;
extern const juce::Colour barTop;
extern const juce::Colour barBottom;
extern const juce::Colour keyText;
extern const juce::Colour keyOnFill;
extern const juce::Colour inkDark;
extern const juce::Colour keyHover;
extern const juce::Colour nameBoxFill;
extern const juce::Colour nameBoxOutline;
extern const juce::Colour nameBoxHover;
extern const juce::Colour barText;
extern const juce::Colour bankLabel;
extern const juce::Colour overlayTint;
extern const juce::Colour text;
extern const juce::Colour textDim;
extern const juce::Colour textMuted;
extern const juce::Colour textSoft;
extern const juce::Colour surface;
extern const juce::Colour line;
extern const juce::Colour accentAlt;
extern const juce::Colour screwLight;
extern const juce::Colour screwMid;
extern const juce::Colour screwDark;
extern const juce::Colour menuFill;
extern const juce::Colour menuTop;
extern const juce::Colour menuBottom;
extern const juce::Colour menuShade;
extern const juce::Colour menuText;
extern const juce::Colour menuTextDim;
extern const juce::Colour menuTextHighlight;
extern const juce::Colour menuAccent;
extern const juce::Colour glassTint;
extern const juce::Colour glassText;
extern const juce::Colour glassTextDim;
extern const juce::Colour glassTextMuted;
extern const juce::Colour glassTextSoft;
extern const juce::Colour glassFill;
extern const juce::Colour glassAccent;

// The plum every tinted colour is pulled toward.
constexpr uint32_t tint = 0xFF853953;

// Base colour B re-coloured with the tint: the tint's HSL hue and saturation at B's lightness
// and alpha, mixed into B by 0.68.
juce::Colour tinted (juce::Colour base);
}  // namespace tola::theme

namespace tola::palette
{
// The untinted palette: the base look-and-feel's scheme, the blue-greys the theme tints, and the
// source of the art's colours.
constexpr uint32_t window = 0xFF172036;
constexpr uint32_t widget = 0xFF222D48;
constexpr uint32_t deep = 0xFF0E1424;
constexpr uint32_t outline = 0xFF323E5C;
constexpr uint32_t paper = 0xFFF4F1EA;
constexpr uint32_t steel = 0xFF4A5672;
constexpr uint32_t slate = 0xFF68728A;
constexpr uint32_t pewter = 0xFF8C95A8;
constexpr uint32_t silver = 0xFFB3B9C6;
constexpr uint32_t mist = 0xFFD5D8DF;
constexpr uint32_t frost = 0xFFEBECEF;
constexpr uint32_t amber = 0xFFE4A43C;
constexpr uint32_t coral = 0xFFE8806E;
}  // namespace tola::palette
