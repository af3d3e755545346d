// Paints the editor and its top bar into PNG files, without a display:
//   vesk_preview_editor <output folder> [--alert]
// editor_1x.png and editor_2x.png (the whole window at 100 % and 200 %), the window with its
// overlays open at 100 % (editor_browser_all, editor_browser_search, editor_quickstart), and
// top-bar strips in three states at both scales, plus names in other scripts
// (topbar_scripts_*: Cyrillic with a star, Greek, and a Japanese name too long for the box;
// editor_plate_japanese: the save-as plate holding a Japanese name; tooltip_scripts: a tooltip
// naming presets in other scripts; with --alert also alert_scripts, a question naming one, for
// which the display needs a window manager: tests/support/own-display.sh --wm runs one). It runs in a fresh home folder of its own, so
// that the user's presets and settings neither show nor change.

#include "PreviewFiles.h"

#include "kit/MenuLook.h"
#include "kit/TooltipLook.h"
#include "editor/TopBar.h"
#include "editor/VeskEditor.h"
#include "overlays/PresetBrowser.h"
#include "overlays/PresetMetaPlate.h"
#include "processor/VeskProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace
{
using vesk::preview::firstTextBox;
using vesk::preview::writePng;

bool snapshot (juce::Component& c, float scale, const juce::File& file)
{
    return writePng (c.createComponentSnapshot (c.getLocalBounds(), true, scale), file);
}
}  // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vesk_preview_editor <output folder> [--alert]\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto home = folder.getChildFile ("home");
    home.deleteRecursively();
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    const juce::ScopedJuceInitialiser_GUI juce;
    folder.createDirectory();
    bool ok = true;

    {
        VeskProcessor processor;
        VeskEditor editor (processor);
        editor.setTooltipsEnabled (false);
        editor.applyScale (1.0f, false);
        // The editor at scale 1 painted at 1x and 2x pixels: what a 100 % and a 200 % window show.
        ok &= snapshot (editor, 1.0f, folder.getChildFile ("editor_1x.png"));
        ok &= snapshot (editor, 2.0f, folder.getChildFile ("editor_2x.png"));

        editor.showPresetBrowser (true);
        ok &= snapshot (editor, 1.0f, folder.getChildFile ("editor_browser_all.png"));

        if (auto* search = editor.getBrowser() != nullptr ? firstTextBox (*editor.getBrowser()) : nullptr)
            search->setText ("punch", true);
        ok &= snapshot (editor, 1.0f, folder.getChildFile ("editor_browser_search.png"));

        editor.showQuickStart (true);
        ok &= snapshot (editor, 1.0f, folder.getChildFile ("editor_quickstart.png"));
        editor.closeOverlay();

        // The save-as plate as the editor opens it, holding a Japanese name and tags.
        const tola::PresetMetaPlate::Values values {
            juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe3\x83\x90\xe3\x82\xb9 \xe5\xbc\xb7\xe3\x81\x84"),
            "User",
            { juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0"),
              juce::String::fromUTF8 ("\xd1\x83\xd0\xb4\xd0\xb0\xd1\x80") },
            juce::String::fromUTF8 (
                "\xd0\x9f\xd0\xbb\xd0\xbe\xd1\x82\xd0\xbd\xd1\x8b\xd0\xb9 \xd1\x83\xd0\xb4\xd0\xb0\xd1\x80 \xe2\x80\x94 \xce\xba\xce\xb9\xce\xb8\xce\xac\xcf\x81\xce\xb1 \xe2\x98\x85")
        };
        auto* plate = tola::PresetMetaPlate::show (editor.getView(), "Save preset", true, values, {}, {}, 1.1111112f);
        plate->getNameBox().moveCaretToEnd();
        ok &= snapshot (editor, 1.0f, folder.getChildFile ("editor_plate_japanese_1x.png"));
        ok &= snapshot (editor, 2.0f, folder.getChildFile ("editor_plate_japanese_2x.png"));
        delete plate;
    }

    {
        // A question naming a preset in Japanese, in the editor's menu look. An alert window
        // goes on the desktop as it is made.
        if (argc > 2 && juce::String (argv[2]) == "--alert")
        {
            tola::MenuLook look;
            juce::AlertWindow alert (
                "Delete preset",
                juce::String::fromUTF8 (
                    "Move \"\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe3\x83\x90\xe3\x82\xb9 \xe5\xbc\xb7\xe3\x81\x84\" to the recycle bin?"),
                juce::MessageBoxIconType::NoIcon);
            alert.setLookAndFeel (&look);
            alert.addButton ("Delete", 1);
            alert.addButton ("Cancel", 0);
            ok &= snapshot (alert, 1.0f, folder.getChildFile ("alert_scripts_1x.png"));
            ok &= snapshot (alert, 2.0f, folder.getChildFile ("alert_scripts_2x.png"));
            alert.setLookAndFeel (nullptr);
        }

        tola::TooltipLook tipLook;
        const auto tip = juce::String::fromUTF8 (
            "\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd Kick \xc2\xb7 \xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf\xe3\x81\xa8\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2 \xe2\x98\x85");
        const auto box = tipLook.getTooltipBounds (tip, {}, { 0, 0, 1000, 1000 });
        for (const float scale : { 1.0f, 2.0f })
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) box.getWidth() * scale),
                               juce::roundToInt ((float) box.getHeight() * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            tipLook.drawTooltip (g, tip, box.getWidth(), box.getHeight());
            const auto file = folder.getChildFile (scale == 1.0f ? "tooltip_scripts_1x.png" : "tooltip_scripts_2x.png");
            ok &= writePng (image, file);
        }
    }

    tola::TopBar bar ("VESK");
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

        bar.showCopied();
        bar.setLogos (nullptr, nullptr);
        ok &= snapshot (bar, scale, folder.getChildFile ("topbar_copied_fallback_logos" + suffix));
        bar.setSlotState (1, juce::String::fromUTF8 ("B \xe2\x86\x92 A"));
        bar.copyKey.setButtonText (bar.getCopyText());
    }

    tola::TopBar scriptBar ("VESK");
    const std::pair<const char*, const char*> scriptNames[] = {
        { "cyrillic", "\xe2\x98\x85 \xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd Kick" },
        { "greek", "\xce\x9a\xce\xb9\xce\xb8\xce\xac\xcf\x81\xce\xb1 Snap \xe2\x9c\x93" },
        { "japanese_long",
          "\xe9\x95\xb7\xe3\x81\x84\xe5\x90\x8d\xe5\x89\x8d\xe3\x81\xae\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x81\xaf\xe7\x9c\x81\xe7\x95\xa5\xe8\xa8\x98\xe5\x8f\xb7\xe3\x81\xa7\xe5\x88\x87\xe3\x82\x89\xe3\x82\x8c\xe3\x81\xbe\xe3\x81\x99 Drum Bus" },
    };

    for (const auto& [state, name] : scriptNames)
    {
        scriptBar.setPresetLabel (juce::String::fromUTF8 (name), "USER");
        for (const float scale : { 1.0f, 2.0f })
            ok &= snapshot (
                scriptBar, scale,
                folder.getChildFile ("topbar_scripts_" + juce::String (state) + (scale == 1.0f ? "_1x.png" : "_2x.png")));
    }

    return ok ? 0 : 1;
}
