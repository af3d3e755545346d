// Opening the preset browser overlay and one hover repaint, as the editor does them: a
// 1000 × 369 view, the overlay at the browser's scale (0.6375), painted at a display scale of
// 2.0 on JUCE's software renderer. Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_overlay_bench
//   build/bench/vesk_overlay_bench
// Presets come from the real catalogue in a scratch home under the system's temporary folder.
// Each case runs twice: with the catalogue's own names (/0) and with every row renamed to a
// name in another script (/1: Greek, Cyrillic, Japanese, symbols), drawn through the fallback
// faces.

#include "editor/EmbeddedAssets.h"
#include "overlays/GlassKit.h"
#include "overlays/GlassOverlay.h"
#include "overlays/PresetBrowser.h"
#include "platform/PresetBrowserCallbacks.h"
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
    "\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd Kick",                 // Барабан Kick
    "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe3\x83\x90\xe3\x82\xb9 \xe5\xbc\xb7\xe3\x81\x84",      // ドラムバス 強い
    "\xce\x9a\xce\xb9\xce\xb8\xce\xac\xcf\x81\xce\xb1 Snap",                          // Κιθάρα Snap
    "\xe2\x98\x85 Best Snare \xe2\x9c\x93",                                     // ★ Best Snare ✓
    "\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab Soft",                          // ボーカル Soft
    "\xd0\x93\xd0\xb8\xd1\x82\xd0\xb0\xd1\x80\xd0\xb0 \xe2\x86\x92 Room",                   // Гитара → Room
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

        overlay = std::make_unique<tola::GlassOverlay> (view, std::move (content), juce::Point<int> { 1180, 560 }, [] {});
        view.addAndMakeVisible (*overlay);
        const float e = 357.0f / 560.0f;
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

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, 1, false };
}

VeskProcessor* processor = nullptr;

void BM_OpenBrowserOverlay (benchmark::State& state)
{
    Editor editor;
    const juce::RectangleList<int> all (editor.view.getLocalBounds());

    for (auto _ : state)
    {
        editor.open (*processor, state.range (0) != 0);  // catalogue, snapshot, downscale, three blur passes
        paintView (editor.view, editor.frame, all);  // the first whole paint, shadow and glass included
        state.PauseTiming();
        editor.close();
        state.ResumeTiming();
    }
}

void BM_OpenBrowserOverlayWithoutPaint (benchmark::State& state)
{
    Editor editor;

    for (auto _ : state)
    {
        editor.open (*processor, state.range (0) != 0);
        state.PauseTiming();
        editor.close();
        state.ResumeTiming();
    }
}

void BM_HoverRepaint (benchmark::State& state)
{
    Editor editor;
    editor.open (*processor, state.range (0) != 0);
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

BENCHMARK (BM_OpenBrowserOverlay)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_OpenBrowserOverlayWithoutPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_HoverRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-overlay-bench-home");
    home.deleteRecursively();
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    juce::ScopedJuceInitialiser_GUI juce;
    tola::setAccentColour (juce::Colour (0xFFF0B04A));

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
