#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tola
{
// Faces by index: 0 Barlow Condensed Regular, 1 Barlow Condensed SemiBold, 2 Barlow Condensed
// Bold, 3 Barlow Condensed Black, 4 Barlow Regular, 5 Barlow SemiBold, 6 Barlow Bold.
constexpr int numTypefaces = 7;

// The typeface made from the embedded font file of that source file name, or null.
juce::Typeface::Ptr typefaceFromBinaryData (const juce::String& fileName);

// One of the seven faces (0..6, not validated). All seven are created together on the first
// call from any thread and live until the module is unloaded. Each draws the characters Barlow
// lacks (Greek, Cyrillic, CJK, symbols) from an installed face that has them.
juce::Typeface::Ptr typefaceAt (int index);

// JUCE builds its list of the system's fonts (opening every font file) the first time any
// typeface is made after JUCE starts: the slowest part of a first editor. The plug-in warms the
// font system up on a thread of its own when it makes an instance, long before an editor.
// JUCE's font list is not thread-safe: the editor calls finishFontWarmUp before any font use.
//
// startFontWarmUp: when a warm-up is due (none done since JUCE started, none queued or under
// way), queues it and starts a thread that runs it. Any thread.
// stopFontWarmUp: waits for that thread to end, a warm-up under way with it; nothing to do when
// none runs. The plug-in calls it before its code may go: when its last instance goes, and at
// the module's end.
// finishFontWarmUp: waits for a warm-up under way, or runs a queued one on this thread.
void startFontWarmUp();
void stopFontWarmUp();
void finishFontWarmUp();

// A font of face `index` at point height `size`, with `tracking` em of extra letter spacing
// (0 for none): each glyph then advances tracking * size pixels further.
juce::Font makeFont (int index, float size, float tracking);
}  // namespace tola
