/*
 * Hosts a VST3 plug-in without JUCE. Module dlopens the library, runs ModuleEntry and keeps its
 * factory. Effect uses that factory to make the first audio-effect component and its controller,
 * initialises both against a HostContext, cross-connects their connection points and queries the
 * IAudioProcessor. Block owns audio buffers, parameter changes, events and a ProcessContext, all
 * wired into one ProcessData for process(). The per-block objects fill fixed arrays, and their
 * addRef and release always return 1, so the plug-in never frees them. The calls run in order:
 * load the Module, construct the Effect, call startProcessing, then process, and finally destroy
 * the Effect before the Module.
 */
#include "Vst3TestHost.h"

#include <dlfcn.h>

#include <cstring>

namespace vesk::test::vst3
{
namespace
{
    // Serves queryInterface for a host-owned object that implements one interface. It hands back
    // self for that interface's iid or for FUnknown's, and otherwise nulls obj. No addRef is made,
    // because these objects count nothing.
    template <typename Interface>
    sb::tresult answer (const sb::TUID iid, void** obj, Interface* self)
    {
        if (sb::FUnknownPrivate::iidEqual (iid, Interface::iid) || sb::FUnknownPrivate::iidEqual (iid, sb::FUnknown::iid))
        {
            *obj = self;
            return sb::kResultOk;
        }

        *obj = nullptr;
        return sb::kNoInterface;
    }

    // The plug-in's queryInterface adds a reference to what it returns, so every non-null result
    // must be released later: the destructor does this through releaseAndClear, and
    // midiControllerParameter does it directly.
    template <typename Interface>
    Interface* queryFrom (sb::FUnknown* object)
    {
        void* result = nullptr;
        if (object == nullptr || object->queryInterface (Interface::iid, &result) != sb::kResultOk)
            return nullptr;
        return static_cast<Interface*> (result);
    }

    template <typename Interface>
    void releaseAndClear (Interface*& object)
    {
        if (object != nullptr)
            object->release();
        object = nullptr;
    }

    // Stops at the first zero or after 128 units, so a title that fills the whole buffer with no
    // terminator still ends; the title "Gain" gives u"Gain".
    std::u16string toU16 (const sv::String128 text)
    {
        std::u16string result;
        for (int i = 0; i < 128 && text[i] != 0; ++i)
            result.push_back (static_cast<char16_t> (text[i]));
        return result;
    }
}  // namespace

//==============================================================================
Module::Module (const std::string& sharedObjectPath)
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with a dlerror
    // message rather than later inside a call.
    handle = dlopen (sharedObjectPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // factory stays null, so isLoaded() reports false and error() carries the dlerror text.
        loadError = dlerror();
        return;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = sb::IPluginFactory* (*) ();
    const auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr)
    {
        loadError = "ModuleEntry or GetPluginFactory missing";
        return;
    }

    // ModuleEntry receives the dlopen handle; factory is fetched only after it succeeds.
    if (! entry (handle))
    {
        loadError = "ModuleEntry failed";
        return;
    }

    // A non-null factory is the only sign of success: isLoaded() is true only when every earlier
    // step passed.
    factory = getFactory();
    if (factory == nullptr)
        loadError = "no factory";
}

