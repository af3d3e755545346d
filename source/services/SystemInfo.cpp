/*
 * Builds plain-text support lines. systemInfoText assembles product, host, OS, CPU, memory, audio
 * and bus-layout lines from a processor. settingsAndLogLines gives the settings folder and log
 * file, with maskUserPaths hiding the user's own folders. Decimal numbers go through fixed, so the
 * host's locale cannot change the decimal sign. Nothing here keeps state between calls.
 */
#include "services/SystemInfo.h"

#include "services/LogFile.h"
#include "services/SettingsFile.h"
#include "services/UserFolders.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tola
{
namespace
{
    // Fixed decimals in the C locale, whatever locale the host has set.
    juce::String fixed (double value, int decimals)
    {
        char text[64];
        // std::to_chars never uses the locale. A value whose fixed form does not fit 64 characters
        // fails with an error code and gives an empty text.
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
        return result.ec == std::errc() ? juce::String (text, (size_t) (result.ptr - text)) : juce::String();
    }

    // The 48-byte brand string of CPUID's extended leaves 0x80000002 to 0x80000004.
    juce::String processorBrand()
    {
#if defined(__x86_64__) || defined(__i386__)
        // Leaf 0x80000000 reports the highest extended leaf; a CPU without leaves up to 0x80000004
        // has no brand string, so the brand is empty.
        if (__get_cpuid_max (0x80000000u, nullptr) < 0x80000004u)
            return {};

        // Three leaves of 16 bytes fill 48 bytes; the 49th stays zero, so strlen stops even when
        // the brand uses all 48.
        char brand[49] = {};
        for (unsigned int i = 0; i < 3; ++i)
        {
            unsigned int regs[4] = {};
            __cpuid (0x80000002u + i, regs[0], regs[1], regs[2], regs[3]);
            // The registers are copied in the order EAX, EBX, ECX, EDX, which is the brand's byte
            // order; i selects the 16-byte slice.
            std::memcpy (brand + 16 * i, regs, sizeof (regs));
        }
        return juce::String::fromUTF8 (brand, (int) std::strlen (brand)).trim();
#else
        return juce::SystemStats::getCpuModel().trim();
#endif
    }

    // Total physical memory in MiB rounded down, plus one, in GiB with one decimal.
    juce::String memoryGigabytes() { return fixed ((juce::SystemStats::getMemorySizeInMegabytes() + 1) / 1024.0, 1); }

    // "Jan 5 2025": __DATE__ pads a one-digit day with a second space.
    juce::String buildDate()
    {
        // Splitting "Jan  5 2025" on single spaces leaves an empty token between the two spaces,
        // removed next, so the join gives "Jan 5 2025".
        auto parts = juce::StringArray::fromTokens (__DATE__, " ", "");
        parts.removeEmptyStrings();
        return parts.joinIntoString (" ");
    }

    int channelsOf (const juce::AudioProcessor& processor, bool isInput)
    {
        // A processor may have no main bus in a direction; that direction then shows 0 channels.
        const auto* bus = processor.getBus (isInput, 0);
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    }

    struct MaskRow
    {
        juce::File folder;
        juce::String replacement;
    };
}  // namespace

juce::String maskUserPaths (const juce::String& path)
{
    // Only an absolute value counts; an unset or relative one leaves the mask "~/.config".
    const bool xdgConfig = []
    {
        const char* xdg = std::getenv ("XDG_CONFIG_HOME");
        return xdg != nullptr && xdg[0] == '/';
    }();

    // The home folder comes last because it contains the others. A path under a more specific
    // folder gets that folder's replacement, such as "$XDG_CONFIG_HOME", rather than "~".
    const MaskRow rows[] = {
        { settings::userApplicationDataFolder(), xdgConfig ? "$XDG_CONFIG_HOME" : "~/.config" },
        { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "~/Documents" },
        { userHomeFolder(), "~" },
    };

    for (const auto& row : rows)
    {
        const auto folder = row.folder.getFullPathName();
        // The match ignores case. An empty folder name is skipped, since it would prefix every
        // path.
        if (folder.isEmpty() || ! path.startsWithIgnoreCase (folder))
            continue;

        // Only whole folder names count: "/home/ann" must not mask "/home/anna/x" as "~a/x".
        if (path.length() > folder.length() && path[folder.length()] != '/')
            continue;

        // With the documents folder "/home/ann/Documents", the path "/home/ann/Documents/a.txt"
        // becomes "~/Documents/a.txt".
        return row.replacement + path.substring (folder.length());
    }

    // A path outside every listed folder keeps only its last component: "/opt/x/log.txt" gives
    // "log.txt".
    return path.fromLastOccurrenceOf ("/", false, false);
}

juce::String pluginFormatName (const juce::AudioProcessor& processor)
{
    switch (processor.wrapperType)
    {
        case juce::AudioProcessor::wrapperType_Undefined:
            return "CLAP";
        case juce::AudioProcessor::wrapperType_VST:
            return "VST";
        case juce::AudioProcessor::wrapperType_VST3:
            return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:
            return "AU";
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
            return "AUv3";
        case juce::AudioProcessor::wrapperType_AAX:
            return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone:
            return "Standalone";
        case juce::AudioProcessor::wrapperType_Unity:
            return "Unity";
        case juce::AudioProcessor::wrapperType_LV2:
            return "LV2";
    }
    // A wrapper type not listed above gives an empty name.
    return {};
}

juce::StringArray systemInfoText (const juce::AudioProcessor& processor, int buildNumber)
{
    juce::StringArray lines;

    lines.add (juce::String ("VESK") + " " + JucePlugin_VersionString + " (build " + juce::String (buildNumber) + ", "
               + pluginFormatName (processor) + ", 64-bit, built " + buildDate() + ")");

    lines.add ("Host: " + juce::String (juce::PluginHostType().getHostDescription()));

    lines.add ("OS: " + juce::SystemStats::getOperatingSystemName() + " 64-bit");

    auto cpu = juce::String ("CPU: ") + processorBrand() + ", " + juce::String (juce::SystemStats::getNumPhysicalCpus())
               + " cores / " + juce::String (juce::SystemStats::getNumCpus()) + " threads";
    if (juce::SystemStats::hasAVX2())
        cpu << ", AVX2";
    cpu << "; RAM " << memoryGigabytes() << " GB";
    lines.add (cpu);

    const double rate = processor.getSampleRate();
    const int latency = processor.getLatencySamples();
    // A rate of 0 or less gives "not playing", and the millisecond figure is left out. For
    // example, 512 latency samples at 48000 Hz add " (10.67 ms)".
    auto audio = "Audio: " + (rate > 0.0 ? fixed (rate, 0) + " Hz" : juce::String ("not playing")) + ", buffer "
                 + juce::String (processor.getBlockSize()) + ", latency " + juce::String (latency) + " samples";
    if (rate > 0.0)
        audio << " (" << fixed (latency * 1000.0 / rate, 2) << " ms)";
    if (processor.isNonRealtime())
        audio << ", offline render";
    lines.add (audio);

    // The sidechain is input bus 1 when the processor has one; it reads "on" only while that bus
    // is enabled.
    const auto* sidechain = processor.getBusCount (true) > 1 ? processor.getBus (true, 1) : nullptr;
    lines.add ("Layout: " + juce::String (channelsOf (processor, true)) + " in / " + juce::String (channelsOf (processor, false))
               + " out, sidechain " + (sidechain != nullptr && sidechain->isEnabled() ? "on" : "off"));

    return lines;
}

juce::StringArray settingsAndLogLines()
{
    return { "Settings: " + maskUserPaths (settings::settingsFolder().getFullPathName()),
             "Log: " + maskUserPaths (logFile().getFullPathName()) };
}
}  // namespace tola
