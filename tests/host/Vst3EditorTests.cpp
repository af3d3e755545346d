// The editor opened the way a VST3 host opens it: JUCE's VST3 hosting loads the built module,
// the host puts the plug-in's view into a window of its own and deletes it on closing, while
// another thread keeps processing audio.

#include "host/JuceVst3Host.h"
#include "support/ScreenImage.h"
#include "support/ScriptProbe.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace vesk::test;

/** What a host does between taking the editor out of its window and deleting it: it lets the
    messages already on their way run. JUCE 7's own XEmbedComponent (the host side of the
    embedding) posts a call holding a raw pointer to itself when the plug-in's window reports
    a new configuration; deleting the editor before that call runs crashes the host. */
void letPendingMessagesRun() { runHostMessages (100); }

/** The host's window as the screen shows it (the plug-in draws into an X window of its own
    inside ours: the screen, not our paint). */
juce::Rectangle<int> onScreen (HostEditorWindow& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? peer->getBounds() : juce::Rectangle<int>();
}
}  // namespace

TEST (Vst3Editor, OpensAndClosesRepeatedlyWhileAudioRunsAndKeepsTheUsersSize)
{
    if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    HostAudioThread audio (*instance, HostAudioThread::noPause);

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            HostEditorWindow window (*editor);
            runHostMessages (150);

            // 100 % the first time; the user's 150 % from the second opening on.
            const auto expectedWidth = round == 0 ? 1000 : 1500;
            EXPECT_EQ (editor->getWidth(), expectedWidth);
            EXPECT_EQ (editor->getHeight(), round == 0 ? 369 : 554);

            if (round == 0)
            {
                saveScreenshot (onScreen (window), "vst3-editor-100");

                // The host resizes the window (as a corner drag or the host's frame would).
                editor->setSize (1500, 554);
                runHostMessages (100);
            }
        }
        letPendingMessagesRun();
        editor.reset();
        runHostMessages (20);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    const auto state = pluginStateOf (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("uiSize"), 1.5);
    EXPECT_GT (audio.blocks(), 0);
}

TEST (Vst3Editor, TwoInstancesWithOpenEditorsAndAScreenshotAt200Percent)
{
    if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    juce::VST3PluginFormat format;
    auto first = loadVeskVst3 (format);
    auto second = loadVeskVst3 (format);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    HostAudioThread audioFirst (*first, HostAudioThread::noPause), audioSecond (*second, HostAudioThread::noPause);

    std::unique_ptr<juce::AudioProcessorEditor> editorA (first->createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> editorB (second->createEditorIfNeeded());
    ASSERT_NE (editorA, nullptr);
    ASSERT_NE (editorB, nullptr);
    auto windowA = std::make_unique<HostEditorWindow> (*editorA);
    auto windowB = std::make_unique<HostEditorWindow> (*editorB);

    runHostMessages (100);  // after the first-show fit
    editorB->setSize (2000, 738);
    runHostMessages (150);
    EXPECT_EQ (editorA->getWidth(), 1000);
    EXPECT_EQ (editorB->getWidth(), 2000);

    // The first closes while the second stays open and working.
    windowA.reset();
    letPendingMessagesRun();
    editorA.reset();
    runHostMessages (150);
    saveScreenshot (onScreen (*windowB), "vst3-editor-200");
    editorB->setSize (1250, 461);
    runHostMessages (50);
    windowB.reset();
    letPendingMessagesRun();
    editorB.reset();

    const auto state = pluginStateOf (*second);
    ASSERT_NE (state, nullptr);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("uiSize"), 1.25);
}

TEST (Vst3Editor, APresetNameInOtherScriptsDrawsItsGlyphsOnItsOwnDisplay)
{
    if (std::getenv ("DISPLAY") == nullptr || ! ensureWindowManagerAtoms())
        GTEST_SKIP() << "needs an X display (scripts/test.sh provides one)";

    juce::VST3PluginFormat format;
    auto instance = loadVeskVst3 (format);
    ASSERT_NE (instance, nullptr);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (hostState, nullptr);
    ASSERT_NE (pluginStateOf (*instance), nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<HostEditorWindow> (*editor);
    runHostMessages (100);

    // The host restores a project naming a user preset; the module's top bar shows the name
    // (read from the screen: the plug-in draws into an X window of its own).
    auto showName = [&] (const juce::String& name)
    {
        auto plugin = pluginStateOf (*instance);
        plugin->setAttribute ("presetName", name);
        plugin->setAttribute ("presetBank", "user");
        juce::MemoryBlock pluginBytes, hostBytes;
        juce::AudioProcessor::copyXmlToBinary (*plugin, pluginBytes);
        auto host = std::make_unique<juce::XmlElement> (*hostState);
        host->getChildByName ("IComponent")->deleteAllTextElements();
        host->getChildByName ("IComponent")->addTextElement (pluginBytes.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*host, hostBytes);
        instance->setStateInformation (hostBytes.getData(), (int) hostBytes.getSize());
        runHostMessages (400);  // the bar refreshes every eighth tick

        return screenImage (onScreen (*window));
    };

    // Барабан ドラム ★ in the name box, against the same length of missing glyphs and no name.
    const auto name = juce::String::fromUTF8 ("\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd "
                                              "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0 \xe2\x98\x85");
    const auto named = showName (name);
    saveScreenshot (onScreen (*window), "vst3-editor-script-name");
    const auto boxes = showName (missingGlyphsLike (name));
    const auto blank = showName ({});
    expectRealGlyphs (named, boxes, blank, { 155, 7, 200, 26 });

    window.reset();
    letPendingMessagesRun();
    editor.reset();
}
