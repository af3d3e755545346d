// Time to read a state and a preset file, per kilobyte, from 1 KB up to each reader's size limit
// (1 MiB for both), for documents of several shapes: ones the plug-in writes and grows
// (accepted), and the hostile shapes whose reading once grew with the square or the cube of their
// size (refused, or accepted while small). A flat per_KB down each column is what is asked.
// Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_input_bench
//   build/bench/vesk_input_bench
// States go through the processor's setStateInformation (what the VST3 module calls) and through
// the CLAP wrapper's state extension around a processor in this process; preset files through
// readPresetFile from a file in the system's temporary folder. "loaded" says whether the
// reader took the document.

#include "clap/ClapDescriptor.h"
#include "clap/ClapPlugin.h"
#include "platform/PresetFile.h"
#include "processor/VeskProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
enum Shape
{
    written,         // what the plug-in writes, grown: entries of later versions, a long description
    differentNames,  // attribute after attribute, each with a name of its own
    oneName,         // attribute after attribute, all of one name
    references,      // one value made of characters and character references
    tagsInAComment,  // start tags inside one comment that runs to the end
    manyTags         // preset files only: a tag list of ever more tags
};

const char* const shapeNames[] = { "written", "different names", "one name", "references", "tags in a comment", "many tags" };

/** root + the filler, padded with spaces to exactly `bytes`. */
std::string sized (std::string text, std::size_t bytes)
{
    if (text.size() < bytes)
        text.append (bytes - text.size(), ' ');
    return text;
}

/** A document of the shape with the root element `root`, of `bytes`; a written one is given. */
std::string document (Shape shape, const std::string& root, std::size_t bytes, const std::string& writtenBody)
{
    std::string text = "<" + root;

    switch (shape)
    {
        case written:
            return sized (writtenBody, bytes);
        case differentNames:
            for (int i = 0; text.size() + 16 < bytes; ++i)
                text += " a" + std::to_string (i) + "=\"1\"";
            return sized (text + "/>", bytes);
        case oneName:
            while (text.size() + 16 < bytes)
                text += " a=\"1\"";
            return sized (text + "/>", bytes);
        case references:
            text += " presetName=\"";
            while (text.size() + 16 < bytes)
                text += "a&#65;";
            return sized (text + "\"/>", bytes);
        case tagsInAComment:
            text += " ";
            while (text.size() + 16 < bytes)
                text += "<a <!--";
            return sized (text + "-->/>", bytes);
        case manyTags:
            text += " presetTags=\"";
            for (int i = 0; text.size() + 16 < bytes; ++i)
                text += "t" + std::to_string (i) + ",";
            return sized (text + "\"/>", bytes);
    }

    return text;
}

std::vector<std::uint8_t> wrapped (const std::string& text)
{
    std::vector<std::uint8_t> bytes { 'V', 'C', '2', '!' };
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<std::uint8_t> ((text.size() >> shift) & 0xff));
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

/** A state the plug-in writes, grown to `bytes` with entries of later versions (each value a
    run of digits). */
std::string writtenState (std::size_t bytes)
{
    VeskProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto text = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())
                    ->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                    .toStdString();

    const auto insertAt = text.find ("<MIDI");
    const auto count = std::min<std::size_t> (500, bytes / 64 + 1);
    const auto room = bytes > text.size() ? bytes - text.size() : 0;
    const auto perEntry = std::max<std::size_t> (32, room / count);
    std::string entries;

    for (std::size_t i = 0; i < count && entries.size() + perEntry <= room; ++i)
    {
        const auto head = "<PARAM id=\"later" + std::to_string (i) + "\" value=\"";
        entries += head + std::string (perEntry - head.size() - 3, '7') + "\"/>";
    }

    text.insert (insertAt, entries);
    return text;
}

std::string writtenPreset (std::size_t bytes)
{
    const std::string head =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        "\r\n\r\n"
        R"(<VESKPRESET attack="6.0" sustain="-3.0" mix="100.0" presetName="Long" presetCategory="User" presetTags="kick, room" presetDescription=")";
    std::string text = head;
    while (text.size() + 16 < bytes)
        text += "A long story. ";
    return text + "\"/>";
}

