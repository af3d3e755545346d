// The editor opened the way a VST3 host opens it: JUCE's VST3 hosting loads the built module,
// the host puts the plug-in's view into a window of its own and deletes it on closing, while
// another thread keeps processing audio.

#include "support/ScriptProbe.h"
#include "support/WindowManagerAtoms.h"
#include "support/X11Window.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
juce::File vst3Bundle() { return juce::File (VESK_VST3_BUNDLE); }

std::unique_ptr<juce::AudioPluginInstance> loadVesk (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    if (types.size() != 1)
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

/** The plug-in's own state inside what the VST3 host stores. */
std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    const auto host = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock plugin;
    if (! plugin.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (plugin.getData(), (int) plugin.getSize());
}

/** Processes blocks on a thread of its own until destroyed. */
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& instanceToUse) : instance (instanceToUse)
    {
        instance.prepareToPlay (48000.0, 512);
        thread = std::thread (
            [this]
            {
                juce::AudioBuffer<float> buffer (
                    juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 256);
                juce::MidiBuffer midi;
                juce::Random random (7);
                while (! stop.load())
                {
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
                    instance.processBlock (buffer, midi);
                    ++blocks;
                    std::this_thread::yield();
                }
            });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
        instance.releaseResources();
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** A host window on the desktop holding the plug-in's editor. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& editorToHold) : editor (editorToHold)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~HostWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    juce::AudioProcessorEditor& editor;
};

/** What a host does between taking the editor out of its window and deleting it: it lets the
    messages already on their way run. JUCE 7's own XEmbedComponent (the host side of the
    embedding) posts a call holding a raw pointer to itself when the plug-in's window reports
    a new configuration; deleting the editor before that call runs crashes the host. */
void letPendingMessagesRun() { juce::MessageManager::getInstance()->runDispatchLoopUntil (100); }

void saveScreenshot (HostWindow& window, const juce::String& name)
{
    const auto* dir = std::getenv ("VESK_SCREENSHOT_DIR");
    if (dir == nullptr)
        return;

    // The plug-in draws into an X window of its own inside ours: read the screen, not our paint.
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;

    const auto area = peer->getBounds();
    int w = 0, h = 0;
    const auto pixels = vesk::test::captureScreenArea (area.getX(), area.getY(), area.getWidth(), area.getHeight(), w, h);
    if (pixels.empty())
        return;

    auto shot = juce::Image (juce::Image::RGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            shot.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * w + x)]));

    const auto file = juce::File (dir).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (shot, out);
}
}  // namespace

TEST (Vst3Editor, OpensAndClosesRepeatedlyWhileAudioRunsAndKeepsTheUsersSize)
{
    if (std::getenv ("DISPLAY") == nullptr || ! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    juce::VST3PluginFormat format;
    auto instance = loadVesk (format);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    AudioThread audio (*instance);

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            HostWindow window (*editor);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

            // 100 % the first time; the user's 150 % from the second opening on.
            const auto expectedWidth = round == 0 ? 1000 : 1500;
            EXPECT_EQ (editor->getWidth(), expectedWidth);
            EXPECT_EQ (editor->getHeight(), round == 0 ? 369 : 554);

            if (round == 0)
            {
                saveScreenshot (window, "vst3-editor-100");

                // The host resizes the window (as a corner drag or the host's frame would).
                editor->setSize (1500, 554);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            }
        }
        letPendingMessagesRun();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    const auto state = pluginState (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("uiSize"), 1.5);
    EXPECT_GT (audio.blocks.load(), 0);
}

TEST (Vst3Editor, TwoInstancesWithOpenEditorsAndAScreenshotAt200Percent)
{
    if (std::getenv ("DISPLAY") == nullptr || ! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    juce::VST3PluginFormat format;
    auto first = loadVesk (format);
    auto second = loadVesk (format);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    AudioThread audioFirst (*first), audioSecond (*second);

    std::unique_ptr<juce::AudioProcessorEditor> editorA (first->createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> editorB (second->createEditorIfNeeded());
    ASSERT_NE (editorA, nullptr);
    ASSERT_NE (editorB, nullptr);
    auto windowA = std::make_unique<HostWindow> (*editorA);
    auto windowB = std::make_unique<HostWindow> (*editorB);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);  // after the first-show fit
    editorB->setSize (2000, 738);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (editorA->getWidth(), 1000);
    EXPECT_EQ (editorB->getWidth(), 2000);

    // The first closes while the second stays open and working.
    windowA.reset();
    letPendingMessagesRun();
    editorA.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    saveScreenshot (*windowB, "vst3-editor-200");
    editorB->setSize (1250, 461);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    windowB.reset();
    letPendingMessagesRun();
    editorB.reset();

    const auto state = pluginState (*second);
    ASSERT_NE (state, nullptr);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("uiSize"), 1.25);
}

TEST (Vst3Editor, APresetNameInOtherScriptsDrawsItsGlyphsOnItsOwnDisplay)
{
    if (std::getenv ("DISPLAY") == nullptr || ! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    juce::VST3PluginFormat format;
    auto instance = loadVesk (format);
    ASSERT_NE (instance, nullptr);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (hostState, nullptr);
    ASSERT_NE (pluginState (*instance), nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<HostWindow> (*editor);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The host restores a project naming a user preset; the module's top bar shows the name
    // (read from the screen: the plug-in draws into an X window of its own).
    auto showName = [&] (const juce::String& name)
    {
        auto plugin = pluginState (*instance);
        plugin->setAttribute ("presetName", name);
        plugin->setAttribute ("presetBank", "user");
        juce::MemoryBlock pluginBytes, hostBytes;
        juce::AudioProcessor::copyXmlToBinary (*plugin, pluginBytes);
        auto host = std::make_unique<juce::XmlElement> (*hostState);
        host->getChildByName ("IComponent")->deleteAllTextElements();
        host->getChildByName ("IComponent")->addTextElement (pluginBytes.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*host, hostBytes);
        instance->setStateInformation (hostBytes.getData(), (int) hostBytes.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);  // the bar refreshes every eighth tick

        const auto area = window->getPeer()->getBounds();
        int w = 0, h = 0;
        const auto pixels = vesk::test::captureScreenArea (area.getX(), area.getY(), area.getWidth(), area.getHeight(), w, h);
        juce::Image image (juce::Image::RGB, juce::jmax (1, w), juce::jmax (1, h), true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * w + x)]));
        return image;
    };

    // Барабан ドラム ★ in the name box, against the same length of missing glyphs and no name.
    const auto name = juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd "
                                              "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0 \xe2\x98\x85");
    const auto named = showName (name);
    saveScreenshot (*window, "vst3-editor-script-name");
    const auto boxes = showName (vesk::test::missingGlyphsLike (name));
    const auto blank = showName ({});
    vesk::test::expectRealGlyphs (named, boxes, blank, { 155, 7, 200, 26 });

    window.reset();
    letPendingMessagesRun();
    editor.reset();
}
