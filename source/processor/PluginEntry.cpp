#include "processor/VeskProcessor.h"

#include "editor/PanelAssets.h"
#include "editor/Typefaces.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VeskProcessor();

    // JUCE builds its list of the system's fonts (opening every font file) when the first
    // typeface is made: the slowest part of a first editor. The host makes instances well
    // before it opens an editor, so the faces are made on a background thread now, unless an
    // earlier instance did. Only the editor uses fonts in the plug-in, and it waits for them
    // before anything touches JUCE's font list (which is not thread-safe).
    if (! tola::typefacesMade())
        kelvor::ui::runInBackground ([] { tola::typefaceAt (0); });

    return processor;
}
