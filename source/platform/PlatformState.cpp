// The plug-in state a host stores in its project: getState and setState.

#include "platform/FactoryPresets.h"
#include "platform/NumberText.h"
#include "platform/Platform.h"
#include "services/StateBytes.h"

#include <cmath>
#include <limits>

namespace kelvor
{
namespace
{
    const juce::Identifier stateVersionProperty ("stateVersion");
    const juce::Identifier presetNameProperty ("presetName");
    const juce::Identifier presetBankProperty ("presetBank");
    const juce::Identifier uiSizeProperty ("uiSize");
    const juce::Identifier paramType ("PARAM");
    const juce::Identifier idKey ("id");
    const juce::Identifier valueKey ("value");

    template <typename Visitor>
    void forEachRangedParameter (juce::AudioProcessor& processor, Visitor&& visit)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                visit (*ranged);
    }

    double storedDouble (const juce::var& value)
    {
        return value.isString() ? numberFromText (value.toString()) : static_cast<double> (value);
    }

    float storedFloat (const juce::var& value) { return toSingle (storedDouble (value)); }

    float normalisedFromPlain (const juce::RangedAudioParameter& parameter, float plain)
    {
        const auto& range = parameter.getNormalisableRange();
        return range.convertTo0to1 (range.snapToLegalValue (plain));
    }

    float plainFromNormalised (const juce::RangedAudioParameter& parameter, float normalised)
    {
        const auto& range = parameter.getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    }

    double differsBy (float a, float b) { return std::abs (static_cast<double> (a) - static_cast<double> (b)); }

    /** A state holds no text, and a value tree cannot: text found in a damaged state is dropped
        before the conversion, which would object to it. */
    void removeTextElements (juce::XmlElement& xml)
    {
        xml.deleteAllTextElements();

        for (auto* child : xml.getChildIterator())
            removeTextElements (*child);
    }

    int programIndexOf (const juce::String& name, int bank)
    {
        return bank == PresetBank::factory ? juce::jmax (0, factoryIndex (name)) : 0;
    }
}  // namespace

