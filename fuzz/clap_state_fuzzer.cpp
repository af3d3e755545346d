// Feeds the CLAP module's state extension everything, as a host calls it: the input as the
// host's stream, and as the text inside a correctly wrapped state. Whatever the instance holds
// afterwards must save a state that loads again and saves the same bytes.

#include "clap/ClapDescriptor.h"
#include "clap/ClapPlugin.h"
#include "processor/VeskProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
/** A host with no extensions of its own: the wrapper then takes its calling thread for the
    main thread. */
clap_host_t makeHost()
{
    clap_host_t host {};
    host.clap_version = CLAP_VERSION;
    host.name = "VESK fuzz host";
    host.vendor = "Tola DSP";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t*) {};
    return host;
}

struct InStream
{
    explicit InStream (const std::vector<std::uint8_t>& bytesToRead) : bytes (bytesToRead)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<InStream*> (s->ctx);
            const auto n = std::min<std::uint64_t> (size, self.bytes.size() - self.position);
            if (n > 0)
                std::memcpy (buffer, self.bytes.data() + self.position, n);
            self.position += n;
            return static_cast<std::int64_t> (n);
        };
    }

    const std::vector<std::uint8_t>& bytes;
    std::size_t position = 0;
    clap_istream_t stream {};
};

struct OutStream
{
    OutStream()
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t
        {
            const auto* data = static_cast<const std::uint8_t*> (buffer);
            static_cast<OutStream*> (s->ctx)->bytes.insert (static_cast<OutStream*> (s->ctx)->bytes.end(), data, data + size);
            return static_cast<std::int64_t> (size);
        };
    }

    std::vector<std::uint8_t> bytes;
    clap_ostream_t stream {};
};

struct Instance
{
    Instance()
    {
        plugin = tola::clap::ClapPlugin::create (
            tola::clap::veskDescriptor(), host, [] { return std::make_unique<VeskProcessor>(); },
            tola::clap::ClapPlugin::Options { false });

        if (plugin == nullptr || ! plugin->init (plugin))
            __builtin_trap();

        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    }

    bool load (const std::vector<std::uint8_t>& bytes) const
    {
        InStream in (bytes);
        return state->load (plugin, &in.stream);
    }

    std::vector<std::uint8_t> save() const
    {
        OutStream out;

        if (! state->save (plugin, &out.stream))
            __builtin_trap();

        return out.bytes;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    clap_host_t host = makeHost();
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_state_t* state = nullptr;
};

Instance& instance()
{
    static Instance i;
    return i;
}

void loadAndSaveAgain (const std::vector<std::uint8_t>& bytes)
{
    auto& i = instance();
    i.load (bytes);

    const auto saved = i.save();

    if (! i.load (saved) || i.save() != saved)
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes (data, data + size);
    loadAndSaveAgain (bytes);

    // The same bytes as the text of a correctly wrapped state.
    std::vector<std::uint8_t> wrapped { 'V', 'C', '2', '!' };
    for (int shift = 0; shift < 32; shift += 8)
        wrapped.push_back (static_cast<std::uint8_t> ((size >> shift) & 0xff));
    wrapped.insert (wrapped.end(), data, data + size);
    wrapped.push_back (0);
    loadAndSaveAgain (wrapped);
    return 0;
}