void reportPerKilobyte (benchmark::State& state, double kilobytes, bool loaded)
{
    state.counters["per_KB"] =
        benchmark::Counter (kilobytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["loaded"] = loaded ? 1.0 : 0.0;
    state.SetLabel (shapeNames[state.range (1)]);
}

void BM_StateThroughTheProcessor (benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t> (state.range (0)) * 1024 - 9;
    const auto data = wrapped (document (static_cast<Shape> (state.range (1)), "VESK", bytes, writtenState (bytes)));

    VeskProcessor processor;
    const auto before = wrapped (R"(<VESK presetName="Before"/>)");
    processor.setStateInformation (before.data(), (int) before.size());
    processor.setStateInformation (data.data(), (int) data.size());
    const bool loaded = processor.platform.currentName() != "Before";

    for (auto _ : state)
        processor.setStateInformation (data.data(), (int) data.size());

    reportPerKilobyte (state, (double) data.size() / 1024.0, loaded);
}

/** The CLAP wrapper around a processor in this process, as a host calls its state extension. */
struct ClapInstance
{
    ClapInstance()
    {
        host.clap_version = CLAP_VERSION;
        host.name = host.vendor = host.url = host.version = "bench";
        host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};
        plugin = tola::clap::ClapPlugin::create (
            tola::clap::veskDescriptor(), host, [] { return std::make_unique<VeskProcessor>(); },
            tola::clap::ClapPlugin::Options { false });
        plugin->init (plugin);
        extension = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    }

    ~ClapInstance() { plugin->destroy (plugin); }

    bool load (const std::vector<std::uint8_t>& bytes)
    {
        struct Reader
        {
            const std::vector<std::uint8_t>* bytes;
            std::size_t position;
        } reader { &bytes, 0 };

        clap_istream_t stream {};
        stream.ctx = &reader;
        stream.read = [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& r = *static_cast<Reader*> (s->ctx);
            const auto n = std::min<std::uint64_t> (size, r.bytes->size() - r.position);
            std::memcpy (buffer, r.bytes->data() + r.position, n);
            r.position += n;
            return (std::int64_t) n;
        };
        return extension->load (plugin, &stream);
    }

    clap_host_t host {};
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_state_t* extension = nullptr;
};

void BM_StateThroughTheClapModule (benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t> (state.range (0)) * 1024 - 9;
    const auto data = wrapped (document (static_cast<Shape> (state.range (1)), "VESK", bytes, writtenState (bytes)));

    ClapInstance instance;
    const bool loaded = instance.load (data);

    for (auto _ : state)
        instance.load (data);

    reportPerKilobyte (state, (double) data.size() / 1024.0, loaded);
}

void BM_PresetFile (benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t> (state.range (0)) * 1024;
    const auto text = document (static_cast<Shape> (state.range (1)), "VESKPRESET", bytes, writtenPreset (bytes));
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-input-bench.vesk");
    file.replaceWithData (text.data(), text.size());

    const bool loaded = kelvor::readPresetFile (file).has_value();

    for (auto _ : state)
        benchmark::DoNotOptimize (kelvor::readPresetFile (file));

    reportPerKilobyte (state, (double) text.size() / 1024.0, loaded);
    file.deleteFile();
}

void sizesAndShapes (benchmark::internal::Benchmark* b, std::initializer_list<Shape> shapes)
{
    for (const auto shape : shapes)
        for (const auto kilobytes : { 1, 4, 16, 64, 256, 1024 })
            b->Args ({ kilobytes, shape });

    b->Unit (benchmark::kMillisecond);
}

void stateCases (benchmark::internal::Benchmark* b)
{
    sizesAndShapes (b, { written, differentNames, oneName, references, tagsInAComment });
}
void presetCases (benchmark::internal::Benchmark* b)
{
    sizesAndShapes (b, { written, differentNames, oneName, references, tagsInAComment, manyTags });
}
}  // namespace

BENCHMARK (BM_StateThroughTheProcessor)->Apply (stateCases);
BENCHMARK (BM_StateThroughTheClapModule)->Apply (stateCases);
BENCHMARK (BM_PresetFile)->Apply (presetCases);

int main (int argc, char** argv)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-input-bench-home");
    home.deleteRecursively();
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
