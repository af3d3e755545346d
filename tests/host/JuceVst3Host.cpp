/*
 * Acts as a test VST3 host through JUCE's VST3 hosting: it scans and loads the bundle, unwraps and
 * rewraps the plug-in's own state inside the state the host stores, drives processBlock on a
 * thread of its own, and shows an editor in a desktop window. HostAudioThread prepares the
 * instance before its thread starts. On destruction it stops and joins the thread before
 * releasing, so no block runs on a released instance. HostEditorWindow stacks the optional strip
 * above the editor and resizes itself whenever the editor's bounds change.
 */
#include "host/JuceVst3Host.h"

namespace vesk::test
{
juce::OwnedArray<juce::PluginDescription> scanVeskVst3 (juce::VST3PluginFormat& format, const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (bundle).getFullPathName());
    return types;
}

std::unique_ptr<juce::AudioPluginInstance> loadVeskVst3 (juce::VST3PluginFormat& format, juce::String& error, double sampleRate,
                                                         int blockSize, const juce::String& bundle)
{
    const auto types = scanVeskVst3 (format, bundle);
    // Both zero and several descriptions fail; error then reads, for example, "2 plug-ins found in
    // " followed by the bundle path.
    if (types.size() != 1)
    {
        error = juce::String (types.size()) + " plug-ins found in " + bundle;
        return {};
    }

    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadVeskVst3 (juce::VST3PluginFormat& format, double sampleRate, int blockSize)
{
    juce::String error;
    // The reason is dropped, and the bundle falls back to the header's default.
    return loadVeskVst3 (format, error, sampleRate, blockSize);
}

std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    // The stored state is XML in JUCE's binary form, and the plug-in's part is base64 text under
    // its "IComponent" child. If any of these layers is missing, the result is null.
    const auto host = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock plugin;
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr
        || ! plugin.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (plugin.getData(), (int) plugin.getSize());
}

void restorePluginState (juce::AudioPluginInstance& instance, const juce::XmlElement& pluginState)
{
    juce::MemoryBlock plugin;
    juce::AudioProcessor::copyXmlToBinary (pluginState, plugin);
    // Only the IComponent child is written, so the stored state carries no controller part.
    juce::XmlElement host ("VST3PluginState");
    host.createNewChildElement ("IComponent")->addTextElement (plugin.toBase64Encoding());
    juce::MemoryBlock stored;
    juce::AudioProcessor::copyXmlToBinary (host, stored);
    instance.setStateInformation (stored.getData(), (int) stored.getSize());
}

//==============================================================================
HostAudioThread::HostAudioThread (juce::AudioPluginInstance& instanceToUse, std::chrono::milliseconds pause)
    : instance (instanceToUse)
{
    // Preparing here, before the thread exists, means the first processBlock meets a prepared
    // instance; its 256-sample blocks stay within the 512 prepared.
    instance.prepareToPlay (48000.0, 512);
    thread = std::thread (
        [this, pause]
        {
            // One buffer serves as both input and output, so it takes the larger of the two
            // channel counts.
            juce::AudioBuffer<float> buffer (
                juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 256);
            juce::MidiBuffer midi;
            // The fixed seed gives the same noise on every run, with samples in [-0.25, 0.25).
            juce::Random random (7);
            while (! stop.load())
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
                instance.processBlock (buffer, midi);
                ++processed;

                if (pause.count() > 0)
                    std::this_thread::sleep_for (pause);
                else
                    std::this_thread::yield();
            }
        });
}

HostAudioThread::~HostAudioThread()
{
    // The flag is set first, then the join waits out the block in progress, and only then are
    // resources released.
    stop = true;
    thread.join();
    instance.releaseResources();
}

//==============================================================================
HostEditorWindow::HostEditorWindow (juce::AudioProcessorEditor& editorToHold) : HostEditorWindow (editorToHold, Place {}) {}

HostEditorWindow::HostEditorWindow (juce::AudioProcessorEditor& editorToHold, Place place)
    : editor (editorToHold), stripHeight (place.hostStripHeight)
{
    setOpaque (true);
    if (stripHeight > 0)
        addAndMakeVisible (strip);
    addAndMakeVisible (editor);
    // The window's height includes the strip: a 1000×369 editor with a 30-pixel strip gives a
    // 1000×399 window.
    setBounds (place.topLeft.x, place.topLeft.y, editor.getWidth(), editor.getHeight() + stripHeight);
    addToDesktop (place.desktopStyle);
    setVisible (true);
}

// The editor belongs to the caller, so it is detached before the window goes.
HostEditorWindow::~HostEditorWindow() { removeChildComponent (&editor); }

void HostEditorWindow::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void HostEditorWindow::resized()
{
    // With stripHeight 0 the strip gets zero height and was never added to the window.
    strip.setBounds (0, 0, getWidth(), stripHeight);
    editor.setTopLeftPosition (0, stripHeight);
}

// The window follows each editor resize; setSize then calls resized, which places the strip and
// the editor again.
void HostEditorWindow::childBoundsChanged (juce::Component*) { setSize (editor.getWidth(), editor.getHeight() + stripHeight); }

//==============================================================================
void runHostMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
}  // namespace vesk::test
