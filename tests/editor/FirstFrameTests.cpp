// The editor's first frame on the screen: painted at once from what is ready, never waiting for
// the background decoders, and sharpened by one repaint when the 2x images have landed.

#include "editor/PanelAssets.h"
#include "editor/VeskEditor.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
/** Holds every background image decoder in the middle of its work: each one stops with the
    image it has taken on (claimed, so nobody else decodes it) until released, or for ten seconds
    at most, so that a paint that waits for them fails the test instead of hanging it. */
class HeldDecoders
{
public:
    HeldDecoders()
    {
        kelvor::ui::setDecoderHold (
            [this] (const juce::String&)
            {
                std::unique_lock<std::mutex> l (lock);
                ++holding;
                changed.notify_all();
                changed.wait_for (l, std::chrono::seconds (10), [this] { return released; });
                timedOut = timedOut || ! released;
            });
    }

    /** Lets them go and stops them (so that none is still inside the hold). */
    ~HeldDecoders()
    {
        release();
        kelvor::ui::setDecoderHold ({});
        kelvor::ui::clearPanelImageCache();
    }

    /** Waits until every decoder is held. */
    bool allHeld()
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, std::chrono::seconds (10), [this] { return holding >= kelvor::ui::imageDecoderCount(); });
    }

    void release()
    {
        const std::lock_guard<std::mutex> l (lock);
        released = true;
        changed.notify_all();
    }

    /** Whether a decoder let go by itself: something waited for it that long. */
    bool gaveUp()
    {
        const std::lock_guard<std::mutex> l (lock);
        return timedOut;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int holding = 0;
    bool released = false, timedOut = false;
};

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;

    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getBrightness();
    return (float) (sum / (double) area.getWidth() / (double) area.getHeight());
}

/** Every image an awaited list names has landed, waiting up to 30 s (a loaded machine). */
bool waitUntilLanded (const std::vector<kelvor::ui::AwaitedImage>& awaited)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + 30000.0;

    while (! std::all_of (awaited.begin(), awaited.end(), [] (const auto& a) { return kelvor::ui::hasLanded (a); }))
    {
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

class FirstFrameTest : public ::testing::TestWithParam<float>
{
protected:
    vesk::test::ScratchHome home;
    VeskProcessor processor;

    static bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr && vesk::test::ensureWindowManagerAtoms(); }
};
}  // namespace

// At 100 % the 1x images are decoded at once where needed, so the first frame is the finished
// one; at 200 % the 1x images stand in for the 2x ones the decoders have not done yet, and one
// repaint shows the finished frame once they have landed.
TEST_P (FirstFrameTest, TheFirstPaintWaitsForNoDecoderAndOneRepaintSharpensIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    const auto scale = GetParam();
    const bool hiRes = scale > 1.5f;
    kelvor::ui::clearPanelImageCache();
    processor.platform.setUiScale (scale);
    processor.state.getParameter ("attack")->setValueNotifyingHost (0.8f);
    processor.state.getParameter ("clip")->setValueNotifyingHost (1.0f);

    HeldDecoders held;
    vesk::test::DesktopWindow window ({ 0, 0, juce::roundToInt (1000 * scale), juce::roundToInt (369 * scale) });
    auto editor = std::make_unique<VeskEditor> (processor);
    editor->applyScale (scale, false);
    ASSERT_TRUE (held.allHeld());  // each in the middle of an image the editor asked for
    window.addAndMakeVisible (*editor);
    auto& panel = editor->getPanel();
    ASSERT_TRUE (panel.isShowing());
    panel.setClock ([] { return 100.0; });
    panel.timerCallback();  // the meters' first step (the 0 dB LEDs light); on a still clock no other

    // Painted as the window paints it, with every decoder stuck.
    const auto first = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_FALSE (held.gaveUp()) << "the paint waited for the decoders";
    EXPECT_EQ (panel.awaitedImages().empty(), ! hiRes);

    // Not blank: the photograph, the knobs and the lit CLIP key are there (the attack knob and
    // the CLIP key in the editor's pixels at this scale).
    const auto at = [scale] (int x, int y, int w, int h)
    {
        return juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h)
            .transformedBy (juce::AffineTransform::scale (scale))
            .toNearestInt();
    };
    const auto attackKnob = at (230, 78, 100, 100), clipKey = at (36, 237, 28, 30), plainPanel = at (420, 290, 40, 30);
    EXPECT_GT (meanBrightness (first, attackKnob), meanBrightness (first, plainPanel) + 0.05f);
    EXPECT_GT (meanBrightness (first, clipKey), meanBrightness (first, plainPanel) + 0.1f);

    held.release();
    ASSERT_TRUE (waitUntilLanded (panel.awaitedImages()));

    // Landed: one repaint, and no more after it.
    panel.timerCallback();
    EXPECT_EQ (panel.sharpeningCount(), hiRes ? 1 : 0);
    const auto sharp = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (panel.awaitedImages().empty());
    panel.timerCallback();
    panel.timerCallback();
    EXPECT_EQ (panel.sharpeningCount(), hiRes ? 1 : 0);

    // The sharp frame is the complete one, as a paint that waits for every image gives it.
    window.removeChildComponent (editor.get());
    ASSERT_FALSE (panel.isShowing());
    const auto complete = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (differingPixels (sharp, complete), 0);

    // The stand-ins look like the finished frame, only softer.
    EXPECT_NEAR (meanBrightness (first, attackKnob), meanBrightness (complete, attackKnob), 0.03f);
    if (! hiRes)
    {
        EXPECT_EQ (differingPixels (first, complete), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, FirstFrameTest, ::testing::Values (1.0f, 2.0f),
                          [] (const ::testing::TestParamInfo<float>& scale) { return scale.param > 1.5f ? "At200" : "At100"; });
