#pragma once

// What the tests that drive VESK.clap as a whole host need: instances with hosts of their own,
// the hosts' main thread at work, the editor's pixels and the process's threads.

#include "ClapTestHost.h"
#include "support/X11Window.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test
{
constexpr const char* veskId = "com.toladsp.vesk";

/** The names of this process's threads (ThreadSanitizer's own helper thread, which it starts
    when it likes under the process's name, left out). */
std::vector<std::string> threadNames();

/** How many of this process's threads carry the name, once it settles: a thread starts with
    the name of the thread that made it and takes its own a moment later (on a loaded machine,
    a good while later). */
int countThreadsNamed (const std::string& name, int expected);

/** One instance with its own host object (as hosts give each instance), created and initialised. */
struct Instance
{
    Instance (const clap_plugin_factory_t& factory, const TestHost::Options& options);

    /** The host's main thread at work: its timers fired and its descriptors served. */
    void serviceHost() const;

    /** Makes the editor, embeds it in the host's window and shows it, as hosts do. */
    bool showEditorIn (const X11Window& parent) const;

    TestHost host;
    PluginInstance plugin;
    bool initialised = false;
    const clap_plugin_gui_t* gui = nullptr;
};

/** Runs the hosts' main thread until the condition holds (true) or 20 s pass (false). A host
    that drives no loop does nothing here: the plug-in's own thread draws meanwhile. The first
    paint at a new size renders the panel's art for that scale, which takes seconds on a busy
    machine; an unloaded one needs well under one. */
bool runHostsUntil (std::initializer_list<const Instance*> instances, const std::function<bool()>& done);

/** The hosts' main thread for a while, serving what the plug-in left pending. */
void runHostsFor (std::initializer_list<const Instance*> instances, int milliseconds);

/** Share of the area's pixels (on a 7-pixel grid) that something other than black was drawn into. */
double drawnShare (const X11Window& window, int width, int height);

/** The editor's whole area is painted: the panel is lit (not black) almost everywhere. */
bool editorDrawn (const X11Window& window, std::uint32_t width, std::uint32_t height);

/** Processes noise on a thread of its own for as long as it lives. */
struct AudioThread
{
    explicit AudioThread (PluginInstance& instanceToUse);
    ~AudioThread();

    PluginInstance& instance;
    bool started = false;
    std::atomic<bool> stop { false }, failed { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
}  // namespace vesk::test
