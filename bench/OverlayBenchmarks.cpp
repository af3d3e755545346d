// Opening the preset browser and the quick-start overlays, a hover repaint and a keystroke in
// the search box, as the editor does them: a 1000 × 369 view, the overlay at its content's
// scale (0.6375 for the browser, 0.7596 for the quick start), painted at a display scale of 2.0
// on JUCE's software renderer. Each with 2 and with 5,000 user presets. Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_overlay_bench
//   build/bench/vesk_overlay_bench
// Presets come from the real catalogue in a scratch home under the system's temporary folder.
// The overlay cases run with the catalogue's own names (second argument 0) and with every row
// renamed to a name in another script (1: Greek, Cyrillic, Japanese, symbols), drawn through the
// fallback faces.

#include "editor/EmbeddedAssets.h"
#include "kit/GlassKit.h"
#include "overlays/GlassOverlay.h"
#include "overlays/PresetBrowser.h"
#include "editor/SvgDrawable.h"
#include "editor/VeskEditor.h"
#include "overlays/QuickStartPanel.h"
#include "editor/PresetBrowserCallbacks.h"
#include "platform/PresetCatalogue.h"
#include "editor/QuickStartTiles.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>

namespace
{
constexpr float displayScale = 2.0f;

/** The editor's view: the panel photograph. */
struct View : juce::Component
{
    juce::Image photo;

    View()
    {
        if (const auto asset = tola::findEmbeddedAsset ("bg_2x.jpg"); asset.exists())
            photo = juce::ImageFileFormat::loadFrom (asset.data, static_cast<size_t> (asset.size));
        setSize (1000, 369);
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFF2A1219));
        if (photo.isValid())
            g.drawImage (photo, getLocalBounds().toFloat());
    }
};

/** What the window's peer does for a repaint: the view drawn at the display scale, clipped. */
void paintView (View& view, juce::Image& frame, const juce::RectangleList<int>& dirty)
{
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (displayScale));
    g.reduceClipRegion (dirty);
    view.paintEntireComponent (g, true);
}

/** Names in the scripts a user may type, mixed with Latin, one per row in turn. */
const char* const mixedNames[] = {
    "\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd Kick",                          // Барабан Kick
    "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe3\x83\x90\xe3\x82\xb9 \xe5\xbc\xb7\xe3\x81\x84",  // ドラムバス 強い
    "\xce\x9a\xce\xb9\xce\xb8\xce\xac\xcf\x81\xce\xb1 Snap",                                  // Κιθάρα Snap
    "\xe2\x98\x85 Best Snare \xe2\x9c\x93",                                                   // ★ Best Snare ✓
    "\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab Soft",                                  // ボーカル Soft
    "\xd0\x93\xd0\xb8\xd1\x82\xd0\xb0\xd1\x80\xd0\xb0 \xe2\x86\x92 Room",                     // Гитара → Room
};

struct Editor
{
    View view;
    std::unique_ptr<tola::GlassOverlay> overlay;
    tola::PresetBrowser* browser = nullptr;
    juce::Image frame { juce::Image::ARGB, 2000, 738, true, juce::SoftwareImageType() };

    void open (VeskProcessor& processor, bool mixedScripts)
    {
        auto callbacks = kelvor::ui::presetCallbacks (processor, [] (const juce::StringArray&) { return false; });

        if (mixedScripts)
        {
            callbacks.items = [items = callbacks.items]
            {
                auto list = items();
                for (size_t i = 0; i < list.size(); ++i)
                    list[i].name = juce::String::fromUTF8 (mixedNames[i % std::size (mixedNames)]);
                return list;
            };
        }

        callbacks.close = [] {};
        callbacks.keepOpen = [] { return false; };
        callbacks.setKeepOpen = [] (bool) {};
        auto content = std::make_unique<tola::PresetBrowser> (std::move (callbacks));
        browser = content.get();
        show (std::move (content), { 1180, 560 });
    }

    // As the editor's showQuickStart: the tiles from the catalogue, the panel in an overlay.
    void openQuickStart (VeskProcessor& processor)
    {
        auto tiles = kelvor::ui::quickStartPanelTiles (kelvor::factoryCatalogue (processor.state));
        kelvor::ui::QuickStartPanel::Callbacks callbacks;
        kelvor::ui::useStartupSetting (callbacks);
        show (std::make_unique<kelvor::ui::QuickStartPanel> (std::move (tiles), 0, std::move (callbacks),
                                                             kelvor::ui::svgDrawable ("wordmark-cream.svg")),
              { 1100, 470 });
    }

