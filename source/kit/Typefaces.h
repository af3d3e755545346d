#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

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
// startFontWarmUp: when a warm-up is due (none done whole since JUCE started, none queued or
// under way), queues it and starts a thread that runs it. Any thread.
// stopFontWarmUp: stops that thread and waits for it to end; nothing to do when none runs. A
// warm-up under way ends within the font file being opened (a millisecond or so; longer only on
// a slow disk): the files not opened yet are left out of JUCE's list, and the next warm-up puts
// them in. The plug-in calls it before its code may go: when its last instance goes, and at the
// module's end.
// finishFontWarmUp: waits for a warm-up under way, or runs one that is queued or was cut short
// on this thread.
void startFontWarmUp();
void stopFontWarmUp();
void finishFontWarmUp();

// Lets a test hold the warm-up where a slow disk would: `hold` is called on the warm-up's thread
// with the path of each font file JUCE's scan asks for, before it is opened, and whether it is
// (false: the warm-up was asked to stop). Empty: no hold.
void setFontFileHold (std::function<void (const juce::String& path, bool opened)> hold);

// A font of face `index` at point height `size`, with `tracking` em of extra letter spacing
// (0 for none): each glyph then advances tracking * size pixels further.
juce::Font makeFont (int index, float size, float tracking);
}  // namespace tola