//==============================================================================
void Platform::getState (juce::MemoryBlock& destination) const
{
    juce::ValueTree base;
    PresetIdentity current;

    {
        const juce::ScopedLock sl (lock);
        base = lastRestoredState;
        current = presetIdentity;
    }

    juce::ValueTree tree (stateType);
    tree.setProperty (stateVersionProperty, 1, nullptr);
    tree.setProperty (presetNameProperty, current.name, nullptr);
    tree.setProperty (presetBankProperty, PresetBank::toText (current.bank), nullptr);

    if (const float scale = uiScale.load(); scale > 0.0f)
        tree.setProperty (uiSizeProperty, static_cast<double> (scale), nullptr);

    juce::StringArray knownIds;

    forEachRangedParameter (
        processor,
        [&] (juce::RangedAudioParameter& parameter)
        {
            const auto id = parameter.getParameterID();
            const float normalised = parameter.getValue();
            knownIds.add (id);

            juce::ValueTree child (paramType);
            child.setProperty (idKey, id, nullptr);

            const auto stored = base.getChildWithProperty (idKey, id);

            // A value that still holds is written back exactly as it was restored, so saving a
            // project that was just opened writes what it read, not a float-rounded copy.
            if (stored.hasProperty (valueKey)
                && differsBy (normalisedFromPlain (parameter, storedFloat (stored[valueKey])), normalised) <= 1.0e-6)
                child.setProperty (valueKey, stored[valueKey], nullptr);
            else
                child.setProperty (valueKey, static_cast<double> (plainFromNormalised (parameter, normalised)), nullptr);

            tree.appendChild (child, nullptr);
        });

    // Entries of other versions travel on unchanged.
    for (const auto& child : base)
        if (child.hasType (paramType) && ! knownIds.contains (child[idKey].toString()))
            tree.appendChild (child.createCopy(), nullptr);

    tree.appendChild (midiMap.save(), nullptr);

    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void Platform::setState (const void* data, int sizeInBytes)
{
    // A host program change that has not run yet is dropped, whatever the data turn out to be.
    cancelPendingUpdate();
    pendingProgram.store (-1);

    const auto xml = sizeInBytes > 0 ? tola::readStateXml (data, static_cast<size_t> (sizeInBytes)) : nullptr;

    // The framework compares the tag without regard to case; the debug build's check in
    // hasTagName would object to a lower-case state, so compare here.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    // Every change asked for until now is superseded: queued ones are dropped below, one on its
    // way into the queue on another thread finds itself older than this restore, and one under
    // way on the message thread makes no write after this.
    {
        const std::lock_guard<std::mutex> order (restoreOrder);
        restoreCount.fetch_add (1);
    }

    removeTextElements (*xml);
    juce::ValueTree tree (stateType);
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    const auto name = tree.hasProperty (presetNameProperty) ? tree[presetNameProperty].toString() : juce::String ("Default");
    const auto bank = PresetBank::fromText (tree[presetBankProperty].toString());

    if (const double scale = storedDouble (tree[uiSizeProperty]); scale > 0.0)
        setUiScale (toSingle (scale));

    // An absent child clears the map.
    const auto midi = tree.getChildWithName (MidiLearnMap::treeType);
    midiMap.restore (midi);
    tree.removeChild (midi, nullptr);

    for (const auto& key : { stateVersionProperty, presetNameProperty, presetBankProperty, uiSizeProperty })
        tree.removeProperty (key, nullptr);

    // Values a parameter cannot hold: not a number gives the default, out of range the nearer end.
    // Every child that names a parameter is cleaned, not only the first: the value-tree state
    // may bind a parameter to any of them later.
    for (auto child : tree)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (child[idKey].toString()));

        if (parameter == nullptr || ! child.hasProperty (valueKey))
            continue;

        // The value-tree state reads the text itself: an exponent JUCE cannot read safely is
        // written back tamed (the value stays the same).
        if (const auto stored = child[valueKey]; stored.isString() && withTameExponent (stored) != stored.toString())
            child.setProperty (valueKey, withTameExponent (stored), nullptr);

        const float value = storedFloat (child[valueKey]);
        const auto& range = parameter->getNormalisableRange();

        if (! std::isfinite (value))
            child.removeProperty (valueKey, nullptr);
        else if (value < range.start)
            child.setProperty (valueKey, static_cast<double> (range.start), nullptr);
        else if (value > range.end)
            child.setProperty (valueKey, static_cast<double> (range.end), nullptr);
    }

    {
        std::deque<QueuedAction> dropped;

        {
            const juce::ScopedLock sl (lock);
            dropped.swap (queue);
            slots[0] = {};
            slots[1] = {};
            lastRestoredState = tree.createCopy();
        }
    }

    state.replaceState (tree);

    forEachRangedParameter (processor,
                            [&] (juce::RangedAudioParameter& parameter)
                            {
                                const auto child = state.state.getChildWithProperty (idKey, parameter.getParameterID());

                                if (! child.hasProperty (valueKey))
                                    return;

                                const float target = normalisedFromPlain (parameter, storedFloat (child[valueKey]));

                                if (differsBy (target, parameter.getValue()) > 1.0e-6)
                                    parameter.setValueNotifyingHost (target);
                            });

    {
        const juce::ScopedLock sl (lock);
        presetIdentity = { name, bank, 0 };
    }

    currentProgramIndex.store (programIndexOf (name, bank));
    changeBroadcaster.sendChangeMessage();

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The flush may record the restored values: the history starts empty all the same.
        [[maybe_unused]] const auto flushed = state.copyState();

        if (undoManager != nullptr)
            undoManager->clearUndoHistory();

        recordedChanges.count.store (0);

        releaseFade();

        // Not from a thread of the module's own, nor off the message thread in a VST3 host: the
        // wrapper would pass it on later from a thread of ours, possibly while the host tears the
        // instance down. The host that restored the state reads the values and the program from
        // it anyway.
        if (host.mayUpdateHostDisplayHere())
            processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    }
}

}  // namespace kelvor
