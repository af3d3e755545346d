// Panel painting on JUCE 7's software renderer. Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_panel_bench
//   xvfb-run -a build/bench/vesk_panel_bench
// Each paint is timed on its own; the counters median_ms and p95_ms are over those paints.

#include "kit/BandedPng.h"
#include "editor/EmbeddedAssets.h"
#include "kit/ImageMemory.h"
#include "editor/PanelAssets.h"
#include "editor/VeskPanel.h"
#include "processor/VeskProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
using Clock = std::chrono::steady_clock;

void reportSpread (benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;

    std::sort (ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min (ms.size() - 1, (size_t) std::ceil (0.95 * (double) ms.size()) - 1)];
}

// A processor and a panel whose meters swing through both ladders, peaks held, on a clock of
// its own, and the window-sized software image it paints into.
struct Bench
{
    explicit Bench (float s)
        : scale (s),
          frame (juce::Image::RGB, juce::roundToInt (1320 * s), juce::roundToInt (420 * s), true, juce::SoftwareImageType())
    {
        panel.setClock ([this] { return now; });
        set ("attack", 6.0f);
        set ("sustain", -9.0f);
        panel.findControl ("sustain")->hover = true;  // a value read-out
        processor.currentCategory = 5;                // a status label
        processor.autoSetAppliedCount++;
        for (int i = 0; i < 30; ++i)
            tick();
    }

    void set (const char* id, float plainValue)
    {
        auto* p = processor.state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void tick()
    {
        ++n;
        processor.engine.attackMeter.store (9.0f * std::sin (0.21f * (float) n));
        processor.engine.sustainMeter.store (-11.0f * std::abs (std::cos (0.13f * (float) n)));
        now += 1.0 / 60.0;
        panel.timerCallback();
    }

    void paint() { paint (panel.getLocalBounds()); }

    // Paints the panel within design-pixel areas, as a window repainting only those would.
    void paint (const juce::RectangleList<int>& areas)
    {
        juce::RectangleList<int> device;

        for (const auto& r : areas)
            device.add (r.transformedBy (juce::AffineTransform::scale (scale)));

        juce::Graphics g (frame);

        if (g.reduceClipRegion (device))
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            panel.paintEntireComponent (g, true);
        }
    }

    float scale;
    double now = 1.0;
    int n = 0;
    VeskProcessor processor;
    kelvor::ui::VeskPanel panel { processor, [] (const juce::String& id) { return id; } };
    juce::Image frame;
};

template <typename Body>
double timed (Body&& body)
{
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// One full paint of the panel, the meters moving between paints.
void fullPaint (benchmark::State& state)
{
    Bench b ((float) state.range (0) / 100.0f);
    b.paint();
    std::vector<double> ms;

    for (auto _ : state)
    {
        state.PauseTiming();
        b.tick();
        state.ResumeTiming();
        ms.push_back (timed ([&] { b.paint(); }));
    }

    reportSpread (state, ms);
}

// One meter tick as the timer runs it: ballistics, then the repaint of the areas it marked.
void meterTick (benchmark::State& state)
{
    Bench b ((float) state.range (0) / 100.0f);
    b.paint();
    std::vector<double> ms;

    for (auto _ : state)
        ms.push_back (timed (
            [&]
            {
                b.tick();
                b.paint (b.panel.lastRepaintArea());
            }));

    reportSpread (state, ms);
}

// A panel made and painted once at 2x: with the image cache empty (every image decoded, as
// when the first editor opens), or warm (a second editor).
void firstPanel (benchmark::State& state)
{
    const bool cold = state.range (0) != 0;
    VeskProcessor processor;  // keeps the cache alive between panels
    juce::Image frame (juce::Image::RGB, 2640, 840, true, juce::SoftwareImageType());
    std::vector<double> ms;

    auto makeAndPaint = [&]
    {
        kelvor::ui::VeskPanel panel (processor, [] (const juce::String& id) { return id; });
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        panel.paintEntireComponent (g, true);
    };

    if (! cold)
        makeAndPaint();  // the images decoded once before

    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            kelvor::ui::clearPanelImageCache();
            state.ResumeTiming();
        }

        ms.push_back (timed (makeAndPaint));
    }

    reportSpread (state, ms);
}

// One embedded image decoded on this thread, the first of the five biggest by the argument.
void decodeImage (benchmark::State& state)
{
    static const char* names[] = { "knob_big_2x.png", "knob_small_2x.png", "bg_2x.jpg", "knob_big_1x.png", "bg_1x.jpg" };
    const juce::String name (names[state.range (0)]);
    state.SetLabel (name.toStdString());
    const auto asset = tola::findEmbeddedAsset (name);
    std::vector<double> ms;

    for (auto _ : state)
        ms.push_back (
            timed ([&] { benchmark::DoNotOptimize (juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size)); }));

    reportSpread (state, ms);
}

// The same film strips decoded band by band on this thread, as the background decoders do it
// (each band's memory mapped in one step first).
void decodeStripInBands (benchmark::State& state)
{
    static const char* names[] = { "knob_big_2x.png", "knob_small_2x.png", "knob_big_1x.png", "knob_small_1x.png" };
    const juce::String name (names[state.range (0)]);
    state.SetLabel (name.toStdString());
    const auto asset = tola::findEmbeddedAsset (name);
    const auto png = tola::BandedPng::parse (asset.data, (size_t) asset.size);
    std::vector<double> ms;

    if (! png)
    {
        state.SkipWithError ("not a banded PNG");
        return;
    }

    for (auto _ : state)
    {
        ms.push_back (timed (
            [&]
            {
                auto image = png->createImage();
                const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
                tola::imagememory::adviseHugePages (data.data, (size_t) data.lineStride * (size_t) data.height);

                for (int b = 0; b < png->numBands(); ++b)
                {
                    const auto rows = png->rowsOf (b);
                    tola::imagememory::populate (data.data + (size_t) rows.getStart() * (size_t) data.lineStride,
                                                 (size_t) rows.getLength() * (size_t) data.lineStride);
                    png->decodeBand (b, data.data, data.lineStride);
                }
            }));
    }

    state.counters["bands"] = png->numBands();
    reportSpread (state, ms);
}
}  // namespace

BENCHMARK (decodeStripInBands)->DenseRange (0, 3)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (decodeImage)->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (fullPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (meterTick)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (firstPanel)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (8);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
