/*
 * Checks the helpers that describe the running plug-in and its machine: masking of user folders in
 * paths, the settings and log lines, the format name taken from the wrapper type, and the six
 * lines of systemInfoText before and after a host prepares the processor. Every processor comes
 * from processorIn, which sets the process-wide wrapper type only around the constructor and
 * resets it afterwards, so one test's type does not reach the next processor. ScratchHome gives
 * each test that reads user folders or settings its own temporary home folder.
 */
#include "ScratchHome.h"
#include "processor/VeskProcessor.h"
#include "services/SystemInfo.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <regex>

namespace
{
using vesk::test::ScratchHome;
using WrapperType = juce::AudioProcessor::WrapperType;

// Creates the processor the way a plug-in wrapper does: the wrapper type is set first.
std::unique_ptr<VeskProcessor> processorIn (WrapperType type)
{
    // Both process-wide values are set before make_unique, because the AudioProcessor constructor
    // reads the "next new plug-in" type when the processor is built.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<VeskProcessor>();
    // Both are reset to undefined at once, so a processor made later does not inherit this type.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    return p;
}

bool matches (const juce::String& text, const char* pattern)
{
    // regex_match must match the whole string, not a part of it, so each pattern describes a
    // complete line.
    return std::regex_match (text.toStdString(), std::regex (pattern));
}

TEST (SystemInfo, MasksTheUserFoldersInOrderAndCutsOtherPaths)
{
    // Each input below is built from the scratch folder's full path, and the cases expect it to be
    // masked as "~", so the masking treats that folder as the home folder.
    ScratchHome scratch;
    const auto home = scratch.folder().getFullPathName();

    // Documents elsewhere than ~/Documents, and the configuration folder moved by XDG_CONFIG_HOME,
    // both inside the home folder: the more specific folder must win.
    vesk::test::writeText (scratch.folder().getChildFile (".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    scratch.folder().getChildFile ("Docs").createDirectory();
    // The cfg folder lies inside home, yet the first case expects $XDG_CONFIG_HOME rather than
    // ~/cfg, so the deeper folder is replaced before the home folder is tried.
    ScratchHome::setConfigHome (home + "/cfg");

    // Worked cases: home + "by/x.wav" begins with home's text, but the next character is not a
    // slash, so it is not masked and is cut to its file name; "/opt/elsewhere/vesk.log" lies in no
    // user folder and keeps only "vesk.log"; "plain name" has no folder part and stays as it is.
    const std::pair<juce::String, juce::String> cases[] = {
        { home + "/cfg/Tola DSP/VESK", "$XDG_CONFIG_HOME/Tola DSP/VESK" },
        { home + "/Docs/kick.vesk", "~/Documents/kick.vesk" },
        { home + "/music/take 2.wav", "~/music/take 2.wav" },
        { home, "~" },
        { home.toUpperCase() + "/music/x.wav", "~/music/x.wav" },  // compared without regard to case
        { home + "by/x.wav", "x.wav" },                            // only whole folder names are masked
        { "/opt/elsewhere/vesk.log", "vesk.log" },
        { "plain name", "plain name" },
    };
    for (const auto& [path, masked] : cases)
        EXPECT_EQ (tola::maskUserPaths (path), masked) << path;

    ::unsetenv ("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset, the configuration folder is no longer special and only the home
    // prefix is replaced.
    EXPECT_EQ (tola::maskUserPaths (home + "/.config/Tola DSP/VESK"), "~/.config/Tola DSP/VESK");
}

TEST (SystemInfo, SettingsAndLogLinesNameTheMaskedFolders)
{
    ScratchHome scratch;
    // Settings are expected under ~/.config in the scratch home, and the log path is that folder
    // plus logs/vesk.log.
    EXPECT_EQ (tola::settingsAndLogLines(),
               juce::StringArray ({ "Settings: ~/.config/Tola DSP/VESK", "Log: ~/.config/Tola DSP/VESK/logs/vesk.log" }));
}

TEST (SystemInfo, FormatNameFollowsTheWrapperType)
{
    const std::pair<WrapperType, const char*> cases[] = {
        { juce::AudioProcessor::wrapperType_Undefined, "CLAP" },  // the CLAP module leaves it undefined
        { juce::AudioProcessor::wrapperType_VST, "VST" },        { juce::AudioProcessor::wrapperType_VST3, "VST3" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AU" },   { juce::AudioProcessor::wrapperType_AudioUnitv3, "AUv3" },
        { juce::AudioProcessor::wrapperType_AAX, "AAX" },        { juce::AudioProcessor::wrapperType_Standalone, "Standalone" },
        { juce::AudioProcessor::wrapperType_Unity, "Unity" },    { juce::AudioProcessor::wrapperType_LV2, "LV2" },
    };
    // Each case builds its own processor, because processorIn fixes the wrapper type when the
    // processor is constructed.
    for (const auto& [type, name] : cases)
        EXPECT_EQ (tola::pluginFormatName (*processorIn (type)), name);
}

TEST (SystemInfo, LinesForAProcessorNeverPrepared)
{
    const auto processor = processorIn (juce::AudioProcessor::wrapperType_VST3);
    // The 48 is the build number passed in, and it appears in the first line as "build 48".
    const auto lines = tola::systemInfoText (*processor, 48);

    // The lines come in a fixed order: product and build, host, OS, CPU and RAM, audio, layout.
    ASSERT_EQ (lines.size(), 6);
    // The build date has single spaces, also for a one-digit day.
    EXPECT_TRUE (matches (lines[0], R"(VESK 1\.0\.3 \(build 48, VST3, 64-bit, built [A-Z][a-z]{2} [1-9]\d? \d{4}\))"))
        << lines[0];
    // The host name depends on whatever runs the tests, so only a non-empty value is required.
    EXPECT_TRUE (matches (lines[1], "Host: .+")) << lines[1];
    EXPECT_EQ (lines[2], "OS: Linux 64-bit");
    // Brand, counts and memory size differ from one machine to the next, so the pattern fixes only
    // the shape: AVX2 is optional and RAM has one decimal.
    EXPECT_TRUE (matches (lines[3], R"(CPU: .*, \d+ cores / \d+ threads(, AVX2)?; RAM \d+\.\d GB)")) << lines[3];
    // Before prepareToPlay the audio line has zero buffer and latency and no milliseconds figure;
    // the prepared cases below add both.
    EXPECT_EQ (lines[4], "Audio: not playing, buffer 0, latency 0 samples");
    // With no layout set, the processor reports stereo in and out with the sidechain bus off.
    EXPECT_EQ (lines[5], "Layout: 2 in / 2 out, sidechain off");

    // An undefined wrapper type gives "CLAP" in the first line as well.
    EXPECT_TRUE (tola::systemInfoText (*processorIn (juce::AudioProcessor::wrapperType_Undefined), 48)[0].startsWith (
        "VESK 1.0.3 (build 48, CLAP, 64-bit, built "));
}

TEST (SystemInfo, AudioAndLayoutLinesOfAPreparedProcessor)
{
    // main is used for both the main input and the output bus; sidechain is the second input bus.
    struct Case
    {
        juce::AudioChannelSet main, sidechain;
        double rate;
        int block, latency;
        bool offline;
        const char* audio;
        const char* layout;
    };
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();
    // Milliseconds are latency / rate × 1000 with two decimals: 64 / 44100 gives 1.451, shown
    // "1.45"; 480 / 96000 gives 5.00. An offline case adds ", offline render", and a disabled
    // sidechain reads "off".
    const Case cases[] = {
        { stereo, stereo, 48000.0, 256, 0, false, "Audio: 48000 Hz, buffer 256, latency 0 samples (0.00 ms)",
          "Layout: 2 in / 2 out, sidechain on" },
        { mono, mono, 44100.0, 128, 64, true, "Audio: 44100 Hz, buffer 128, latency 64 samples (1.45 ms), offline render",
          "Layout: 1 in / 1 out, sidechain on" },
        { stereo, off, 96000.0, 1024, 480, false, "Audio: 96000 Hz, buffer 1024, latency 480 samples (5.00 ms)",
          "Layout: 2 in / 2 out, sidechain off" },
    };

    for (const auto& c : cases)
    {
        // Labels any failure in the loop with the case's expected audio line.
        SCOPED_TRACE (c.audio);
        const auto processor = processorIn (juce::AudioProcessor::wrapperType_VST3);

        // What a host does before playing: layout, rate and block size, then prepare.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.main);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.main);
        // ASSERT stops the case if the layout is refused, since the layout line would then test
        // nothing.
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->setRateAndBufferSizeDetails (c.rate, c.block);
        // Latency and the offline flag are set on the processor, and the audio line reads them
        // back from it.
        processor->setLatencySamples (c.latency);
        processor->setNonRealtime (c.offline);
        processor->prepareToPlay (c.rate, c.block);

        const auto lines = tola::systemInfoText (*processor, 48);
        ASSERT_EQ (lines.size(), 6);
        EXPECT_EQ (lines[4], c.audio);
        EXPECT_EQ (lines[5], c.layout);
    }
}

// The cores and memory size agree with what the kernel reports about this machine.
TEST (SystemInfo, CpuLineDescribesThisMachine)
{
    const auto cpu = tola::systemInfoText (*processorIn (juce::AudioProcessor::wrapperType_VST3), 48)[3];

    juce::StringArray meminfo;
    // On Linux, /proc/meminfo reports MemTotal in kibibytes.
    juce::File ("/proc/meminfo").readLines (meminfo);

#if defined(__x86_64__)
    // The CPUID brand text, trimmed (a virtual machine's kernel may name the processor differently).
    const auto brand = cpu.fromFirstOccurrenceOf ("CPU: ", false, false).upToFirstOccurrenceOf (", ", false, false);
    // The brand is the text between "CPU: " and the first ", ", and it must be non-empty with no
    // leading or trailing spaces.
    EXPECT_TRUE (brand.isNotEmpty() && brand == brand.trim()) << cpu;
#endif

    // The counts are checked against JUCE's own physical and logical CPU counts, so the test holds
    // on any machine.
    EXPECT_TRUE (cpu.contains (", " + juce::String (juce::SystemStats::getNumPhysicalCpus()) + " cores / "
                               + juce::String (juce::SystemStats::getNumCpus()) + " threads"))
        << cpu;
    // The ", AVX2;" marker appears exactly when the machine reports AVX2.
    EXPECT_EQ (cpu.contains (", AVX2;"), juce::SystemStats::hasAVX2());

    for (const auto& line : meminfo)
        if (line.startsWith ("MemTotal:"))
        {
            // Integer division turns kibibytes into mebibytes: MemTotal 16303440 kB gives 15921.
            const auto mebibytes = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024;
            char expected[32];
            // The expected figure is (mebibytes + 1) / 1024 with one fixed decimal: 15922 / 1024 =
            // 15.549, written "15.5". to_chars does not depend on the locale.
            const auto end = std::to_chars (expected, expected + sizeof (expected), (double) (mebibytes + 1) / 1024.0,
                                            std::chars_format::fixed, 1)
                                 .ptr;
            // The RAM figure ends the line, right after "; RAM ".
            EXPECT_TRUE (cpu.endsWith ("; RAM " + juce::String (expected, (size_t) (end - expected)) + " GB")) << cpu;
        }
}
}  // namespace