// Releases the factory and then runs ModuleExit if the library exports it. Effects made from this
// module should already be destroyed by then.
Module::~Module()
{
    // The module stays mapped: JUCE's module keeps threads and statics to the end of the process.
    releaseAndClear (factory);
    using ExitFunction = bool (*)();
    if (handle != nullptr)
        if (const auto exit = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit")))
            exit();
}

//==============================================================================
void ParamValueQueue::reset (sv::ParamID newId) noexcept
{
    // Only the count is reset: old points stay in the array but can no longer be reached, so reuse
    // never allocates.
    id = newId;
    count = 0;
}

sb::tresult PLUGIN_API ParamValueQueue::getPoint (sb::int32 index, sb::int32& sampleOffset, sv::ParamValue& value)
{
    if (index < 0 || index >= count)
        return sb::kInvalidArgument;

    sampleOffset = points[static_cast<size_t> (index)].first;
    value = points[static_cast<size_t> (index)].second;
    return sb::kResultTrue;
}

sb::tresult PLUGIN_API ParamValueQueue::addPoint (sb::int32 sampleOffset, sv::ParamValue value, sb::int32& index)
{
    // A full queue refuses the point and leaves index untouched; with a capacity of 16, the 17th
    // addPoint in a block returns kResultFalse.
    if (count >= capacity)
        return sb::kResultFalse;

    // Points keep their insertion order; nothing sorts them by sampleOffset.
    index = count++;
    points[static_cast<size_t> (index)] = { sampleOffset, value };
    return sb::kResultTrue;
}

sb::tresult PLUGIN_API ParamValueQueue::queryInterface (const sb::TUID queried, void** obj)
{
    return answer<sv::IParamValueQueue> (queried, obj, this);
}

//==============================================================================
bool ParameterChanges::add (sv::ParamID id, sb::int32 sampleOffset, sv::ParamValue value)
{
    // Returns false when the parameter cannot get a queue (64 distinct IDs already used) or when
    // its queue already holds 16 points.
    sb::int32 index = 0;
    auto* queue = addParameterData (id, index);
    sb::int32 pointIndex = 0;
    return queue != nullptr && queue->addPoint (sampleOffset, value, pointIndex) == sb::kResultTrue;
}

sv::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (sb::int32 index)
{
    return index >= 0 && index < count ? &queues[static_cast<size_t> (index)] : nullptr;
}

sv::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const sv::ParamID& id, sb::int32& index)
{
    // The linear search keeps one queue per ID, so a second change to the same parameter lands in
    // the queue it already has.
    for (sb::int32 i = 0; i < count; ++i)
    {
        if (queues[static_cast<size_t> (i)].getParameterId() == id)
        {
            index = i;
            return &queues[static_cast<size_t> (i)];
        }
    }

    if (count >= capacity)
        return nullptr;

    // reset drops the points this slot held in an earlier block before the new ID takes it.
    index = count++;
    queues[static_cast<size_t> (index)].reset (id);
    return &queues[static_cast<size_t> (index)];
}

sb::tresult PLUGIN_API ParameterChanges::queryInterface (const sb::TUID queried, void** obj)
{
    return answer<sv::IParameterChanges> (queried, obj, this);
}

//==============================================================================
sb::tresult PLUGIN_API EventList::getEvent (sb::int32 index, sv::Event& e)
{
    if (index < 0 || index >= count)
        return sb::kInvalidArgument;

    e = events[static_cast<size_t> (index)];
    return sb::kResultOk;
}

sb::tresult PLUGIN_API EventList::addEvent (sv::Event& e)
{
    if (count >= capacity)
        return sb::kResultFalse;

    // Events are stored by value; a full list refuses any further event with kResultFalse.
    events[static_cast<size_t> (count++)] = e;
    return sb::kResultOk;
}

sb::tresult PLUGIN_API EventList::queryInterface (const sb::TUID queried, void** obj)
{
    return answer<sv::IEventList> (queried, obj, this);
}

//==============================================================================
sb::tresult PLUGIN_API HostContext::getName (sv::String128 name)
{
    const std::u16string text = u"VESK test host";
    // Zeroing all 128 units first terminates the 14-character name.
    std::memset (name, 0, sizeof (sv::String128));
    std::copy (text.begin(), text.end(), name);
    return sb::kResultOk;
}

sb::tresult PLUGIN_API HostContext::createInstance (sb::TUID, sb::TUID, void** obj)
{
    *obj = nullptr;
    // The host makes no objects for the plug-in; any such request gets kNotImplemented with a null
    // result.
    return sb::kNotImplemented;
}

sb::tresult PLUGIN_API HostContext::queryInterface (const sb::TUID queried, void** obj)
{
    // answer handles only one interface, so IComponentHandler is checked first. The static_cast
    // adjusts the pointer to that second base class.
    if (sb::FUnknownPrivate::iidEqual (queried, sv::IComponentHandler::iid))
    {
        *obj = static_cast<sv::IComponentHandler*> (this);
        return sb::kResultOk;
    }

    return answer<sv::IHostApplication> (queried, obj, this);
}

