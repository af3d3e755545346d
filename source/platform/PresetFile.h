#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <string_view>

namespace kelvor
{
/** The descriptive part of a preset. */
struct PresetMeta
{
    juce::String category { "User" };
    juce::StringArray tags;  // lower-case words
    juce::String description;
};

/** One named set of plain parameter values with its description, as the ".vesk" files hold it. */
struct Preset
{
    juce::String name;
    PresetMeta meta;

    /** Parameter ID -> plain (not normalised) value as a double. The insertion order is the
        order in which the writer emits the values. */
    juce::NamedValueSet values;
};

/** The parameters that presets never store, apply or compare, in this order. */
inline constexpr const char* excludedParams[] = { "bypass", "delta", "extSc", "autoSet" };

/** The four attributes that carry the preset's own description. */
inline constexpr const char* presetNameKey = "presetName";
inline constexpr const char* presetCategoryKey = "presetCategory";
inline constexpr const char* presetTagsKey = "presetTags";
inline constexpr const char* presetDescriptionKey = "presetDescription";

/** Root element of a preset file (compared without regard to letter case when read). */
inline constexpr const char* presetRootTag = "VESKPRESET";

/** Preset files above this size are refused unread: a real one is a few hundred bytes. */
inline constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

/** True for the four parameter IDs that presets leave alone (exact comparison). */
bool isExcludedParam (const juce::String& paramId);

/** True for "presetName", "presetCategory", "presetTags" and "presetDescription" (exact comparison). */
bool isMetaKey (const juce::String& name);

/** What a write does about a file that has the target's name. */
enum class WhenTaken
{
    replace,  // the new file takes the name in one step
    keep      // that file stays, also one that took the name while the new one was written
};

/** How a write ended. */
struct FileWrite
{
    int error = 0;  // the system's error number of the step that failed (EEXIST: the name was taken); 0 when written

    bool written() const noexcept { return error == 0; }
};

/** Writes the preset as a ".vesk" document, replacing a file of that name. The file is written
    beside the target and then moved over it, so a failed write leaves an existing file as it
    was. Folders are not created. */
bool writePresetFile (const juce::File& file, const Preset& preset);

/** The same, with the caller's choice about a file that has the name. */
FileWrite writePresetFile (const juce::File& file, const Preset& preset, WhenTaken whenTaken);

/** Writes the target in one step: the bytes go to its temporary twin, reach the disk, and the
    twin takes the target's name (with WhenTaken::keep only while that name is free, checked in
    the same step). On any failure the target is as it was and no twin is left behind. */
FileWrite writeWholeFile (const juce::File& target, const void* data, size_t size, WhenTaken whenTaken);

/** How many bytes longer than the target's name without extension the name of its temporary
    twin is: "." + that name (cut to fit) + "." + 8 hex digits + ".tmp", hidden and never taken
    for a preset. */
inline constexpr int temporaryTwinExtraBytes = 14;

/** A new name for the target's temporary twin, beside it. */
juce::File temporaryTwinOf (const juce::File& target);

/** True for a name that temporaryTwinOf gives. */
bool isTemporaryTwinName (std::string_view fileName);

/** Removes the temporary twins in the folder that writes cut short (a crash, a killed host) left
    there long ago (leftoverAgeSeconds); a write under way in another process is never touched. */
int removeOldTemporaryTwins (const juce::File& folder);

/** Tests only: runs once, at the next write, after the new contents have reached the disk and
    before they take the target's name, with the target: where a second writer can step in.
    Exists only in builds with tests. */
void beforeNextWriteTakesItsNameForTests (std::function<void (const juce::File& target)> action);

/** The text cut, at a character boundary, to at most maxBytes of UTF-8 (file names are limited
    in bytes, not characters). */
juce::String withinUtf8Bytes (const juce::String& text, int maxBytes);

/** Reads a ".vesk" file; empty when the file is missing, not a regular file (a FIFO would make
    the reader wait for ever), too large, not XML or not a preset. Attributes that are not
    numbers are skipped; the rest of the file is still read. */
std::optional<Preset> readPresetFile (const juce::File& file);

/** Splits a tag text at "," and ";" (not inside double quotes), strips "#" and white space,
    lower-cases, and keeps each tag once in the order first met. */
juce::StringArray parseTags (const juce::String& text);

/** The plain value a preset gives this parameter: the stored number, else the parameter's
    default, clamped to the parameter's range. */
float presetValueOrDefault (juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values);

/** The current plain value of every stored parameter, in parameter order. */
juce::NamedValueSet captureCurrentValues (juce::AudioProcessorValueTreeState& state);

/** presetValueOrDefault of every stored parameter, in parameter order. */
juce::NamedValueSet resolvePresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values);

/** Sets every stored parameter that differs by more than 1e-6 (normalised), each in its own
    change gesture; returns how many changed. */
int applyPresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values);

/** The same, each parameter set by `set` (with its normalised target), which may refuse; the
    first refusal ends it. Returns how many were set. */
int applyPresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values,
                       const std::function<bool (juce::RangedAudioParameter&, float normalised)>& set);

/** How many stored parameters applyPresetValues would change. */
int countDifferingParams (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values);
}  // namespace kelvor
