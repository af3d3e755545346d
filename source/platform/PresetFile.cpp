#include "platform/PresetFile.h"

#include "platform/NumberText.h"
#include "params/ParameterGesture.h"
#include "services/Leftovers.h"
#include "services/RegularFile.h"
#include "services/XmlInputGuard.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <unordered_set>

namespace kelvor
{
namespace
{
    /** The ranged parameters that presets store, in the processor's parameter order. */
    template <typename Visitor>
    void forEachStoredParameter (juce::AudioProcessorValueTreeState& state, Visitor&& visit)
    {
        for (auto* parameter : state.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! isExcludedParam (ranged->getParameterID()))
                    visit (*ranged);
    }

    float plainFromNormalised (const juce::RangedAudioParameter& parameter, float normalised)
    {
        const auto& range = parameter.getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    }

    bool isNumberText (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
    }

    /** The text of a regular file of at most maxPresetFileBytes; empty for anything else. */
    std::optional<juce::String> loadBoundedText (const juce::File& file)
    {
        const auto contents = tola::readRegularFile (file, maxPresetFileBytes);

        if (contents.outcome != tola::FileRead::read)
            return std::nullopt;

        return tola::textOf (contents.bytes);
    }

    /** Calls change (parameter, normalised target) for every stored parameter that a preset moves
        by more than 1e-6 (normalised); returns how many. */
    template <typename Change>
    int forEachDifferingParameter (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values, Change&& change)
    {
        int count = 0;

        forEachStoredParameter (
            state,
            [&] (juce::RangedAudioParameter& parameter)
            {
                const auto& range = parameter.getNormalisableRange();
                const float target = range.convertTo0to1 (range.snapToLegalValue (presetValueOrDefault (parameter, values)));

                if (std::abs (static_cast<double> (target) - static_cast<double> (parameter.getValue())) > 1.0e-6)
                {
                    change (parameter, target);
                    ++count;
                }
            });

        return count;
    }
}  // namespace

bool isExcludedParam (const juce::String& paramId)
{
    for (auto* id : excludedParams)
        if (paramId == id)
            return true;

    return false;
}

bool isMetaKey (const juce::String& name)
{
    return name == presetNameKey || name == presetCategoryKey || name == presetTagsKey || name == presetDescriptionKey;
}

juce::String withinUtf8Bytes (const juce::String& text, int maxBytes)
{
    auto end = text.getCharPointer();
    const auto start = end;

    for (int bytes = 0; ! end.isEmpty();)
    {
        auto next = end;
        next.getAndAdvance();
        bytes += static_cast<int> (next.getAddress() - end.getAddress());

        if (bytes > maxBytes)
            break;

        end = next;
    }

    return juce::String (start, end);
}

namespace
{
    constexpr std::string_view temporaryTwinSuffix = ".tmp";

#if VESK_TEST_WRITE_SEAM
    std::function<void (const juce::File&)> beforeNameTaken;
#endif

    /** Gives the written file at `from` the name `to`; the system's error number when it did not
        happen (then `from` is still there). */
    int takeName (const char* from, const char* to, WhenTaken whenTaken)
    {
        if (whenTaken == WhenTaken::replace)
            return std::rename (from, to) == 0 ? 0 : errno;

        // The free-name check and the rename in one step: a file that took the name while this
        // one was written stays, and this write fails with EEXIST.
        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return 0;

        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;

        // A file system without that flag (a network share): a second name, which link never
        // takes from another file, then the temporary name goes.
        if (::link (from, to) != 0)
            return errno;

        ::unlink (from);
        return 0;
    }

