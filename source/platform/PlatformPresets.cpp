// Preset loading, stepping, saving and editing: the platform operations behind the top bar,
// the preset browser, the host's program list and the save flows.

#include "platform/FactoryPresets.h"
#include "platform/Platform.h"
#include "platform/PresetLists.h"
#include "platform/UserPresetStore.h"

namespace kelvor
{
namespace
{
    constexpr const char* defaultPresetName = "Default";

    juce::String transactionNameFor (const juce::String& presetName) { return "Preset: " + presetName; }

    /** Resets a flag to its old value when it goes out of scope. */
    struct ScopedFlag
    {
        ScopedFlag (std::atomic<bool>& f) : flag (f), old (f.exchange (true)) {}
        ~ScopedFlag() { flag.store (old); }

        std::atomic<bool>& flag;
        const bool old;
    };
}  // namespace

//==============================================================================
void Platform::load (const Target& target) { load (target, restoreCount.load()); }

void Platform::load (const Target& target, std::uint32_t restoresBefore)
{
    // No change, no fade: the action then runs at once (unless the queue is busy) and still
    // sets the identity.
    const bool changes = countDifferingParams (state, target.values) > 0;
    run ([this, target] { applyAsPreset (target); }, changes, restoresBefore);
}

void Platform::applyAsPreset (const Target& target)
{
    applyTarget (target.values, { target.name, target.bank, activeSlot() }, transactionNameFor (target.name));
}

void Platform::applyTarget (const juce::NamedValueSet& values, const PresetIdentity& newIdentity,
                            const juce::String& transactionName)
{
    // Asked for by the action running now, or by the caller now: a restore from another thread
    // meanwhile stops what is left of it (its writes check the count).
    const auto restoresBefore = runningActionRestores.value_or (restoreCount.load());

    startNewTransaction();

    beginTransaction (transactionName);

    {
        // The gestures below are the platform's own: they must not cut the transaction.
        const ScopedFlag applyingNow (applying);
        const auto current = identity();

        if (newIdentity != current)
        {
            if (undoManager != nullptr)
                undoManager->perform (new IdentityAction (*this, current, newIdentity, restoresBefore));
            else
                setIdentityUnlessRestoredSince (newIdentity, restoresBefore);
        }

        applyPresetValues (state, values,
                           [this, restoresBefore] (juce::RangedAudioParameter& parameter, float normalised)
                           { return setUnlessRestoredSince (parameter, normalised, restoresBefore); });
    }

    // The flush records the new values inside the named transaction; the next edit opens a new one.
    startNewTransaction();
}

bool Platform::loadPreset (int index, bool recordRecent) { return loadPreset (index, recordRecent, restoreCount.load()); }

bool Platform::loadPreset (int index, bool recordRecent, std::uint32_t restoresBefore)
{
    const auto& list = factoryPresetList();

    if (! juce::isPositiveAndBelow (index, static_cast<int> (list.size())))
        return false;

    const auto& entry = list[static_cast<size_t> (index)];
    load ({ targetFromFactoryEntry (entry), entry.name, PresetBank::factory }, restoresBefore);

    // Written at once, before any fade has finished; "Default" is never a recent preset.
    if (recordRecent && index > 0)
        pushRecentPreset (false, entry.name);

    return true;
}

bool Platform::loadInit() { return loadPreset (0, false); }

bool Platform::loadFactoryPreset (const juce::String& name) { return loadPreset (factoryIndex (name), true); }

bool Platform::loadUserPreset (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    const auto file = userPresetFile (name);
    return file != juce::File() && loadFile (file);
}

bool Platform::loadFile (const juce::File& file)
{
    const auto preset = readPresetFile (file);

    if (! preset.has_value())
        return false;

    const bool isUser = isUserPresetFile (file);
    // A name from another file is shown and offered for saving: no line break may come with it.
    const auto storedName = withoutControlCharacters (preset->name).trim();
    const auto name = (isUser || storedName.isEmpty()) ? file.getFileNameWithoutExtension() : storedName;

    load ({ preset->values, name, isUser ? PresetBank::user : PresetBank::file });

    if (isUser)
        pushRecentPreset (true, name);

    return true;
}

void Platform::step (int delta)
{
    // Always faded: the neighbour is only looked up when the action runs.
    run (
        [this, delta]
        {
            const auto target = neighbourPreset (delta);

            if (! target.has_value())
                return;

            applyAsPreset (*target);

            if (! (target->bank == PresetBank::factory && target->name == defaultPresetName))
                pushRecentPreset (target->bank == PresetBank::user, target->name);
        },
        true);
}

std::optional<Platform::Target> Platform::neighbourPreset (int delta) const
{
    struct Entry
    {
        bool isUser;
        juce::String name;
    };

    const auto hidden = getHiddenPresets();
    const bool showHidden = getShowHiddenPresets();

    std::vector<Entry> entries;

    for (const auto& entry : factoryPresetList())
        if (showHidden || ! hidden.contains (entry.name))
            entries.push_back ({ false, entry.name });

    for (const auto& file : listUserPresetFiles())
        entries.push_back ({ true, file.getFileNameWithoutExtension() });

    const int n = static_cast<int> (entries.size());

    if (n == 0 || delta == 0)
        return std::nullopt;

    // A file preset is looked for among the factory entries; the last match wins.
    const auto current = identity();
    const bool currentIsUser = current.bank == PresetBank::user;
    int position = -1;

    for (int i = n; --i >= 0;)
    {
        if (entries[static_cast<size_t> (i)].isUser == currentIsUser && entries[static_cast<size_t> (i)].name == current.name)
        {
            position = i;
            break;
        }
    }

    if (position < 0)
        position = delta > 0 ? -1 : 0;

    const auto& entry = entries[static_cast<size_t> ((n + (delta + position) % n) % n)];

    if (entry.isUser)
    {
        const auto preset = readPresetFile (userPresetFile (entry.name));

        if (! preset.has_value())
            return std::nullopt;

        return Target { preset->values, entry.name, PresetBank::user };
    }

    const auto& factoryEntry = factoryPresetList()[static_cast<size_t> (factoryIndex (entry.name))];
    return Target { targetFromFactoryEntry (factoryEntry), entry.name, PresetBank::factory };
}

//==============================================================================
Preset Platform::presetForSave() const
{
    const auto current = identity();

    Preset preset;
    preset.name =
        (current.bank == PresetBank::factory && current.name == defaultPresetName) ? juce::String ("My preset") : current.name;

    if (current.bank == PresetBank::user)
    {
        if (const auto stored = readPresetFile (userPresetFile (current.name)))
            preset.meta = stored->meta;
    }
    else if (current.bank == PresetBank::factory)
    {
        if (const int index = factoryIndex (current.name); index > 0)
        {
            const auto& entry = factoryPresetList()[static_cast<size_t> (index)];
            preset.meta.category = entry.category;
            preset.meta.tags = entry.tags;
            preset.meta.description = entry.description;
        }
    }

    preset.values = captureCurrentValues (state);
    return preset;
}

int Platform::saveOverCurrent (int* systemError)
{
    const auto current = identity();

    if (current.bank != PresetBank::user)
        return SaveResult::badName;

    // A save stores under the sanitised name: when that is not the current name ("Kick #2"
    // would be stored as "Kick 2"), overwriting would hit another preset's file.
    if (sanitisePresetName (current.name) != current.name)
        return SaveResult::badName;

    const auto stored = readPresetFile (userPresetFile (current.name));

    if (! stored.has_value())
        return SaveResult::badName;

    return savePresetAs (current.name, stored->meta, true, systemError);
}

int Platform::savePresetAs (const juce::String& name, const PresetMeta& meta, bool overwrite, int* systemError)
{
    applyQueued();

    Preset preset;
    preset.name = name;
    preset.meta = meta;
    preset.values = captureCurrentValues (state);

    juce::String savedName;
    const int code = saveUserPreset (preset, overwrite, savedName, systemError);

    if (code == SaveResult::saved)
        setIdentity ({ savedName, PresetBank::user, activeSlot() }, true);

    return code;
}

bool Platform::exportPreset (const juce::File& file, bool replaceExisting, int* systemError)
{
    applyQueued();

    const auto target = file.hasFileExtension (".vesk") ? file : file.withFileExtension (".vesk");

    auto preset = presetForSave();
    preset.name = target.getFileNameWithoutExtension();

    const auto write = writePresetFile (target, preset, replaceExisting ? WhenTaken::replace : WhenTaken::keep);

    if (! write.written())
    {
        if (systemError != nullptr)
            *systemError = write.error;

        return false;
    }

    if (isUserPresetFile (target))
        setIdentity ({ preset.name, PresetBank::user, activeSlot() }, true);
    else
        changeBroadcaster.sendChangeMessage();

    return true;
}

bool Platform::updateUserPresetMeta (const juce::String& name, const PresetMeta& meta)
{
    const auto file = userPresetFile (name);
    auto preset = readPresetFile (file);
    bool written = false;

    if (preset.has_value())
    {
        preset->meta.category = meta.category;
        preset->meta.tags = parseTags (meta.tags.joinIntoString (","));
        preset->meta.description = meta.description;
        written = writePresetFile (file, *preset);
    }

    changeBroadcaster.sendChangeMessage();
    return written;
}

bool Platform::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    applyQueued();

    const auto storedName = renameUserPreset (oldName, newName);

    if (storedName.isEmpty())
        return false;

    auto current = identity();

    {
        const juce::ScopedLock sl (lock);

        for (auto& slot : slots)
            if (slot.valid && slot.bank == PresetBank::user && slot.name == oldName)
                slot.name = storedName;
    }

    if (current.bank == PresetBank::user && current.name == oldName)
        current.name = storedName;

    setIdentity (current, true);
    return true;
}

bool Platform::deletePreset (const juce::String& name, bool deleteWhenTrashFails)
{
    applyQueued();

    if (! deleteUserPreset (name, deleteWhenTrashFails))
        return false;

    // The deleted preset stays on screen with its values, now as a file preset.
    auto current = identity();

    if (current.bank == PresetBank::user && current.name == name)
        current.bank = PresetBank::file;

    setIdentity (current, true);
    return true;
}
}  // namespace kelvor
