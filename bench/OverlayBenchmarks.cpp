// Opening the preset browser overlay and one hover repaint, as the editor does them: a
// 1000 × 369 view, the overlay at the browser's scale (0.6375), painted at a display scale of
// 2.0 on JUCE's software renderer. Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_overlay_bench
//   build/bench/vesk_overlay_bench
// Presets come from the real catalogue in a scratch home under the system's temporary folder.

#include "editor/EmbeddedAssets.h"
#include "overlays/GlassKit.h"
#include "overlays/GlassOverlay.h"
#include "overlays/PresetBrowser.h"
#include "platform/PresetBrowserCallbacks.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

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

struct Editor
{
    View view;
    std::unique_ptr<tola::GlassOverlay> overlay;
    tola::PresetBrowser* browser = nullptr;
    juce::Image frame { juce::Image::ARGB, 2000, 738, true, juce::SoftwareImageType() };

    void open (VeskProcessor& processor)
    {
        auto callbacks = kelvor::ui::presetCallbacks (processor, [] (const juce::StringArray&) { return false; });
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
        editor.open (*processor);  // catalogue, snapshot, downscale, three blur passes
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
        editor.open (*processor);
        state.PauseTiming();
        editor.close();
        state.ResumeTiming();
    }
}

void BM_HoverRepaint (benchmark::State& state)
{
    Editor editor;
    editor.open (*processor);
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

BENCHMARK (BM_OpenBrowserOverlay)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_OpenBrowserOverlayWithoutPaint)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_HoverRepaint)->Unit (benchmark::kMillisecond);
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
