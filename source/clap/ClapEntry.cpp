// The module's entry point: clap_entry and its plug-in factory, which makes the plug-in
// around the same processor the VST3 module makes (createPluginFilter).

#include "clap/ClapDescriptor.h"
#include "clap/ClapPlugin.h"
#include "processor/ModuleThreads.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <cstdio>
#include <cstring>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
std::atomic<int> initCount { 0 };

std::uint32_t pluginCount (const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, std::uint32_t index)
{
    return index == 0 ? &tola::clap::veskDescriptor() : nullptr;
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    using tola::clap::veskPluginId;

    if (pluginId == nullptr || std::strcmp (pluginId, veskPluginId) != 0)
    {
        std::printf ("VESK: refused to create unknown CLAP plug-in ID \"%s\"; this module provides \"%s\"\n",
                     pluginId != nullptr ? pluginId : "(null)", veskPluginId);
        std::fflush (stdout);
        return nullptr;
    }

    if (host == nullptr || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    return tola::clap::ClapPlugin::create (tola::clap::veskDescriptor(), *host,
                                           [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); });
}

const clap_plugin_factory_t pluginFactory { pluginCount, pluginDescriptor, createPlugin };

bool entryInit (const char*)
{
    // Scanning must be quick: JUCE starts with the first plug-in instance, not here.
    initCount.fetch_add (1);
    return true;
}

void entryDeinit()
{
    auto count = initCount.load();
    while (count > 0 && ! initCount.compare_exchange_weak (count, count - 1))
    {
    }

    // The host may unload the module next: the threads JUCE stopped with the last instance
    // (detached) must have left its code by then.
    if (count == 1)
        tola::module::waitForFinishedThreads();
}

const void* entryGetFactory (const char* factoryId)
{
    if (initCount.load() == 0 || factoryId == nullptr)
        return nullptr;

    return std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &pluginFactory : nullptr;
}
}  // namespace

extern "C" const clap_plugin_entry_t clap_entry { CLAP_VERSION_INIT, entryInit, entryDeinit, entryGetFactory };
