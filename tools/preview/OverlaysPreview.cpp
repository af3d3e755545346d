// Renders the overlays as the editor shows them, at 100 % (their design size), into PNGs:
//   browser_all, browser_search, browser_keep_open_hover, browser_empty_favourites, quick_start,
//   about, about_update_available, about_checking, browser_scripts (user presets named in Greek,
//   Cyrillic, Japanese and symbols, drawn through the fallback faces),
// each at _1x and _2x. The presets come from the real catalogue in a scratch home inside the
// output folder (two user presets are saved there), so the user's own files are never read.
//
//   vesk_preview_overlays <output folder>

#include "PreviewFiles.h"

#include "editor/AboutRecord.h"
#include "editor/EmbeddedAssets.h"
#include "overlays/AboutCard.h"
#include "kit/GlassKit.h"
#include "overlays/GlassOverlay.h"
#include "overlays/PresetBrowser.h"
#include "overlays/QuickStartPanel.h"
#include "editor/PresetBrowserCallbacks.h"
#include "platform/PresetCatalogue.h"
#include "platform/PresetLists.h"
#include "editor/QuickStartTiles.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"

#include <cstdio>
#include <cstdlib>

namespace juce
{
// Declared here and pumped by hand; the loop below stops once this reports that nothing was
// dispatched.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
/** Lets the messages a change posted (a search box's text change) arrive. */
void dispatchPendingMessages()
{
    // Handles at most 100 waiting messages, stopping early once the queue is empty; the cap ends
    // the loop even if handling a message keeps posting new ones.
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** The editor's main view as the overlay's backdrop sees it: the panel photograph. */
struct PanelStandIn : juce::Component
{
    // Stays invalid when the asset is missing or will not decode, and paint then shows only the
    // flat fill.
    juce::Image photo;

    PanelStandIn()
    {
        if (const auto asset = tola::findEmbeddedAsset ("bg_1x.jpg"); asset.exists())
            photo = juce::ImageFileFormat::loadFrom (asset.data, static_cast<size_t> (asset.size));
    }

    void paint (juce::Graphics& g) override
    {
        // The fill goes first so the backdrop is opaque for the overlay even without the
        // photograph.
        g.fillAll (juce::Colour (0xFF2A1219));
        if (photo.isValid())
            g.drawImage (photo, getLocalBounds().toFloat());
    }
};

using vesk::preview::writePng;

/** The overlay, sized so its content shows at 100 %, over the panel; written at both scales. */
bool render (std::unique_ptr<juce::Component> content, juce::Point<int> contentSize, const juce::File& folder,
             const juce::String& name, const std::function<void (juce::Component&)>& prepare = {})
{
    PanelStandIn parent;
    // The same proportions the editor gives the overlay: the 1000 × 369 view divided by its scale.
    const float e = juce::jmin (976.0f / contentSize.x, 357.0f / contentSize.y, 0.8228571f);
    parent.setSize (juce::roundToInt (1000.0f / e), juce::roundToInt (369.0f / e));

    // Taken before the move, because prepare still needs the content once the overlay owns it; the
    // pointer is valid only while the overlay lives, which is until render returns.
    auto* contentPtr = content.get();
    // Its callback does nothing, so nothing in the preview can close the overlay.
    tola::GlassOverlay overlay (parent, std::move (content), contentSize, [] {});
    parent.addAndMakeVisible (overlay);
    overlay.setBounds (parent.getLocalBounds());

    // Runs after the overlay has been sized, so the content already has its laid-out bounds when
    // prepare clicks or types into it.
    if (prepare)
        prepare (*contentPtr);

    // Lets any messages posted by prepare, such as a search box's text change, reach the content
    // before the snapshot is taken.
    dispatchPendingMessages();

    bool ok = true;

    for (const float scale : { 1.0f, 2.0f })
    {
        // At scale 2 the image has twice the pixels of the parent's bounds in each direction.
        const auto image = parent.createComponentSnapshot (parent.getLocalBounds(), true, scale);
        // writePng comes before "&& ok", so the 2x picture is still written after the 1x one
        // fails.
        ok = writePng (image, folder.getChildFile (name + (scale == 1.0f ? "_1x.png" : "_2x.png"))) && ok;
    }

    // The overlay is detached from the parent before these locals are destroyed.
    parent.removeChildComponent (&overlay);
    return ok;
}

// The lambdas below use the result without checking it, so each browser must have a text box among
// its direct children.
juce::TextEditor* searchBoxOf (juce::Component& browser) { return vesk::preview::firstTextBox (browser); }

// A single click at a position in the component's own coordinates, with no modifiers, with no
// pressure or tilt, and with the component as both its event and its original target.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             {},
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             position,
             now,
             1,
             false };
}
}  // namespace