//==============================================================================
Block::Block (int numSamples, std::vector<int> inputChannelsPerBus, std::vector<int> outputChannelsPerBus)
{
    // Builds three levels for each bus: sample vectors, an array of channel pointers into them,
    // and an AudioBusBuffers pointing at that array. With inputs {2} and 64 samples, this makes
    // one bus of two zeroed 64-float channels. None of these vectors is resized afterwards, so the
    // pointers stay valid; this is also why Block cannot be copied.
    const auto makeBuses = [numSamples] (const std::vector<int>& channelsPerBus, auto& audio, auto& pointers, auto& buses)
    {
        audio.resize (channelsPerBus.size());
        pointers.resize (channelsPerBus.size());
        buses.resize (channelsPerBus.size());
        for (size_t bus = 0; bus < channelsPerBus.size(); ++bus)
        {
            audio[bus].assign (static_cast<size_t> (channelsPerBus[bus]),
                               std::vector<float> (static_cast<size_t> (numSamples), 0.0f));
            for (auto& channel : audio[bus])
                pointers[bus].push_back (channel.data());
            buses[bus].numChannels = channelsPerBus[bus];
            buses[bus].silenceFlags = 0;
            buses[bus].channelBuffers32 = pointers[bus].data();
        }
    };
    makeBuses (inputChannelsPerBus, inputAudio, inputPointers, inputBuses);
    makeBuses (outputChannelsPerBus, outputAudio, outputPointers, outputBuses);

    processData.processMode = sv::kRealtime;
    processData.symbolicSampleSize = sv::kSample32;
    processData.numSamples = numSamples;
    processData.numInputs = static_cast<sb::int32> (inputBuses.size());
    processData.numOutputs = static_cast<sb::int32> (outputBuses.size());
    processData.inputs = inputBuses.data();
    processData.outputs = outputBuses.data();
    // processData points at this Block's own members, so a plug-in reading changes, events or the
    // context sees whatever the test filled in before the call.
    processData.inputParameterChanges = &inputChanges;
    processData.outputParameterChanges = &outputChanges;
    processData.inputEvents = &inputEvents;
    processData.processContext = &context;
}

float* Block::input (int bus, int channel) noexcept
{
    // Returns the first sample of a channel; bus and channel index the layout given to the
    // constructor.
    return inputAudio[static_cast<size_t> (bus)][static_cast<size_t> (channel)].data();
}

float* Block::output (int bus, int channel) noexcept
{
    return outputAudio[static_cast<size_t> (bus)][static_cast<size_t> (channel)].data();
}

//==============================================================================
Effect::Effect (const Module& module, HostContext& hostContext) : host (hostContext)
{
    auto* factory = module.getFactory();
    // Without a factory, every pointer stays null and isValid() is false.
    if (factory == nullptr)
        return;

    // Takes the first class whose category is kVstAudioEffectClass and that instantiates as an
    // IComponent; classes that fail either test are skipped.
    for (sb::int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        sb::PClassInfo info {};
        if (factory->getClassInfo (i, &info) != sb::kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* object = nullptr;
        if (factory->createInstance (info.cid, sv::IComponent::iid, &object) == sb::kResultOk)
            component = static_cast<sv::IComponent*> (object);
    }

    // Every early return leaves isValid() false; the destructor releases whatever was made.
    if (component == nullptr || component->initialize (static_cast<sv::IHostApplication*> (&host)) != sb::kResultOk)
        return;

    sb::TUID controllerId {};
    void* object = nullptr;
    // The controller class comes from the component and is made through the same factory.
    if (component->getControllerClassId (controllerId) != sb::kResultOk
        || factory->createInstance (controllerId, sv::IEditController::iid, &object) != sb::kResultOk)
        return;

    controller = static_cast<sv::IEditController*> (object);
    if (controller->initialize (static_cast<sv::IHostApplication*> (&host)) != sb::kResultOk)
    {
        releaseAndClear (controller);
        return;
    }
    controller->setComponentHandler (&host);

    // Connection happens only when both sides expose IConnectionPoint, and each side is connected
    // to the other.
    componentConnection = queryFrom<sv::IConnectionPoint> (component);
    controllerConnection = queryFrom<sv::IConnectionPoint> (controller);
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // isValid() depends on this query as well as on the controller.
    processor = queryFrom<sv::IAudioProcessor> (component);
}

Effect::~Effect()
{
    // The teardown order is: stop processing, disconnect, release the queried interfaces, then
    // terminate the controller before the component.
    stopProcessing();

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    releaseAndClear (componentConnection);
    releaseAndClear (controllerConnection);
    releaseAndClear (processor);

    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
    }
    releaseAndClear (controller);

    if (component != nullptr)
        component->terminate();
    releaseAndClear (component);
}

