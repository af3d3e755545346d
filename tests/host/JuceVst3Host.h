#pragma once

// What the host-level tests do as a VST3 host through JUCE's VST3 hosting: scan and load the
// built module, read the plug-in's own state out of what the host stores, process audio on a
// thread of their own, hold the plug-in's editor in a window and run the host's messages.
// (Vst3TestHost.h is the other host here: our own, on the SDK's interfaces alone.)

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vesk::test
{
/** The plug-ins a host finds when it scans the bundle (VESK.vst3 describes one: VESK). */
juce::OwnedArray<juce::PluginDescription> scanVeskVst3 (juce::VST3PluginFormat& format,
                                                        const juce::String& bundle = VESK_VST3_BUNDLE);

/** VESK.vst3 loaded as a host loads it: scanned, then made from its one description. Null when
    the bundle does not describe exactly one plug-in or the instance cannot be made; `error`
    then says why. */
std::unique_ptr<juce::AudioPluginInstance> loadVeskVst3 (juce::VST3PluginFormat& format, juce::String& error,
                                                         double sampleRate = 48000.0, int blockSize = 512,
                                                         const juce::String& bundle = VESK_VST3_BUNDLE);

/** The same, where the reason for a failure does not matter. */
std::unique_ptr<juce::AudioPluginInstance> loadVeskVst3 (juce::VST3PluginFormat& format, double sampleRate = 48000.0,
                                                         int blockSize = 512);

/** The plug-in's own state inside what the VST3 host stores (its "IComponent" part); null when
    there is none. */
std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& instance);

/** Hands the instance a stored state that holds only the plug-in's own part, as a project from
    an older build or a host that keeps no controller state does. */
void restorePluginState (juce::AudioPluginInstance& instance, const juce::XmlElement& pluginState);

/** Processes noise in blocks of 256 on a thread of its own until destroyed, as a host's audio
    thread runs beside its message thread. Prepares the instance at 48 kHz and releases it at
    the end. Between blocks it pauses for `pause`; with no pause it only yields, and keeps the
    plug-in as busy as a thread can. */
class HostAudioThread
{
public:
    explicit HostAudioThread (juce::AudioPluginInstance& instance,
                              std::chrono::milliseconds pause = std::chrono::milliseconds (5));
    ~HostAudioThread();

    static constexpr std::chrono::milliseconds noPause { 0 };

    /** How many blocks it has processed. */
    int blocks() const noexcept { return processed.load(); }

    HostAudioThread (const HostAudioThread&) = delete;
    HostAudioThread& operator= (const HostAudioThread&) = delete;

private:
    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::atomic<int> processed { 0 };
    std::thread thread;
};

/** A host's window on the desktop holding the plug-in's editor and following its size. */
class HostEditorWindow final : public juce::Component
{
public:
    struct Place
    {
        juce::Point<int> topLeft;

        /** How the desktop takes the window: temporary (override-redirect) by default, which no
            window manager moves or decorates; 0 for a window the window manager manages. */
        int desktopStyle = juce::ComponentPeer::windowIsTemporary;

        /** A strip of the host's own above the editor (it takes the keyboard when clicked, as a
            host's own controls do); none when 0. */
        int hostStripHeight = 0;
    };

    explicit HostEditorWindow (juce::AudioProcessorEditor& editor);
    HostEditorWindow (juce::AudioProcessorEditor& editor, Place place);
    ~HostEditorWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    /** The host's own widget above the editor (zero height when there is no strip). */
    juce::Component& hostStrip() noexcept { return strip; }

private:
    struct Strip final : juce::Component
    {
        Strip() { setWantsKeyboardFocus (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    };

    juce::AudioProcessorEditor& editor;
    const int stripHeight;
    Strip strip;
};

/** Runs the host's message loop (and with it the plug-in's, which the host's run loop drives). */
void runHostMessages (int milliseconds);
}  // namespace vesk::test