    /** Writes all bytes; the system's error number when that failed. */
    int writeAll (int fd, const void* data, size_t size)
    {
        auto* next = static_cast<const char*> (data);

        for (auto left = size; left > 0;)
        {
            const auto written = ::write (fd, next, left);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return written < 0 ? errno : EIO;

            next += written;
            left -= static_cast<size_t> (written);
        }

        return 0;
    }
}  // namespace

juce::File temporaryTwinOf (const juce::File& target)
{
    // Hidden, and not ".vesk": a folder scan at any moment (another instance's too) never
    // takes a half-written or about-to-be-renamed file for a preset.
    const auto stem = withinUtf8Bytes (target.getFileNameWithoutExtension(), 255 - temporaryTwinExtraBytes);
    const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
    return target.getSiblingFile ("." + stem + "." + tag + juce::String (temporaryTwinSuffix.data()));
}

bool isTemporaryTwinName (std::string_view name)
{
    // "." + a name of at least one byte + "." + 8 hex digits + ".tmp"
    constexpr size_t tagLength = 8;
    constexpr size_t minLength = 1 + 1 + 1 + tagLength + temporaryTwinSuffix.size();

    if (name.size() < minLength || name.front() != '.'
        || name.substr (name.size() - temporaryTwinSuffix.size()) != temporaryTwinSuffix)
        return false;

    const auto tagStart = name.size() - temporaryTwinSuffix.size() - tagLength;
    return name[tagStart - 1] == '.' && tola::isLowerHex (name.substr (tagStart, tagLength), tagLength);
}

int removeOldTemporaryTwins (const juce::File& folder) { return tola::removeOldLeftovers (folder, isTemporaryTwinName); }

void beforeNextWriteTakesItsNameForTests (std::function<void (const juce::File& target)> action)
{
#if VESK_TEST_WRITE_SEAM
    beforeNameTaken = std::move (action);
#else
    juce::ignoreUnused (action);
#endif
}

FileWrite writeWholeFile (const juce::File& target, const void* data, size_t size, WhenTaken whenTaken)
{
    if (target == juce::File())
        return { ENOENT };

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto temporary = temporaryTwinOf (target);
        const auto path = temporary.getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return { errno };
        }

        int error = writeAll (fd, data, size);

        // On the disk before it takes the target's name: a crash then leaves the old file or
        // the new one, never an empty one.
        if (::fsync (fd) != 0 && error == 0)
            error = errno;

        if (::close (fd) != 0 && error == 0)
            error = errno;

        if (error == 0)
        {
#if VESK_TEST_WRITE_SEAM
            if (auto action = std::exchange (beforeNameTaken, nullptr))
                action (target);
#endif
            // A reader finds the old file or the new one.
            error = takeName (path.toRawUTF8(), target.getFullPathName().toRawUTF8(), whenTaken);

            if (error == 0)
                return {};
        }

        ::unlink (path.toRawUTF8());
        return { error };
    }

    return { EEXIST };
}

FileWrite writePresetFile (const juce::File& file, const Preset& preset, WhenTaken whenTaken)
{
    juce::XmlElement root (presetRootTag);

    // setAttribute (double) writes the number format that preset files use (700.0, 0.25, 1.0e6, 2.0e-6).
    for (const auto& entry : preset.values)
        if (! isExcludedParam (entry.name.toString()) && ! isMetaKey (entry.name.toString()))
            root.setAttribute (entry.name, static_cast<double> (entry.value));

    const auto category = preset.meta.category.trim();

    root.setAttribute (presetNameKey, preset.name.trim());
    root.setAttribute (presetCategoryKey, category.isEmpty() ? juce::String ("User") : category);
    root.setAttribute (presetTagsKey, preset.meta.tags.joinIntoString (", "));
    root.setAttribute (presetDescriptionKey, preset.meta.description.trim());

    // The default format: XML header, CR LF line ends, attributes wrapped past 60 characters.
    juce::MemoryOutputStream text;
    root.writeTo (text, juce::XmlElement::TextFormat());
    return writeWholeFile (file, text.getData(), text.getDataSize(), whenTaken);
}

bool writePresetFile (const juce::File& file, const Preset& preset)
{
    return writePresetFile (file, preset, WhenTaken::replace).written();
}