bool Effect::startProcessing (double sampleRate, int maxBlockSize, const std::vector<sv::SpeakerArrangement>& inputs,
                              const std::vector<sv::SpeakerArrangement>& outputs, const std::vector<bool>& inputBusesActive)
{
    // The arrangements are copied because setBusArrangements takes non-const pointers.
    auto inputArrangements = inputs;
    auto outputArrangements = outputs;
    if (processor->setBusArrangements (inputArrangements.data(), static_cast<sb::int32> (inputArrangements.size()),
                                       outputArrangements.data(), static_cast<sb::int32> (outputArrangements.size()))
        != sb::kResultTrue)
        return false;

    // Input buses follow the flags one by one, every output bus is switched on, and event input
    // bus 0 must accept activation or setup fails.
    for (size_t bus = 0; bus < inputBusesActive.size(); ++bus)
        if (component->activateBus (sv::kAudio, sv::kInput, static_cast<sb::int32> (bus), inputBusesActive[bus])
            != sb::kResultTrue)
            return false;
    for (size_t bus = 0; bus < outputs.size(); ++bus)
        if (component->activateBus (sv::kAudio, sv::kOutput, static_cast<sb::int32> (bus), true) != sb::kResultTrue)
            return false;
    if (component->activateBus (sv::kEvent, sv::kInput, 0, true) != sb::kResultTrue)
        return false;

    sv::ProcessSetup setup { sv::kRealtime, sv::kSample32, maxBlockSize, sampleRate };
    if (processor->setupProcessing (setup) != sb::kResultTrue)
        return false;

    // active is set only once setActive succeeds; the result of setProcessing is not checked.
    if (component->setActive (true) != sb::kResultOk)
        return false;

    active = true;
    processor->setProcessing (true);
    return true;
}

void Effect::stopProcessing()
{
    // This guard makes a second call, including the one from the destructor, do nothing.
    if (! active)
        return;

    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

sv::ParamID Effect::parameterNamed (const std::u16string& title) const
{
    // Scans every parameter and returns the first whose title matches exactly, with no change of
    // case.
    for (sb::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        sv::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == sb::kResultOk && toU16 (info.title) == title)
            return info.id;
    }
    return sv::kNoParamId;
}

sv::ParamID Effect::bypassParameter() const
{
    for (sb::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        sv::ParameterInfo info {};
        // Returns the first parameter whose flags include kIsBypass.
        if (controller->getParameterInfo (i, info) == sb::kResultOk && (info.flags & sv::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }
    return sv::kNoParamId;
}

sv::ParamID Effect::midiControllerParameter (int channel, sv::CtrlNumber controllerNumber) const
{
    // IMidiMapping is queried on each call and released before returning.
    auto* mapping = queryFrom<sv::IMidiMapping> (controller);
    if (mapping == nullptr)
        return sv::kNoParamId;

    sv::ParamID id = sv::kNoParamId;
    // Bus index 0 is the first event bus. Any result other than kResultTrue counts as no
    // assignment.
    if (mapping->getMidiControllerAssignment (0, static_cast<sb::int16> (channel), controllerNumber, id) != sb::kResultTrue)
        id = sv::kNoParamId;
    mapping->release();
    return id;
}
}  // namespace vesk::test::vst3