    void show (std::unique_ptr<juce::Component> content, juce::Point<int> size)
    {
        overlay = std::make_unique<tola::GlassOverlay> (view, std::move (content), size, [] {});
        view.addAndMakeVisible (*overlay);
        const float e = juce::jmin (976.0f / (float) size.x, 357.0f / (float) size.y, 0.8228571f);
        overlay->setBounds (0, 0, juce::roundToInt (1000.0f / e), juce::roundToInt (369.0f / e));
        overlay->setTransform (juce::AffineTransform::scale (e));
    }

    void close()
    {
        if (overlay != nullptr)
            view.removeChildComponent (overlay.get());
        overlay.reset();
        browser = nullptr;
    }
};

/** Keeps exactly `count` user presets in the scratch folder ("Bench 0001" ...). */
void keepUserPresets (int count)
{
    auto files = kelvor::listUserPresetFiles();

    for (const auto& file : files)
        if (file.getFileNameWithoutExtension().startsWith ("Bench ")
            && file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("Bench ", false, false).getIntValue() > count - 2)
            file.deleteFile();

    for (int i = 1; i <= count - 2; ++i)
    {
        const auto name = "Bench " + juce::String (i).paddedLeft ('0', 4);

        if (kelvor::userPresetFile (name).existsAsFile())
            continue;

        kelvor::Preset preset;
        preset.name = name;
        preset.meta.category = i % 3 == 0 ? "Drums" : "Mix";
        preset.meta.description = "A preset made for the benchmark, number " + juce::String (i);
        preset.meta.tags = juce::StringArray { "bench", i % 2 == 0 ? "even" : "odd" };
        preset.values.set ("attack", (double) (i % 24) - 12.0);
        preset.values.set ("sustain", (double) (i % 13) - 6.0);
        preset.values.set ("mix", 50.0 + (double) (i % 50));
        juce::String stored;
        kelvor::saveUserPreset (preset, true, stored);
    }
}

juce::TextEditor* searchBoxOf (juce::Component& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            return box;

    return nullptr;
}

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

VeskProcessor* processor = nullptr;

void BM_OpenBrowserOverlay (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    Editor editor;
    const juce::RectangleList<int> all (editor.view.getLocalBounds());

    for (auto _ : state)
    {
        editor.open (*processor, state.range (1) != 0);  // catalogue, snapshot, downscale, three blur passes
        paintView (editor.view, editor.frame, all);      // the first whole paint, shadow and glass included
        state.PauseTiming();
        editor.close();
        state.ResumeTiming();
    }
}

void BM_OpenBrowserOverlayWithoutPaint (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    Editor editor;

    for (auto _ : state)
    {
        editor.open (*processor, state.range (1) != 0);
        state.PauseTiming();
        editor.close();
        state.ResumeTiming();
    }
}

void BM_OpenQuickStart (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    Editor editor;
    const juce::RectangleList<int> all (editor.view.getLocalBounds());

    for (auto _ : state)
    {
        editor.openQuickStart (*processor);
        paintView (editor.view, editor.frame, all);
        state.PauseTiming();
        editor.close();
        state.ResumeTiming();
    }
}

void BM_HoverRepaint (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    Editor editor;
    editor.open (*processor, state.range (1) != 0);
    paintView (editor.view, editor.frame, juce::RectangleList<int> (editor.view.getLocalBounds()));

    auto& browser = *editor.browser;
    int row = 0;

    for (auto _ : state)
    {
        // The pointer moves to the next row: the old and the new hovered rows are redrawn.
        const int previous = row;
        row = (row + 1) % 8;
        browser.mouseMove (mouseAt (browser, { 600.0f, 140.0f + 40.0f * static_cast<float> (row) + 10.0f }));

        juce::RectangleList<int> dirty;
        for (const int r : { previous, row })
            dirty.add (editor.view.getLocalArea (&browser, juce::Rectangle<int> (262, 140 + 40 * r, 880, 38)).expanded (1));

        paintView (editor.view, editor.frame, dirty);
    }

    state.counters["glass_layer_renders"] = static_cast<double> (editor.overlay->getLayerRenderCount());
}

// One character typed into the search box (then taken out again, untimed): the list filters
// and the browser repaints what the change marked, as the window would.
void BM_SearchKeystroke (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    Editor editor;
    editor.open (*processor, state.range (1) != 0);
    paintView (editor.view, editor.frame, juce::RectangleList<int> (editor.view.getLocalBounds()));

    auto& browser = *editor.browser;
    auto* box = searchBoxOf (browser);
    const juce::String typed ("bench 12");
    int at = 0;

    for (auto _ : state)
    {
        box->setText (typed.substring (0, at % typed.length() + 1), juce::dontSendNotification);
        ++at;

        // What the text editor's change message does: the browser hears it and repaints (all
        // of itself, at most: the area painted here).
        static_cast<juce::Component*> (box)->handleCommandMessage (0x10003001);
        paintView (editor.view, editor.frame,
                   juce::RectangleList<int> (editor.view.getLocalArea (&browser, browser.getLocalBounds())));
    }
}