int main (int argc, char** argv)
{
    // Exit code 2 is kept for bad usage; 1 means a picture could not be written.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    // A relative folder is resolved against the working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    // Settings and presets of a scratch home only.
    const auto home = folder.getChildFile ("preview-home");
    // Cleared first, so the presets and settings from an earlier run do not show up in this one.
    home.deleteRecursively();
    home.createDirectory();
    // HOME points into the scratch folder, and XDG_CONFIG_HOME is removed so it cannot send the
    // configuration anywhere else.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    // Created only after HOME has been changed.
    juce::ScopedJuceInitialiser_GUI juce;
    // The editor's accent, which its look carries to the overlays.
    juce::LookAndFeel::getDefaultLookAndFeel().setColour (tola::glassAccentColourId, juce::Colour (0xFFF0B04A));

    VeskProcessor processor;

    // Each tuple holds a name, a category, a tag string, then the attack and mix values.
    for (const auto& [name, category, tags, attack, mix] :
         { std::make_tuple ("My Kick Bus", "Drum Bus & Loops", "glue, kick", 3.5, 85.0),
           std::make_tuple ("Vocal Softener", "User", "vocal", -4.0, 100.0) })
    {
        kelvor::Preset preset;
        preset.name = name;
        preset.meta.category = category;
        preset.meta.tags = kelvor::parseTags (tags);
        preset.meta.description = juce::String ("Saved for the preview: ") + name;
        preset.values.set ("attack", attack);
        preset.values.set ("mix", mix);
        juce::String stored;
        // The return value and the stored string are not checked; a failed save only changes what
        // the browser lists.
        kelvor::saveUserPreset (preset, true, stored);
    }

    // Set before any browser is built, so every browser picture shows these favourites.
    kelvor::setFavourites ({ "F:Default", "U:My Kick Bus" });
    // Makes a preset current before the quick start panel chooses its first tile from
    // currentName().
    processor.platform.loadPreset (5, true);

    // Only the keep-open answer differs between the browsers; every callback that would act on the
    // editor is a no-op.
    auto browser = [&processor] (bool keepOpen)
    {
        auto callbacks = kelvor::ui::presetCallbacks (processor, [] (const juce::StringArray&) { return false; });
        callbacks.load = [] (const tola::PresetBrowser::Item&) {};
        callbacks.saveAs = [] {};
        callbacks.close = [] {};
        callbacks.keepOpen = [keepOpen] { return keepOpen; };
        callbacks.setKeepOpen = [] (bool) {};
        return std::make_unique<tola::PresetBrowser> (std::move (callbacks));
    };

    bool ok = true;
    const juce::Point<int> browserSize { 1180, 560 };
    ok = render (browser (false), browserSize, folder, "browser_all") && ok;
    ok = render (browser (false), browserSize, folder, "browser_search",
                 [] (juce::Component& c) { searchBoxOf (c)->setText ("#kick punch", true); })
         && ok;
    ok = render (browser (true), browserSize, folder, "browser_keep_open_hover",
                 [] (juce::Component& c) {
                     // The hover point is (600, 310).
                     c.mouseMove (mouseAt (c, { 600.0f, 140.0f + 40.0f * 4 + 10.0f }));
                 })
         && ok;
    ok = render (browser (false), browserSize, folder, "browser_empty_favourites",
                 [] (juce::Component& c)
                 {
                     // The press lands at (40, 144), and the search text that follows is one no
                     // preset matches, so the list is left empty.
                     c.mouseDown (mouseAt (c, { 40.0f, 108.0f + 31.0f + 5.0f }));  // Favourites
                     searchBoxOf (c)->setText ("nothing like this", true);
                 })
         && ok;

    const auto tiles = kelvor::ui::quickStartPanelTiles (kelvor::presetCatalogue (processor.state));
    std::unique_ptr<juce::Drawable> logo;
    // The logo stays null when the wordmark is missing or fails to parse.
    if (const auto asset = tola::findEmbeddedAsset ("wordmark-cream.svg"); asset.exists())
        logo = juce::Drawable::createFromImageData (asset.data, static_cast<size_t> (asset.size));

    kelvor::ui::QuickStartPanel::Callbacks quickCallbacks;
    kelvor::ui::useStartupSetting (quickCallbacks);
    ok = render (std::make_unique<kelvor::ui::QuickStartPanel> (
                     tiles, kelvor::ui::quickStartInitialTile (tiles, processor.platform.currentName()),
                     std::move (quickCallbacks), std::move (logo)),
                 { 1100, 470 }, folder, "quick_start")
         && ok;

    // The About card with the product's own info, its update state chosen here.
    auto about = [] (tola::AboutUpdate update)
    {
        auto info = kelvor::ui::aboutInfo();
        info.getUpdate = [update] { return update; };
        info.checkForUpdates = [] (std::function<void (const juce::String&)>) {};
        return std::make_unique<tola::AboutCard> (std::move (info));
    };

    const juce::Point<int> aboutSize { tola::AboutCard::designWidth, tola::AboutCard::designHeight };
    // Only the update state differs between the three About pictures; the second one also carries
    // a version string.
    ok = render (about ({ 1, {} }), aboutSize, folder, "about") && ok;
    ok = render (about ({ 2, "1.1.0" }), aboutSize, folder, "about_update_available") && ok;
    // The check is clicked, but checkForUpdates never answers, so the card is left showing its
    // checking state.
    ok = render (about ({ 0, {} }), aboutSize, folder, "about_checking",
                 [] (juce::Component& c) { static_cast<tola::AboutCard&> (c).getCheckKey().triggerClick(); })
         && ok;

    // User presets named in other scripts, the factory presets switched off, one selected so
    // the footer shows its description and tags.
    for (
        const auto& [name, tags, description] :
        { std::make_tuple ("\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd Kick", "\xd1\x83\xd0\xb4\xd0\xb0\xd1\x80",
                           "\xd0\x9f\xd0\xbb\xd0\xbe\xd1\x82\xd0\xbd\xd1\x8b\xd0\xb9 \xd1\x83\xd0\xb4\xd0\xb0\xd1\x80"),
          std::make_tuple (
              "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe3\x83\x90\xe3\x82\xb9 \xe5\xbc\xb7\xe3\x81\x84",
              "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0, kick",
              "\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf\xe3\x81\xa8\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2\xe3\x82\x92\xe5\xbc\xb7\xe3\x81\x8f"),
          std::make_tuple ("\xce\x9a\xce\xb9\xce\xb8\xce\xac\xcf\x81\xce\xb1 Snap",
                           "\xce\xba\xce\xb9\xce\xb8\xce\xac\xcf\x81\xce\xb1", ""),
          std::make_tuple ("\xe2\x98\x85 Best Snare \xe2\x9c\x93", "snare", "\xe2\x86\x92 \xe2\x99\xaa"),
          std::make_tuple (
              "\xe9\x95\xb7\xe3\x81\x84\xe5\x90\x8d\xe5\x89\x8d\xe3\x81\xae\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x81\xaf\xe7\x9c\x81\xe7\x95\xa5\xe8\xa8\x98\xe5\x8f\xb7\xe3\x81\xa7\xe5\x88\x87\xe3\x82\x89\xe3\x82\x8c\xe3\x81\xbe\xe3\x81\x99",
              "", "") })
    {
        // These are saved only after the earlier pictures, so only browser_scripts lists them.
        kelvor::Preset preset;
        // The literals are raw UTF-8 bytes, so they go through fromUTF8 rather than the narrow
        // constructor.
        preset.name = juce::String::fromUTF8 (name);
        preset.meta.category = "User";
        preset.meta.tags = kelvor::parseTags (juce::String::fromUTF8 (tags));
        preset.meta.description = juce::String::fromUTF8 (description);
        juce::String stored;
        kelvor::saveUserPreset (preset, true, stored);
    }

    ok = render (browser (false), browserSize, folder, "browser_scripts",
                 [] (juce::Component& c)
                 {
                     // Only the direct children are searched, and each button named FACTORY is
                     // clicked; with none found, the factory presets stay in the list.
                     for (auto* child : c.getChildren())
                         if (auto* key = dynamic_cast<juce::Button*> (child); key != nullptr && key->getName() == "FACTORY")
                             key->triggerClick();

                     // Lets the click's messages arrive before the list is pressed.
                     dispatchPendingMessages();
                     // The press at y = 190 selects a row, and the move to y = 290 hovers another.
                     c.mouseDown (mouseAt (c, { 400.0f, 140.0f + 40.0f * 1 + 10.0f }));
                     c.mouseMove (mouseAt (c, { 400.0f, 140.0f + 40.0f * 3 + 10.0f }));
                 })
         && ok;

    // Returns 1 when any of the pictures failed.
    return ok ? 0 : 1;
}
