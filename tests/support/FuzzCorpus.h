#pragma once

#include "support/HostileInputs.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The inputs the fuzz targets start from (fuzz/corpus), the ones that once broke a reader
    included, for the normal test build to replay through the same readers. The executable
    defines VESK_FUZZ_CORPUS as the corpus folder. */
namespace vesk::test
{
/** Every input of every target's folder (states, preset files, settings, the CLAP module's
    states), in a stable order: each reader is given them all. */
inline juce::Array<juce::File> fuzzCorpus()
{
    auto files = juce::File (VESK_FUZZ_CORPUS).findChildFiles (juce::File::findFiles, true);
    files.sort();
    return files;
}

/** "folder/name", for messages. */
inline std::string corpusName (const juce::File& input)
{
    return (input.getParentDirectory().getFileName() + "/" + input.getFileName()).toStdString();
}

inline std::vector<std::uint8_t> bytesOf (const juce::File& input)
{
    juce::MemoryBlock data;
    input.loadFileAsData (data);
    const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
    return { bytes, bytes + data.getSize() };
}

/** An input as the state fuzz targets give it: the bytes as a host hands them, and the bytes as
    the text inside a state's wrapping. */
inline std::vector<std::vector<std::uint8_t>> asStates (const juce::File& input)
{
    const auto bytes = bytesOf (input);
    return { bytes, wrappedAsState (std::string (bytes.begin(), bytes.end())) };
}
}  // namespace vesk::test