//==============================================================================
// The same in the editor itself at 200 % (2000 × 738 pixels), the panel and the top bar below
// the overlay: what a repaint under an overlay really costs.
struct RealEditor
{
    explicit RealEditor (VeskProcessor& owner) : editor (owner)
    {
        editor.applyScale (2.0f, false);
        paint (editor.getLocalBounds());
    }

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (frame);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, true);
    }

    // An area of a component inside the editor, in the editor's pixels, grown by one.
    juce::Rectangle<int> areaOf (juce::Component& c, juce::Rectangle<int> r) { return editor.getLocalArea (&c, r).expanded (1); }

    VeskEditor editor;
    juce::Image frame { juce::Image::RGB, 2000, 738, true, juce::SoftwareImageType() };
};

void BM_EditorOpensBrowser (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    RealEditor e (*processor);

    for (auto _ : state)
    {
        e.editor.showPresetBrowser (true);
        e.paint (e.editor.getLocalBounds());
        state.PauseTiming();
        e.editor.closeOverlay();
        e.paint (e.editor.getLocalBounds());
        state.ResumeTiming();
    }
}

void BM_EditorOpensQuickStart (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    RealEditor e (*processor);

    for (auto _ : state)
    {
        e.editor.showQuickStart (true);
        e.paint (e.editor.getLocalBounds());
        state.PauseTiming();
        e.editor.closeOverlay();
        e.paint (e.editor.getLocalBounds());
        state.ResumeTiming();
    }
}

void BM_EditorBrowserHover (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    RealEditor e (*processor);
    e.editor.showPresetBrowser (true);
    e.paint (e.editor.getLocalBounds());
    auto& browser = *e.editor.getBrowser();
    int row = 0;

    for (auto _ : state)
    {
        const int previous = row;
        row = (row + 1) % 8;
        browser.mouseMove (mouseAt (browser, { 600.0f, 140.0f + 40.0f * static_cast<float> (row) + 10.0f }));

        for (const int r : { previous, row })
            e.paint (e.areaOf (browser, { 262, 140 + 40 * r, 880, 38 }));
    }
}

void BM_EditorSearchKeystroke (benchmark::State& state)
{
    keepUserPresets ((int) state.range (0));
    RealEditor e (*processor);
    e.editor.showPresetBrowser (true);
    e.paint (e.editor.getLocalBounds());
    auto& browser = *e.editor.getBrowser();
    auto* box = searchBoxOf (browser);
    const juce::String typed ("bench 12");
    int at = 0;

    for (auto _ : state)
    {
        box->setText (typed.substring (0, at % typed.length() + 1), juce::dontSendNotification);
        ++at;
        static_cast<juce::Component*> (box)->handleCommandMessage (0x10003001);

        // What the keystroke marks for repainting: the search box and the browser's list.
        e.paint (e.areaOf (*box, box->getLocalBounds()));
        e.paint (e.areaOf (browser, browser.listArea()));
    }
}

BENCHMARK (BM_EditorOpensBrowser)->Arg (2)->Arg (5000)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_EditorOpensQuickStart)->Arg (2)->Arg (5000)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_EditorBrowserHover)->Arg (2)->Arg (5000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorSearchKeystroke)->Arg (2)->Arg (5000)->Unit (benchmark::kMillisecond);

BENCHMARK (BM_OpenBrowserOverlay)
    ->Args ({ 2, 0 })
    ->Args ({ 5000, 0 })
    ->Args ({ 5000, 1 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (20);
BENCHMARK (BM_OpenBrowserOverlayWithoutPaint)
    ->Args ({ 2, 0 })
    ->Args ({ 5000, 0 })
    ->Args ({ 5000, 1 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (20);
BENCHMARK (BM_OpenQuickStart)->Args ({ 2, 0 })->Args ({ 5000, 0 })->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_HoverRepaint)->Args ({ 2, 0 })->Args ({ 5000, 0 })->Args ({ 5000, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SearchKeystroke)->Args ({ 2, 0 })->Args ({ 5000, 0 })->Args ({ 5000, 1 })->Unit (benchmark::kMillisecond);
}  // namespace

int main (int argc, char** argv)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-overlay-bench-home");
    home.deleteRecursively();
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    juce::ScopedJuceInitialiser_GUI juce;
    // The editor's accent, which its look carries to the overlays.
    juce::LookAndFeel::getDefaultLookAndFeel().setColour (tola::glassAccentColourId, juce::Colour (0xFFF0B04A));

    VeskProcessor owner;
    processor = &owner;

    for (const auto* name : { "My Kick Bus", "Vocal Softener" })
    {
        kelvor::Preset preset;
        preset.name = name;
        juce::String stored;
        kelvor::saveUserPreset (preset, true, stored);
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    processor = nullptr;
    home.deleteRecursively();
    return 0;
}
