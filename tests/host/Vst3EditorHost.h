#pragma once

// What the host-level editor tests do as a VST3 host: load the built module through JUCE's VST3
// hosting, process audio on a thread of their own, and hold the plug-in's editor in a window.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vesk::test
{
inline std::unique_ptr<juce::AudioPluginInstance> loadVeskVst3 (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (VESK_VST3_BUNDLE).getFullPathName());
    if (types.size() != 1)
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

/** Processes blocks on a thread of its own until destroyed, at about the pace of real time
    (256 samples at 48 kHz every 5 ms). */
struct HostAudioThread
{
    explicit HostAudioThread (juce::AudioPluginInstance& instanceToUse) : instance (instanceToUse)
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
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
            });
    }

    ~HostAudioThread()
    {
        stop = true;
        thread.join();
        instance.releaseResources();
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** A host window on the desktop holding the plug-in's editor at its top-left corner. */
struct HostEditorWindow : juce::Component
{
    HostEditorWindow (juce::AudioProcessorEditor& editorToHold, juce::Point<int> topLeft) : editor (editorToHold)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (topLeft.x, topLeft.y, editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~HostEditorWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    juce::AudioProcessorEditor& editor;
};

/** Runs the host's message loop (and with it the plug-in's, which the host's run loop drives). */
inline void runHostMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
}  // namespace vesk::test
