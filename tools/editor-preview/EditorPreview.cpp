// Paints the editor and its top bar into PNG files, without a display:
//   vesk_editor_preview <output folder>
// editor_1x.png and editor_2x.png (the whole window at 100 % and 200 %), and top-bar strips
// in three states at both scales.

#include "editor/TopBar.h"
#include "editor/VeskEditor.h"
#include "processor/VeskProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // Deletes any old file first, because a FileOutputStream on an existing file writes after its
    // current content.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // False if the file cannot be opened or the PNG encoder fails.
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

bool snapshot (juce::Component& c, float scale, const juce::File& file)
{
    // Snapshots the component's local bounds at the given pixel scale and prints the outcome, so a
    // failing run names the file.
    const auto ok = writePng (c.createComponentSnapshot (c.getLocalBounds(), true, scale), file);
    std::cout << (ok ? "wrote " : "FAILED ") << file.getFullPathName() << "\n";
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    // Exit codes: 2 for bad usage, 1 if any image failed, 0 otherwise.
    if (argc < 2)
    {
        std::cerr << "usage: vesk_editor_preview <output folder>\n";
        return 2;
    }

    // JUCE's GUI side must be set up before any component is made, and it stays up until main
    // returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    // Each snapshot is ANDed in, so one failure does not stop the rest.
    bool ok = true;

    {
        // The processor and editor live only in this block and are destroyed before the top bar is
        // built.
        VeskProcessor processor;
        VeskEditor editor (processor);
        editor.setTooltipsEnabled (false);
        editor.applyScale (1.0f, false);
        // The editor at scale 1 painted at 1x and 2x pixels: what a 100 % and a 200 % window show.
        ok &= snapshot (editor, 1.0f, folder.getChildFile ("editor_1x.png"));
        ok &= snapshot (editor, 2.0f, folder.getChildFile ("editor_2x.png"));
    }

    tola::TopBar bar ("VESK");
    // One bar is painted at both scales; every state is set again at the start of each pass
    // because the previous pass left it in the copied state.
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto suffix = scale == 1.0f ? juce::String ("_1x.png") : juce::String ("_2x.png");
        bar.setPresetLabel ("Default", "FACTORY");
        bar.setBadgeText ({});
        bar.setSlotState (0, juce::String::fromUTF8 ("A \xe2\x86\x92 B"));
        bar.setUndoRedoEnabled (false, false);
        ok &= snapshot (bar, scale, folder.getChildFile ("topbar_fresh" + suffix));

        bar.setPresetLabel ("A Very Long User Preset Name That Will Not Fit In The Box", "USER");
        bar.setBadgeText ("UPDATE 1.2.0");
        bar.setSlotState (1, juce::String::fromUTF8 ("B \xe2\x86\x92 A"));
        bar.setUndoRedoEnabled (true, false);
        ok &= snapshot (bar, scale, folder.getChildFile ("topbar_user_badge_slotB" + suffix));

        // The replacement lambda drops its callback, so nothing the bar hands to callAfterDelay
        // ever runs.
        bar.callAfterDelay = [] (int, std::function<void()>) {};
        bar.showCopied();
        bar.setLogos (nullptr, nullptr);
        ok &= snapshot (bar, scale, folder.getChildFile ("topbar_copied_fallback_logos" + suffix));
        bar.setSlotState (1, juce::String::fromUTF8 ("B \xe2\x86\x92 A"));
        bar.copyKey.setButtonText (bar.getCopyText());
    }

    return ok ? 0 : 1;
}