std::optional<Preset> readPresetFile (const juce::File& file)
{
    const auto text = loadBoundedText (file);

    if (! text.has_value())
        return std::nullopt;

    // A small file can make JUCE's parser exhaust the stack or loop forever: such text never
    // reaches it.
    if (! tola::isSafeForXmlParser (text->toRawUTF8(), text->getNumBytesAsUTF8()))
        return std::nullopt;

    // Parsed from memory, not from the file: a document must not pull other files in through
    // external DTD entities.
    juce::XmlDocument document (*text);
    const auto xml = document.getDocumentElement();

    // The root tag in any letter case; hasTagName accepts that too but objects to it in a check.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (presetRootTag))
        return std::nullopt;

    Preset preset;
    preset.name =
        xml->hasAttribute (presetNameKey) ? xml->getStringAttribute (presetNameKey) : file.getFileNameWithoutExtension();

    const auto category = xml->getStringAttribute (presetCategoryKey, "User").trim();
    preset.meta.category = category.isEmpty() ? juce::String ("User") : category;
    preset.meta.tags = parseTags (xml->getStringAttribute (presetTagsKey));
    preset.meta.description = xml->getStringAttribute (presetDescriptionKey).trim();

    // JUCE walks the attributes from the first for each index; the guard keeps them few enough
    // (maxXmlAttributesPerElement) for that to stay cheap.
    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        const auto name = xml->getAttributeName (i);

        if (isMetaKey (name))
            continue;

        const auto value = xml->getAttributeValue (i).trim();

        if (isNumberText (value))
            preset.values.set (juce::Identifier (name), numberFromText (value));
    }

    return preset;
}

juce::StringArray parseTags (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",;", "\"");

    juce::StringArray tags;

    // Each tag once, looked up in a set: a file may hold thousands.
    std::unordered_set<juce::String> kept;

    for (auto token : tokens)
    {
        token = token.trim();

        while (token.startsWithChar ('#'))
            token = token.substring (1);

        token = token.trim().toLowerCase();

        if (token.isNotEmpty() && kept.insert (token).second)
            tags.add (token);
    }

    return tags;
}

float presetValueOrDefault (juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values)
{
    const auto& range = parameter.getNormalisableRange();
    const float fallback = plainFromNormalised (parameter, parameter.getDefaultValue());
    float value = fallback;

    if (const auto* entry = values.getVarPointer (parameter.getParameterID()))
        if (entry->isDouble() || entry->isInt() || entry->isInt64() || entry->isBool() || entry->isString())
            value = toSingle (static_cast<double> (*entry));

    if (! std::isfinite (value))
        value = fallback;

    return juce::jlimit (range.start, range.end, value);
}

juce::NamedValueSet captureCurrentValues (juce::AudioProcessorValueTreeState& state)
{
    juce::NamedValueSet values;

    forEachStoredParameter (state,
                            [&values] (juce::RangedAudioParameter& parameter) {
                                values.set (parameter.getParameterID(),
                                            static_cast<double> (plainFromNormalised (parameter, parameter.getValue())));
                            });

    return values;
}

juce::NamedValueSet resolvePresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values)
{
    juce::NamedValueSet resolved;

    forEachStoredParameter (
        state, [&] (juce::RangedAudioParameter& parameter)
        { resolved.set (parameter.getParameterID(), static_cast<double> (presetValueOrDefault (parameter, values))); });

    return resolved;
}

int applyPresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values)
{
    return forEachDifferingParameter (
        state, values, [] (juce::RangedAudioParameter& parameter, float target) { setAsOneGesture (parameter, target); });
}

int applyPresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values,
                       const std::function<bool (juce::RangedAudioParameter&, float)>& set)
{
    int made = 0;
    bool refused = false;

    forEachDifferingParameter (state, values,
                               [&] (juce::RangedAudioParameter& parameter, float target)
                               {
                                   if (! refused && set (parameter, target))
                                       ++made;
                                   else
                                       refused = true;
                               });

    return made;
}

int countDifferingParams (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values)
{
    return forEachDifferingParameter (state, values, [] (juce::RangedAudioParameter&, float) {});
}
}  // namespace kelvor
