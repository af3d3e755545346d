#include "processor/VeskProcessor.h"

#include "editor/PanelAssets.h"
#include "kit/Typefaces.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VeskProcessor();

    // JUCE builds its list of the system's fonts (opening every font file) when the first
    // typeface is made: the slowest part of a first editor. The host makes instances well
    // before it opens an editor, so the font system is warmed up on a background thread now,
    // unless that was done since JUCE started. Only the editor uses fonts in the plug-in, and
    // it waits for the warm-up before anything touches JUCE's font list (not thread-safe).
    if (tola::queueFontWarmUp())
        kelvor::ui::runInBackground ([] { tola::runFontWarmUp(); });

    return processor;
}
