#include "processor/VeskProcessor.h"

#include "kit/Typefaces.h"
#include "processor/ModuleThreads.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VeskProcessor();

    // JUCE builds its list of the system's fonts (opening every font file) when the first
    // typeface is made: the slowest part of a first editor. The host makes instances well
    // before it opens an editor, so the font system is warmed up on a thread of its own now,
    // unless that was done since JUCE started. Only the editor uses fonts in the plug-in, and
    // it waits for the warm-up before anything touches JUCE's font list (not thread-safe). The
    // last processor to go stops the thread, and so does the module's end.
    tola::module::addThreadStopper (&tola::stopFontWarmUp);
    tola::startFontWarmUp();

    return processor;
}
