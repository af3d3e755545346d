// VESK.vst3's editor on a bare X server of its own (no window manager, so no window-manager
// atoms until someone makes them), hosted by JUCE's VST3 hosting in a process that keeps
// Xlib's default error handler, as a host that never installs one does: any X error ends the
// process. Neither this host nor the test makes the atoms; the module must, before JUCE's
// window system inside it reads them.

#include "host/JuceVst3Host.h"
#include "support/X11Window.h"
#include "support/XErrorLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace
{
using namespace vesk::test;

/** True when the plug-in's window inside ours is painted (not black) almost everywhere. */
bool editorDrawn (const HostEditorWindow& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;

    const auto area = peer->getBounds();
    int w = 0, h = 0;
    const auto pixels = captureScreenArea (area.getX(), area.getY(), area.getWidth(), area.getHeight(), w, h);

    int drawn = 0, total = 0;
    for (int y = 3; y < h; y += 7)
        for (int x = 3; x < w; x += 7, ++total)
        {
            const auto p = pixels[(size_t) (y * w + x)];
            drawn += ((p >> 16) & 0xff) >= 12 || ((p >> 8) & 0xff) >= 12 || (p & 0xff) >= 12 ? 1 : 0;
        }

    return total > 0 && drawn > total * 97 / 100;
}

TEST (Vst3BareDisplay, TheEditorOpensAndDrawsWithoutAnyXError)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs on a display of its own (own-display.sh)";

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = loadVeskVst3 (format, error);
    ASSERT_NE (instance, nullptr) << error;
    HostAudioThread audio (*instance, std::chrono::milliseconds (1));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            HostEditorWindow window (*editor);
            bool drawn = false;
            for (int i = 0; i < 200 && ! drawn; ++i)
            {
                runHostMessages (50);
                drawn = editorDrawn (window);
            }
            EXPECT_TRUE (drawn);
        }

        // JUCE's own embedding (the host side) may still have a call on its way.
        runHostMessages (100);
        editor.reset();
    }
}
}  // namespace

// Xlib's default error handler, as a host that never installs one keeps it; JUCE started as a
// host starts it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    vesk::test::useXlibDefaultErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
