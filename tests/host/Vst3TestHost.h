#pragma once

// A minimal VST3 host on the SDK's interfaces alone (no JUCE on this side): it loads a module,
// makes its component and edit controller, connects them, sets up processing and calls
// IAudioProcessor::process with data of its own, so a test sees exactly what the plug-in does
// in a block. The host's own per-block objects have fixed capacities: answering the plug-in's
// calls during process() never allocates or locks.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <string>
#include <vector>

// The SDK's interfaces are reference counted, never deleted through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace vesk::test::vst3
{
namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

/** A loaded VST3 module (ModuleEntry called), kept loaded until the object goes. */
class Module
{
public:
    explicit Module (const std::string& sharedObjectPath);
    ~Module();

    bool isLoaded() const noexcept { return factory != nullptr; }
    const std::string& error() const noexcept { return loadError; }
    sb::IPluginFactory* getFactory() const noexcept { return factory; }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

private:
    void* handle = nullptr;
    sb::IPluginFactory* factory = nullptr;
    std::string loadError;
};

/** One parameter's points in a block; room for a fixed number of points. */
class ParamValueQueue final : public sv::IParamValueQueue
{
public:
    static constexpr int capacity = 16;

    void reset (sv::ParamID newId) noexcept;

    sv::ParamID PLUGIN_API getParameterId() override { return id; }
    sb::int32 PLUGIN_API getPointCount() override { return count; }
    sb::tresult PLUGIN_API getPoint (sb::int32 index, sb::int32& sampleOffset, sv::ParamValue& value) override;
    sb::tresult PLUGIN_API addPoint (sb::int32 sampleOffset, sv::ParamValue value, sb::int32& index) override;

    sb::tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }

private:
    sv::ParamID id = 0;
    sb::int32 count = 0;
    std::array<std::pair<sb::int32, sv::ParamValue>, capacity> points {};
};

/** A block's parameter changes, either way; room for a fixed number of parameters. */
class ParameterChanges final : public sv::IParameterChanges
{
public:
    static constexpr int capacity = 64;

    void clear() noexcept { count = 0; }
    /** Adds a point to the parameter's queue (made on first use). */
    bool add (sv::ParamID id, sb::int32 sampleOffset, sv::ParamValue value);

    sb::int32 PLUGIN_API getParameterCount() override { return count; }
    sv::IParamValueQueue* PLUGIN_API getParameterData (sb::int32 index) override;
    sv::IParamValueQueue* PLUGIN_API addParameterData (const sv::ParamID& id, sb::int32& index) override;

    sb::tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }

private:
    sb::int32 count = 0;
    std::array<ParamValueQueue, capacity> queues {};
};

/** A block's events; room for a fixed number of them. */
class EventList final : public sv::IEventList
{
public:
    static constexpr int capacity = 128;

    void clear() noexcept { count = 0; }

    sb::int32 PLUGIN_API getEventCount() override { return count; }
    sb::tresult PLUGIN_API getEvent (sb::int32 index, sv::Event& e) override;
    sb::tresult PLUGIN_API addEvent (sv::Event& e) override;

    sb::tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }

private:
    sb::int32 count = 0;
    std::array<sv::Event, capacity> events {};
};

/** What the plug-in sees of its host: a name, no host-made objects, and edits taken as they come. */
class HostContext final : public sv::IHostApplication, public sv::IComponentHandler
{
public:
    sb::tresult PLUGIN_API getName (sv::String128 name) override;
    sb::tresult PLUGIN_API createInstance (sb::TUID, sb::TUID, void** obj) override;

    sb::tresult PLUGIN_API beginEdit (sv::ParamID) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API performEdit (sv::ParamID, sv::ParamValue) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API endEdit (sv::ParamID) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API restartComponent (sb::int32) override { return sb::kResultOk; }

    sb::tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
};

/** Audio, parameter changes, events and a transport for one block at a time, owned by the host. */
struct Block
{
    Block (int numSamples, std::vector<int> inputChannelsPerBus, std::vector<int> outputChannelsPerBus);

    /** The data for process(): every bus handed over, with this block's changes and events. */
    sv::ProcessData& data() noexcept { return processData; }
    float* input (int bus, int channel) noexcept;
    float* output (int bus, int channel) noexcept;

    ParameterChanges inputChanges, outputChanges;
    EventList inputEvents;
    sv::ProcessContext context {};

    Block (const Block&) = delete;
    Block& operator= (const Block&) = delete;

private:
    std::vector<std::vector<std::vector<float>>> inputAudio, outputAudio;
    std::vector<std::vector<float*>> inputPointers, outputPointers;
    std::vector<sv::AudioBusBuffers> inputBuses, outputBuses;
    sv::ProcessData processData;
};

/** A plug-in's component and edit controller, connected, as a host holds them. */
class Effect
{
public:
    /** Makes the module's first audio effect with its controller; check isValid(). */
    Effect (const Module& module, HostContext& host);
    ~Effect();

    bool isValid() const noexcept { return processor != nullptr && controller != nullptr; }

    /** Sets the bus arrangements, the buses' activity and the processing set-up, then
        activates and starts processing. */
    bool startProcessing (double sampleRate, int maxBlockSize, const std::vector<sv::SpeakerArrangement>& inputs,
                          const std::vector<sv::SpeakerArrangement>& outputs, const std::vector<bool>& inputBusesActive);
    void stopProcessing();

    sb::tresult process (sv::ProcessData& data) { return processor->process (data); }

    /** The parameter's normalised value as the controller shows it. */
    double normalisedValue (sv::ParamID id) const { return controller->getParamNormalized (id); }
    /** The ID of the parameter with this title, or kNoParamId. */
    sv::ParamID parameterNamed (const std::u16string& title) const;
    /** The ID of the parameter the host must use as bypass, or kNoParamId. */
    sv::ParamID bypassParameter() const;
    /** The parameter carrying a MIDI controller (or kAfterTouch, kPitchBend) of the first event bus. */
    sv::ParamID midiControllerParameter (int channel, sv::CtrlNumber controller) const;

    Effect (const Effect&) = delete;
    Effect& operator= (const Effect&) = delete;

private:
    HostContext& host;
    sv::IComponent* component = nullptr;
    sv::IAudioProcessor* processor = nullptr;
    sv::IEditController* controller = nullptr;
    sv::IConnectionPoint* componentConnection = nullptr;
    sv::IConnectionPoint* controllerConnection = nullptr;
    bool active = false;
};
}  // namespace vesk::test::vst3

#pragma GCC diagnostic pop
