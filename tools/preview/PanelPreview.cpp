// vesk_preview_panel: the panel as the editor shows it, in a few states, at 1x and 2x.
//
//   vesk_preview_panel <output folder> [<parameter ID>=<plain value> ...]
//
// Writes panel-<state>_1x.png and panel-<state>_2x.png for the states idle, meters, listening,
// result, learn and typing (the value editor open). Values given on the command line are set
// in every state before the state's own ("attack=-7.5 speed=2"). The panel runs on a clock of its own, so the pictures are the same each run.

#include "PreviewFiles.h"

#include "editor/HelpTexts.h"
#include "kit/TolaLookAndFeel.h"
#include "editor/VeskPanel.h"
#include "processor/VeskProcessor.h"

#include <iostream>

namespace
{
// Parameter values from the command line, set in every state.
std::vector<std::pair<juce::String, float>> chosenValues;

struct Preview
{
    VeskProcessor processor;
    double now = 1.0;
    kelvor::ui::VeskPanel panel { processor, tola::parameterHelpTable };

    Preview()
    {
        panel.setClock ([this] { return now; });

        for (const auto& [id, value] : chosenValues)
            set (id.toRawUTF8(), value);
    }

    void set (const char* id, float plainValue)
    {
        if (auto* p = processor.state.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        else
            std::cerr << "vesk_preview_panel: no parameter " << id << "\n";
    }

    // Ticks at 60 per second, the engine publishing these gain changes before each.
    void run (double seconds, float attackDb = 0.0f, float sustainDb = 0.0f)
    {
        for (int i = 0; i < juce::roundToInt (seconds * 60.0); ++i)
        {
            processor.engine.attackMeter.store (attackDb);
            processor.engine.sustainMeter.store (sustainDb);
            now += 1.0 / 60.0;
            panel.timerCallback();
        }
    }

    bool write (const juce::File& folder, const juce::String& state)
    {
        bool ok = true;

        for (int scale : { 1, 2 })
        {
            const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, (float) scale);
            ok = vesk::preview::writePng (image, folder.getChildFile ("panel-" + state + "_" + juce::String (scale) + "x.png"))
                 && ok;
        }

        return ok;
    }
};
}  // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vesk_preview_panel <output folder> [<parameter ID>=<plain value> ...]\n";
        return 2;
    }

    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (! arg.containsChar ('='))
        {
            std::cerr << "vesk_preview_panel: expected <parameter ID>=<plain value>, not " << argv[i] << "\n";
            return 2;
        }

        chosenValues.emplace_back (arg.upToFirstOccurrenceOf ("=", false, false),
                                   arg.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    tola::TolaLookAndFeel look;  // the editor's look, which the value editor takes
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    bool ok = true;

    {
        Preview p;
        p.run (0.5);
        ok = p.write (folder, "idle") && ok;
    }
    {
        // A drum hit's attack raised, its tail cut: the ladders mid-swing, peaks held above them.
        Preview p;
        p.set ("attack", 8.0f);
        p.set ("sustain", -6.0f);
        p.set ("speed", 0.0f);
        p.set ("band", 1.0f);
        p.set ("mix", 80.0f);
        p.run (0.2, 9.6f, -10.2f);
        p.run (0.25, 4.4f, -3.6f);
        p.panel.findControl ("sustain")->hover = true;  // the value read-out
        ok = p.write (folder, "meters") && ok;
    }
    {
        Preview p;
        p.set ("autoSet", 1.0f);
        p.run (0.4);
        ok = p.write (folder, "listening") && ok;
    }
    {
        Preview p;
        p.processor.currentCategory = 5;
        ++p.processor.autoSetAppliedCount;
        p.run (0.5, 2.5f, -1.5f);
        ok = p.write (folder, "result") && ok;
    }
    {
        // Learn armed for SUSTAIN; ATTACK, MIX and the IN key already have controllers.
        Preview p;
        p.set ("bypass", 1.0f);
        p.set ("clip", 0.0f);
        p.set ("delta", 1.0f);
        p.panel.setMidiLabels ("sustain", { { 1, "attack" }, { 74, "mix" }, { 64, "bypass" } });
        p.run (0.3);
        ok = p.write (folder, "learn") && ok;
    }

    {
        Preview p;
        p.set ("focus", 2400.0f);
        p.run (0.2);
        p.panel.showValueEditor ("focus");
        ok = p.write (folder, "typing") && ok;
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    if (! ok)
        std::cerr << "vesk_preview_panel: cannot write the pictures into " << folder.getFullPathName() << "\n";

    return ok ? 0 : 1;
}
