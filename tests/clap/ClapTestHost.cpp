/*
 * Loads a CLAP module and plays the host around it for the tests. ClapModule opens the library and
 * runs its clap_entry. TestHost gives the plug-in a clap_host_t whose callbacks count and record
 * its requests and keep its timers and descriptors; the test's own thread then calls fireTimers
 * and serviceFds to deliver them. InputEvents, OutputEvents and ProcessAudio build the event lists
 * and buffers for a process call, and the memory streams can cut reads and writes short or fail at
 * a chosen byte for state tests. PluginInstance wraps one plug-in and tracks its activation and
 * processing state so that it is torn down in order.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace vesk::test
{
//==============================================================================
ClapModule::ClapModule (const std::string& path)
{
    // RTLD_LOCAL: the module's own symbols (its copy of JUCE) stay its own.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror can return null, so a fixed text keeps loadError non-empty on every failure.
    if (handle == nullptr)
    {
        const char* message = dlerror();
        loadError = message != nullptr ? message : "dlopen failed";
        return;
    }

    // clap_entry is the entry struct itself, not a function, so the symbol's address is cast
    // straight to it.
    auto* candidate = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (candidate == nullptr)
    {
        loadError = "no clap_entry";
        return;
    }

    if (! clap_version_is_compatible (candidate->clap_version))
    {
        loadError = "incompatible CLAP version";
        return;
    }

    // entry is set only after init succeeds, so every failure path leaves it null. factory() then
    // returns null, and the destructor skips deinit but still closes an opened handle.
    if (candidate->init == nullptr || ! candidate->init (path.c_str()))
    {
        loadError = "clap_entry.init failed";
        return;
    }

    entry = candidate;
}

ClapModule::~ClapModule()
{
    // deinit has to run before dlclose, while the module's code is still mapped.
    if (entry != nullptr && entry->deinit != nullptr)
        entry->deinit();

    if (handle != nullptr)
        dlclose (handle);
}

const clap_plugin_factory_t* ClapModule::factory() const
{
    if (entry == nullptr)
        return nullptr;

    // The module decides what it returns for the plug-in factory id, so callers still check for
    // null.
    return static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

//==============================================================================
TestHost::TestHost() : TestHost (Options {}) {}

// mainThread is the thread that builds the host. Every main-thread check compares against it, so
// the host must be built on the thread that later fires its timers.
TestHost::TestHost (Options optionsToUse) : mainThread (std::this_thread::get_id()), options (optionsToUse)
{
    host.clap_version = CLAP_VERSION;
    // The callbacks are captureless lambdas, so they reach this object through the clap_host_t
    // they receive, which carries this pointer.
    host.host_data = this;
    host.name = "VESK test host";
    host.vendor = "Tola DSP";
    host.url = "";
    host.version = "1.0";

    // params, state, latency and gui are always offered. Thread check, timer support and fd
    // support are offered only when the matching option is on, so a plug-in can be tested without
    // them.
    host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
    {
        auto& self = from (h);
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &self.params;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &self.state;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
            return &self.latency;
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0 && self.options.threadCheck)
            return &self.threadCheck;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && self.options.timerSupport)
            return &self.timerSupport;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && self.options.fdSupport)
            return &self.fdSupport;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &self.gui;
        return nullptr;
    };
    host.request_restart = [] (const clap_host_t* h) { ++from (h).restartRequests; };
    host.request_process = [] (const clap_host_t* h) { ++from (h).processRequests; };
    // Requests are only counted here. A request from any thread but mainThread is also reported
    // through requestedOffMainThread.
    host.request_callback = [] (const clap_host_t* h)
    {
        auto& self = from (h);
        ++self.callbackRequests;
        if (std::this_thread::get_id() != self.mainThread)
            self.requestedOffMainThread();
    };

    params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) { from (h).paramRescans.push_back (flags); };
    params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [] (const clap_host_t* h)
    {
        auto& self = from (h);
        ++self.flushRequests;
        if (std::this_thread::get_id() != self.mainThread)
            self.requestedOffMainThread();
    };

    state.mark_dirty = [] (const clap_host_t* h) { ++from (h).dirtyMarks; };
    latency.changed = [] (const clap_host_t* h) { ++from (h).latencyChanges; };

    threadCheck.is_main_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == from (h).mainThread; };
    // Any thread other than mainThread counts as the audio thread.
    threadCheck.is_audio_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() != from (h).mainThread; };

    gui.resize_hints_changed = [] (const clap_host_t*) {};
    // This may be called from other threads, so it is recorded under recordLock. It is always
    // accepted, but only recorded.
    gui.request_resize = [] (const clap_host_t* h, std::uint32_t width, std::uint32_t height)
    {
        auto& self = from (h);
        const std::lock_guard<std::mutex> guard (self.recordLock);
        self.resizeRequests.emplace_back (width, height);
        return true;
    };
    // Requests to show or hide the window are always refused.
    gui.request_show = [] (const clap_host_t*) { return false; };
    gui.request_hide = [] (const clap_host_t*) { return false; };
    gui.closed = [] (const clap_host_t*, bool) {};

    // Ids come from nextTimerId in order. The period is stored, but fireTimers ignores it: each
    // call fires every timer once.
    timerSupport.register_timer = [] (const clap_host_t* h, std::uint32_t period, clap_id* id)
    {
        auto& self = from (h);
        if (std::this_thread::get_id() != self.mainThread)
            ++self.registrationsOffMainThread;
        *id = self.nextTimerId++;
        self.timers.push_back ({ *id, period });
        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id)
    {
        if (std::this_thread::get_id() != from (h).mainThread)
            ++from (h).registrationsOffMainThread;
        auto& registered = from (h).timers;
        const auto it = std::find_if (registered.begin(), registered.end(), [id] (const Timer& t) { return t.id == id; });
        // An id that is not registered is refused with false, whether it was never given out or
        // was already removed.
        if (it == registered.end())
            return false;
        registered.erase (it);
        return true;
    };

    // A reactor refuses a descriptor it already watches, and forgetting one it does not.
    fdSupport.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& self = from (h);
        if (std::this_thread::get_id() != self.mainThread)
            ++self.registrationsOffMainThread;
        // The off-main-thread counter above is raised even when the descriptor is refused.
        if (std::any_of (self.fds.begin(), self.fds.end(), [fd] (const WatchedFd& w) { return w.fd == fd; }))
            return false;
        self.fds.push_back ({ fd, flags });
        return true;
    };
    // Unlike register and unregister, modify counts no off-main-thread calls; it only replaces the
    // flags of a descriptor it already watches.
    fdSupport.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& watched = from (h).fds;
        const auto it = std::find_if (watched.begin(), watched.end(), [fd] (const WatchedFd& w) { return w.fd == fd; });
        if (it == watched.end())
            return false;
        it->flags = flags;
        return true;
    };
    fdSupport.unregister_fd = [] (const clap_host_t* h, int fd)
    {
        auto& self = from (h);
        if (std::this_thread::get_id() != self.mainThread)
            ++self.registrationsOffMainThread;
        const auto it = std::find_if (self.fds.begin(), self.fds.end(), [fd] (const WatchedFd& w) { return w.fd == fd; });
        if (it == self.fds.end())
            return false;
        self.fds.erase (it);
        return true;
    };
}

// Only the descriptor numbers, in registration order.
std::vector<int> TestHost::watchedFds() const
{
    std::vector<int> result;
    for (const auto& w : fds)
        result.push_back (w.fd);
    return result;
}

void TestHost::serviceFds (const clap_plugin_t* plugin) const
{
    const auto* support =
        static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    // Nothing happens if the plug-in lacks fd support or no descriptor is watched.
    if (support == nullptr || fds.empty())
        return;

    std::vector<pollfd> polled;
    // Error conditions need no request: poll reports POLLERR, POLLHUP and POLLNVAL in revents
    // regardless of the events asked for.
    for (const auto& w : fds)
        polled.push_back ({ w.fd,
                            static_cast<short> (((w.flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0)
                                                | ((w.flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0)),
                            0 });

    // A zero timeout makes this a single non-blocking pass; if poll fails or nothing is ready, no
    // callback runs.
    if (poll (polled.data(), static_cast<nfds_t> (polled.size()), 0) <= 0)
        return;

    // A callback may change what is watched: the list polled is the one served.
    for (const auto& p : polled)
    {
        // For example, revents of POLLIN|POLLHUP becomes CLAP_POSIX_FD_READ|CLAP_POSIX_FD_ERROR.
        clap_posix_fd_flags_t flags = 0;
        if ((p.revents & POLLIN) != 0)
            flags |= CLAP_POSIX_FD_READ;
        if ((p.revents & POLLOUT) != 0)
            flags |= CLAP_POSIX_FD_WRITE;
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            flags |= CLAP_POSIX_FD_ERROR;
        // Descriptors with no events are not passed to the plug-in.
        if (flags != 0)
            support->on_fd (plugin, p.fd, flags);
    }
}

void TestHost::fireTimers (const clap_plugin_t* plugin) const
{
    const auto* support =
        static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    if (support == nullptr)
        return;

    // The loop walks a copy, so a callback may register or unregister timers without breaking it.
    // A timer removed during the pass still fires in that pass.
    for (const auto& timer : std::vector<Timer> (timers))
        support->on_timer (plugin, timer.id);
}

//==============================================================================
InputEvents::InputEvents()
{
    // Each event is kept as its own byte copy, so get hands the plug-in a pointer to the full
    // event, whose size the header carries.
    list.ctx = this;
    list.size = [] (const clap_input_events_t* l) -> std::uint32_t
    { return static_cast<std::uint32_t> (static_cast<const InputEvents*> (l->ctx)->events.size()); };
    list.get = [] (const clap_input_events_t* l, std::uint32_t index) -> const clap_event_header_t*
    {
        const auto& stored = static_cast<const InputEvents*> (l->ctx)->events;
        // An index past the end yields null rather than reading beyond the list.
        return index < stored.size() ? reinterpret_cast<const clap_event_header_t*> (stored[index].data()) : nullptr;
    };
}

void InputEvents::addRaw (const void* event, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (event);
    // The caller must give the event's full size; exactly that many bytes are copied.
    events.emplace_back (bytes, bytes + size);
}

void InputEvents::addParameterValue (std::uint32_t time, clap_id id, double value, void* cookie)
{
    clap_event_param_value_t event {};
    // The header holds the size, time, core event space and type, with no flags.
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.cookie = cookie;
    // A value of -1 in note id, port, channel and key is CLAP's wildcard, so the value applies to
    // the parameter as a whole.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    addRaw (&event, sizeof (event));
}

void InputEvents::addMidi (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    clap_event_midi_t event {};
    // MIDI always goes to input note port 0.
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    event.port_index = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    addRaw (&event, sizeof (event));
}

OutputEvents::OutputEvents()
{
    list.ctx = this;
    list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* header)
    {
        auto& self = *static_cast<OutputEvents*> (l->ctx);
        // Only the type, time, parameter id and value are kept. Events of other types are stored
        // with CLAP_INVALID_ID and 0.0, and every push is accepted.
        Event event { header->type, header->time, CLAP_INVALID_ID, 0.0 };

        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* value = reinterpret_cast<const clap_event_param_value_t*> (header);
            event.paramId = value->param_id;
            event.value = value->value;
        }
        else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            event.paramId = reinterpret_cast<const clap_event_param_gesture_t*> (header)->param_id;
        }

        self.events.push_back (event);
        return true;
    };
}

//==============================================================================
ProcessAudio::ProcessAudio (std::vector<std::uint32_t> inputChannels, std::vector<std::uint32_t> outputChannels,
                            std::uint32_t maxFrames)
{
    // Each port gets one zeroed vector of maxFrames floats per channel, a list of pointers to
    // them, and a buffer that points at that list. For example, inputs {2}, outputs {2, 2} and 512
    // frames give one input port and two output ports, each with two 512-float channels. Nothing
    // may be resized afterwards, since the buffers point into the vectors.
    const auto build = [maxFrames] (const std::vector<std::uint32_t>& counts, auto& storage, auto& pointers, auto& buffers)
    {
        storage.resize (counts.size());
        pointers.resize (counts.size());
        buffers.resize (counts.size());

        for (std::size_t port = 0; port < counts.size(); ++port)
        {
            storage[port].assign (counts[port], std::vector<float> (maxFrames, 0.0f));
            for (auto& channel : storage[port])
                pointers[port].push_back (channel.data());

            // Resetting the buffer first leaves data64, latency and constant_mask at zero.
            buffers[port] = {};
            buffers[port].data32 = pointers[port].data();
            buffers[port].channel_count = counts[port];
        }
    };

    build (inputChannels, inputs, inputPointers, inputBuffers);
    build (outputChannels, outputs, outputPointers, outputBuffers);
}

// The main output's channels are pointed at the main input's storage, for in-place processing.
// Only the smaller channel count is paired, and port 0 must exist on both sides.
void ProcessAudio::shareMainPorts()
{
    for (std::size_t c = 0; c < outputPointers[0].size() && c < inputPointers[0].size(); ++c)
        outputPointers[0][c] = inputPointers[0][c];
}

clap_process_t ProcessAudio::makeProcess (std::uint32_t numFrames, const InputEvents* in, OutputEvents* out)
{
    clap_process_t process {};
    // A steady_time of -1 and a null transport tell the plug-in that neither is known.
    process.steady_time = -1;
    process.frames_count = numFrames;
    process.transport = nullptr;
    process.audio_inputs = inputBuffers.data();
    process.audio_outputs = outputBuffers.data();
    process.audio_inputs_count = static_cast<std::uint32_t> (inputBuffers.size());
    process.audio_outputs_count = static_cast<std::uint32_t> (outputBuffers.size());
    // A null list is passed on as null; no empty list takes its place.
    process.in_events = in != nullptr ? in->get() : nullptr;
    process.out_events = out != nullptr ? out->get() : nullptr;
    return process;
}

//==============================================================================
MemoryOutStream::MemoryOutStream (std::size_t maxBytesPerWrite, std::int64_t failAfterBytes)
    : maxPerWrite (maxBytesPerWrite), failAfter (failAfterBytes)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& self = *static_cast<MemoryOutStream*> (s->ctx);
        ++self.writeCalls;

        // A negative failAfter never fails. Otherwise a write is refused only once the stored
        // bytes reach failAfter, so the store can pass it. For example, with failAfter 10 and 4
        // bytes per write, writes store 4, 8 and 12 bytes, then return -1.
        if (self.failAfter >= 0 && static_cast<std::int64_t> (self.bytes.size()) >= self.failAfter)
            return -1;

        // The cap per write forces short writes, which the plug-in must loop over.
        const auto n = std::min<std::uint64_t> (size, self.maxPerWrite);
        const auto* from = static_cast<const std::uint8_t*> (buffer);
        self.bytes.insert (self.bytes.end(), from, from + n);
        return static_cast<std::int64_t> (n);
    };
}

MemoryInStream::MemoryInStream (std::vector<std::uint8_t> bytes, std::size_t maxBytesPerRead, std::int64_t errorAtByte)
    : data (std::move (bytes)), maxPerRead (maxBytesPerRead), errorAt (errorAtByte)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& self = *static_cast<MemoryInStream*> (s->ctx);

        // Bytes before errorAt are delivered, then every read returns -1. For example, with 100
        // bytes, 16 per read and errorAt 20, reads give 16, then 4, then -1.
        if (self.errorAt >= 0 && static_cast<std::int64_t> (self.position) >= self.errorAt)
            return -1;

        // At the end of the data, n is 0 and the read returns 0.
        auto n = std::min<std::uint64_t> ({ size, self.maxPerRead, self.data.size() - self.position });
        // The cap makes the last successful read stop exactly at errorAt.
        if (self.errorAt >= 0)
            n = std::min<std::uint64_t> (n, static_cast<std::uint64_t> (self.errorAt) - self.position);

        if (n > 0)
            std::memcpy (buffer, self.data.data() + self.position, n);
        self.position += n;
        return static_cast<std::int64_t> (n);
    };
}

//==============================================================================
PluginInstance::PluginInstance (const clap_plugin_t* p) : plugin (p) {}

PluginInstance::~PluginInstance()
{
    if (plugin == nullptr)
        return;

    // Teardown follows CLAP's order: stop processing, deactivate, then destroy. The flags make
    // sure only steps that succeeded are undone.
    if (processing)
        plugin->stop_processing (plugin);
    if (active)
        plugin->deactivate (plugin);

    plugin->destroy (plugin);
}

// The plug-in pointer is used unchecked here; the caller checks it first.
bool PluginInstance::init() { return plugin->init (plugin); }

bool PluginInstance::activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    // Recording the plug-in's answer means the destructor deactivates only an instance that was
    // really activated.
    active = plugin->activate (plugin, sampleRate, minFrames, maxFrames);
    return active;
}

void PluginInstance::deactivate()
{
    // This may be called in any state; each step runs only if its flag is set, and both flags end
    // up false.
    if (processing)
        plugin->stop_processing (plugin);
    processing = false;

    if (active)
        plugin->deactivate (plugin);
    active = false;
}

bool PluginInstance::startProcessing()
{
    processing = plugin->start_processing (plugin);
    return processing;
}

std::vector<clap_param_info_t> PluginInstance::parameters() const
{
    std::vector<clap_param_info_t> infos;
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    if (params == nullptr)
        return infos;

    const auto count = params->count (plugin);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info {};
        // Entries whose get_info fails are dropped, so positions in the result can differ from the
        // plug-in's indices.
        if (params->get_info (plugin, i, &info))
            infos.push_back (info);
    }

    return infos;
}

std::optional<clap_param_info_t> PluginInstance::parameterNamed (const std::string& name) const
{
    // The first parameter whose name matches exactly is returned.
    for (const auto& info : parameters())
        if (name == info.name)
            return info;

    return std::nullopt;
}

std::optional<double> PluginInstance::value (clap_id id) const
{
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    double v = 0.0;
    if (params == nullptr || ! params->get_value (plugin, id, &v))
        return std::nullopt;
    return v;
}

std::optional<std::string> PluginInstance::valueToText (clap_id id, double v) const
{
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    // The buffer is zeroed and sized CLAP_NAME_SIZE, and its size is passed on.
    char text[CLAP_NAME_SIZE] = {};
    if (params == nullptr || ! params->value_to_text (plugin, id, v, text, sizeof (text)))
        return std::nullopt;
    return std::string (text);
}

std::optional<double> PluginInstance::textToValue (clap_id id, const std::string& text) const
{
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    double v = 0.0;
    if (params == nullptr || ! params->text_to_value (plugin, id, text.c_str(), &v))
        return std::nullopt;
    return v;
}

void PluginInstance::flush (const InputEvents* in, OutputEvents* out)
{
    // A null list is replaced by a shared empty input list or a throwaway output list, since flush
    // needs real lists.
    static const InputEvents empty;
    OutputEvents ignored;
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    // The params extension is assumed present; it is not checked for null here.
    params->flush (plugin, (in != nullptr ? in : &empty)->get(), (out != nullptr ? out : &ignored)->get());
}

std::optional<std::vector<std::uint8_t>> PluginInstance::saveState() const
{
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    MemoryOutStream stream;
    // No state extension, or a save that returns false, gives nullopt; otherwise the bytes the
    // stream stored are returned.
    if (state == nullptr || ! state->save (plugin, stream.get()))
        return std::nullopt;
    return stream.bytes;
}

bool PluginInstance::loadState (const std::vector<std::uint8_t>& bytes) const
{
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    MemoryInStream stream (bytes);
    return state != nullptr && state->load (plugin, stream.get());
}

std::vector<clap_audio_port_info_t> PluginInstance::audioPorts (bool isInput) const
{
    std::vector<clap_audio_port_info_t> ports;
    const auto* audioPorts = extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    if (audioPorts == nullptr)
        return ports;

    const auto count = audioPorts->count (plugin, isInput);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        clap_audio_port_info_t info {};
        // Ports whose get call fails are dropped from the result.
        if (audioPorts->get (plugin, i, isInput, &info))
            ports.push_back (info);
    }

    return ports;
}
}  // namespace vesk::test
