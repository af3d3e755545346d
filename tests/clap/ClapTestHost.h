#pragma once

// A small CLAP host for tests, written against the same CLAP headers as the plug-in and free
// of JUCE, so that it can drive any CLAP module the way a host does: load it, read its
// factory, create instances, and call their ports, parameters, state and process.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include <clap/process.h>

#include "clap/ClapExtensions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test
{
//==============================================================================
/** A CLAP module loaded with dlopen; clap_entry's init and deinit around its life. */
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);
    ~ClapModule();

    bool isLoaded() const noexcept { return entry != nullptr; }
    const std::string& error() const noexcept { return loadError; }
    const clap_plugin_entry_t* pluginEntry() const noexcept { return entry; }
    const clap_plugin_factory_t* factory() const;

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    std::string loadError;
};

//==============================================================================
/** The host object handed to plug-ins. It records what the plug-ins ask of it; timers are
    fired and file descriptors served by the test (its main thread's reactor), never by a
    clock. */
class TestHost
{
public:
    struct Options
    {
        bool timerSupport = true;
        bool threadCheck = true;
        bool fdSupport = false;
    };

    TestHost();
    explicit TestHost (Options);

    const clap_host_t* get() const noexcept { return &host; }

    /** Calls the plug-in's timer-support on_timer for every timer it registered. */
    void fireTimers (const clap_plugin_t* plugin) const;

    /** Calls the plug-in's posix-fd-support on_fd for every registered descriptor that is
        ready now (no wait), as a host's reactor does after its poll. */
    void serviceFds (const clap_plugin_t* plugin) const;

    /** The descriptors the plug-in asked this host to watch. */
    std::vector<int> watchedFds() const;

    std::atomic<int> flushRequests { 0 };
    std::atomic<int> callbackRequests { 0 };
    std::atomic<int> restartRequests { 0 };
    std::atomic<int> processRequests { 0 };
    std::atomic<int> latencyChanges { 0 };
    std::atomic<int> dirtyMarks { 0 };
    std::vector<std::uint32_t> paramRescans;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;

    struct Timer
    {
        clap_id id;
        std::uint32_t periodMs;
    };
    std::vector<Timer> timers;

    /** request_flush and request_callback calls made on another thread than the main thread
        (thread-safe calls, so allowed, but telling whose thread makes them). */
    std::atomic<int> requestsOffMainThread { 0 };

    /** Called inside each of those calls, when set (before the plug-in has an instance): a host
        that waits there, for its main thread say, keeps the calling thread in the call. */
    std::function<void()> whenRequestedOffMainThread;

    /** Timer and fd registrations made off the main thread (they are main-thread calls). */
    std::atomic<int> registrationsOffMainThread { 0 };

    /** The thread that thread-check calls the main thread; the constructing thread. */
    std::thread::id mainThread;

private:
    static TestHost& from (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }

    void requestedOffMainThread()
    {
        ++requestsOffMainThread;
        if (whenRequestedOffMainThread != nullptr)
            whenRequestedOffMainThread();
    }

    Options options;
    clap_host_t host;
    clap_host_params_t params;
    clap_host_state_t state;
    clap_host_latency_t latency;
    clap_host_thread_check_t threadCheck;
    clap_host_timer_support_t timerSupport;
    clap_host_gui_t gui;
    clap_host_posix_fd_support_t fdSupport;
    clap_id nextTimerId = 100;

    struct WatchedFd
    {
        int fd;
        clap_posix_fd_flags_t flags;
    };
    std::vector<WatchedFd> fds;

    // Guards what thread-safe host calls record (request_resize may come from any thread).
    mutable std::mutex recordLock;
};

//==============================================================================
/** An input event list built by the test; events are kept in the order added. */
class InputEvents
{
public:
    InputEvents();

    void addParameterValue (std::uint32_t time, clap_id id, double value, void* cookie = nullptr);
    void addMidi (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void addRaw (const void* event, std::size_t size);
    void clear() { events.clear(); }

    const clap_input_events_t* get() const noexcept { return &list; }

private:
    std::vector<std::vector<std::uint8_t>> events;
    clap_input_events_t list;
};

/** An output event list that keeps a copy of every event the plug-in pushes. */
class OutputEvents
{
public:
    OutputEvents();

    struct Event
    {
        std::uint16_t type;
        std::uint32_t time;
        clap_id paramId;
        double value;  // for parameter values
    };

    std::vector<Event> events;
    const clap_output_events_t* get() const noexcept { return &list; }

private:
    clap_output_events_t list;
};

//==============================================================================
/** Audio for one process call: input and output ports of given channel counts, 32-bit. */
class ProcessAudio
{
public:
    ProcessAudio (std::vector<std::uint32_t> inputChannels, std::vector<std::uint32_t> outputChannels, std::uint32_t maxFrames);

    float* input (std::size_t port, std::size_t channel) { return inputs[port][channel].data(); }
    /** The output channel as the plug-in sees it (input storage when ports are shared). */
    float* output (std::size_t port, std::size_t channel) { return outputPointers[port][channel]; }

    /** The process record for numFrames, with events (either may be null). */
    clap_process_t makeProcess (std::uint32_t numFrames, const InputEvents* in, OutputEvents* out);

    /** Makes output port 0 share input port 0's channels (in-place processing). */
    void shareMainPorts();

private:
    std::vector<std::vector<std::vector<float>>> inputs, outputs;
    std::vector<std::vector<float*>> inputPointers, outputPointers;
    std::vector<clap_audio_buffer_t> inputBuffers, outputBuffers;
};

//==============================================================================
/** Host-side streams for state save and load. */
class MemoryOutStream
{
public:
    explicit MemoryOutStream (std::size_t maxBytesPerWrite = SIZE_MAX, std::int64_t failAfterBytes = -1);
    const clap_ostream_t* get() const noexcept { return &stream; }

    std::vector<std::uint8_t> bytes;
    int writeCalls = 0;

private:
    std::size_t maxPerWrite;
    std::int64_t failAfter;
    clap_ostream_t stream;
};

class MemoryInStream
{
public:
    explicit MemoryInStream (std::vector<std::uint8_t> bytes, std::size_t maxBytesPerRead = SIZE_MAX,
                             std::int64_t errorAtByte = -1);
    const clap_istream_t* get() const noexcept { return &stream; }

private:
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    std::size_t maxPerRead;
    std::int64_t errorAt;
    clap_istream_t stream;
};

//==============================================================================
/** One plug-in instance, destroyed (after deactivation) when this goes. */
class PluginInstance
{
public:
    explicit PluginInstance (const clap_plugin_t* plugin);
    ~PluginInstance();

    const clap_plugin_t* get() const noexcept { return plugin; }
    explicit operator bool() const noexcept { return plugin != nullptr; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    bool init();
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    clap_process_status process (const clap_process_t& process) { return plugin->process (plugin, &process); }

    std::vector<clap_param_info_t> parameters() const;
    std::optional<clap_param_info_t> parameterNamed (const std::string& name) const;
    std::optional<double> value (clap_id id) const;
    std::optional<std::string> valueToText (clap_id id, double value) const;
    std::optional<double> textToValue (clap_id id, const std::string& text) const;
    void flush (const InputEvents* in, OutputEvents* out);

    std::optional<std::vector<std::uint8_t>> saveState() const;
    bool loadState (const std::vector<std::uint8_t>& bytes) const;

    std::vector<clap_audio_port_info_t> audioPorts (bool isInput) const;

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

private:
    const clap_plugin_t* plugin;
    bool active = false;
    bool processing = false;
};
}  // namespace vesk::test
