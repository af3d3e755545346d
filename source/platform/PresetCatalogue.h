#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <vector>

/** What the preset browser and quick start list: every visible factory preset and every
    readable user preset file with its complete values, its settings summary and its speed
    chip. Each call gives what the settings, the factory table and the user folder hold at that
    moment. The user preset files are read once and then again only when they change (the
    folder is watched, or where it cannot be, its listing compared): thousands of presets do
    not make every opening of the browser, nor every look of an open one, read thousands of
    files. Message thread. */
namespace kelvor
{
/** One preset as the catalogue lists it. */
struct CatalogueEntry
{
    int source = 0;  // 0 factory preset, 1 user preset
    int index = 0;   // factory list position, or user file position (unreadable files counted)
    juce::String name;
    juce::String category;
    juce::String description;
    juce::StringArray tags;
    bool hidden = false;         // factory only: on the hidden list
    int quickStart = -1;         // factory only: position among the quick-start tiles
    juce::NamedValueSet values;  // parameter ID -> plain value, for every preset parameter
    juce::String summary;        // summaryLine of the values, made when the entry is read
    juce::String chip;           // speedChip of the values
};

/** The visible factory presets in list order (hidden ones too while "showHiddenPresets" is on),
    then the readable user preset files in file order. */
std::vector<CatalogueEntry> presetCatalogue (juce::AudioProcessorValueTreeState& parameters);

/** Brings what the catalogue knows of the user preset folder up to date (a cheap look at the
    folder's watch when nothing changed) and returns a number that differs from the last one
    whenever a user preset file came, went, was renamed or changed since: files saved, copied
    or moved in by anyone, put back from the trash included. An open preset list compares it
    to see that it must be read again. Message thread. */
std::uint64_t userPresetFilesVersion (juce::AudioProcessorValueTreeState& parameters);

/** Which factory presets factoryCatalogue gives. */
enum class HiddenPresets
{
    asSet,  // the hidden ones only while "showHiddenPresets" is on, as presetCatalogue
    all     // every one, hidden or not (with `hidden` set): the quick start's tiles
};

/** The factory part of presetCatalogue alone (no user preset file is read). */
std::vector<CatalogueEntry> factoryCatalogue (juce::AudioProcessorValueTreeState& parameters,
                                              HiddenPresets hidden = HiddenPresets::asSet);

/** Each entry of presetCatalogue in its order, without copying it: the user presets' entries
    are those kept since their files were last read. */
void forEachCatalogueEntry (juce::AudioProcessorValueTreeState& parameters,
                            const std::function<void (const CatalogueEntry&)>& visit);

/** Forgets the user preset files read so far (the next call reads the folder afresh); the
    processor calls it when the last instance goes. */
void forgetUserPresetFiles();

/** "ATTACK +4.0 dB · SUSTAIN -2.0 dB · LOW 120 Hz · MIX 80 %": attack and sustain always, the
    focus band when one is chosen, the mix when below 99.5 %. */
juce::String summaryLine (const CatalogueEntry& entry);

/** "FAST", "MED" or "SLOW" from the entry's speed (0, 1, 2; 1 when absent). */
juce::String speedChip (const CatalogueEntry& entry);
}  // namespace kelvor
