/*
 * Keeps the controller-to-parameter map in three per-controller atomic tables plus an armed-learn
 * slot, so the audio thread can learn and capture values without locks. processMidi stores a
 * captured value and then raises its flag with release order. applyPending clears each flag with
 * acquire order, reads the value and sets the parameter inside a gesture on the message thread. A
 * learn completed on the audio thread sets mapChanged, which the next applyPending turns into one
 * change message. Parameters are found by ID through a linear search of the processor's list, and
 * save writes IDs rather than indices.
 */
#include "platform/MidiLearnMap.h"

#include "platform/FloatEquality.h"
#include "params/ParameterGesture.h"

#include <cmath>

namespace kelvor
{
namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    /** The stored "cc" as a controller number; -1 when absent or not an integer. Stored states
        carry it as XML text: a damaged text must not turn into controller 0 the way a plain
        text-to-int conversion would make it. */
    int controllerNumberOf (const juce::var& stored)
    {
        // Integers are checked against all 128 controllers here: 64 gives 64, 130 gives -1.
        // restore then narrows the range to 0 .. 119.
        if (stored.isInt() || stored.isInt64())
        {
            const auto number = static_cast<juce::int64> (stored);
            return juce::isPositiveAndBelow (number, static_cast<juce::int64> (MidiLearnMap::numControllers))
                       ? static_cast<int> (number)
                       : -1;
        }

        if (stored.isDouble())
        {
            const auto number = static_cast<double> (stored);
            // Only whole doubles count: 12.0 gives 12, while 12.5 and 128.0 give -1.
            return number == std::floor (number)
                           && juce::isPositiveAndBelow (number, static_cast<double> (MidiLearnMap::numControllers))
                       ? static_cast<int> (number)
                       : -1;
        }

        if (stored.isString())
        {
            // Nine digits at most, so the conversion cannot overflow; the range is checked later.
            const auto text = stored.toString().trim();
            // "007" gives 7, while "-3" and "3x" fail the digit test and give -1. "999999999"
            // passes here and is then rejected by restore's range check.
            if (text.isNotEmpty() && text.length() <= 9 && text.containsOnly ("0123456789"))
                return text.getIntValue();
        }

        return -1;
    }
}  // namespace

MidiLearnMap::MidiLearnMap (juce::AudioProcessor& owner) : processor (owner)
{
    // Every controller starts unmapped, at zero and with nothing pending.
    for (int cc = 0; cc < numControllers; ++cc)
    {
        ccToParam[static_cast<size_t> (cc)].store (-1);
        pendingValue[static_cast<size_t> (cc)].store (0.0f);
        pendingFlag[static_cast<size_t> (cc)].store (false);
    }
}

//==============================================================================
bool MidiLearnMap::isParameterIndex (int index) const
{
    return juce::isPositiveAndBelow (index, processor.getParameters().size());
}

juce::String MidiLearnMap::paramIdAt (int index) const
{
    if (! isParameterIndex (index))
        return {};

    // A parameter of another type has no ID, so it can never be learned, listed or saved.
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
        return withId->paramID;

    return {};
}

int MidiLearnMap::paramIndex (const juce::String& paramId) const
{
    if (paramId.isEmpty())
        return -1;

    const auto& params = processor.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]))
            if (withId->paramID == paramId)
                return i;

    return -1;
}

juce::String MidiLearnMap::learningParamId() const { return paramIdAt (learnParam.load()); }

int MidiLearnMap::ccForParam (const juce::String& paramId) const
{
    const int index = paramIndex (paramId);
    if (index < 0)
        return -1;  // unmapped controllers hold -1 too: they must not match

    // Scanning upward makes the lowest mapped controller the answer.
    for (int cc = 0; cc < numControllers; ++cc)
        if (ccToParam[static_cast<size_t> (cc)].load() == index)
            return cc;

    return -1;
}

std::vector<MidiLearnMap::Mapping> MidiLearnMap::mappings() const
{
    std::vector<Mapping> result;

    for (int cc = 0; cc < numControllers; ++cc)
    {
        // An unmapped controller holds -1, which paramIdAt turns into an empty ID, so it is left
        // out.
        const auto paramId = paramIdAt (ccToParam[static_cast<size_t> (cc)].load());
        if (paramId.isNotEmpty())
            result.push_back ({ cc, paramId });
    }

    return result;
}

//==============================================================================
void MidiLearnMap::startLearn (const juce::String& paramId)
{
    const int index = paramIndex (paramId);
    if (index < 0)
        return;

    // This replaces any armed parameter. Its old controller is only unmapped when processMidi
    // completes the learn.
    learnParam.store (index);
    sendChangeMessage();
}

void MidiLearnMap::cancelLearn()
{
    // The exchange both disarms learn and reports whether it had been armed.
    if (learnParam.exchange (-1) >= 0)
        sendChangeMessage();
}

void MidiLearnMap::forgetParam (const juce::String& paramId)
{
    const int index = paramIndex (paramId);
    if (index < 0)
        return;

    for (auto& entry : ccToParam)
    {
        auto expected = static_cast<std::int32_t> (index);
        // Compare-and-swap leaves alone any entry that the audio thread remapped meanwhile. Only
        // the first match is removed.
        if (entry.compare_exchange_strong (expected, -1))
        {
            sendChangeMessage();
            return;
        }
    }
}

void MidiLearnMap::clearAll()
{
    for (auto& entry : ccToParam)
        entry.store (-1);

    learnParam.store (-1);
    sendChangeMessage();
}

void MidiLearnMap::unmapParam (std::int32_t index) noexcept
{
    for (auto& entry : ccToParam)
    {
        // A failed compare_exchange overwrites expected, so it is reset on each pass.
        auto expected = index;
        entry.compare_exchange_strong (expected, -1);
    }
}

//==============================================================================
void MidiLearnMap::processMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        // Controller changes on any channel; a short (damaged) event is not one.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
            continue;

        // Masking keeps the index within 0 .. 127 even for a malformed data byte.
        const int cc = event.data[1] & 0x7f;
        if (cc >= firstChannelModeController)
            continue;

        auto& mapped = ccToParam[static_cast<size_t> (cc)];

        // Only the first qualifying event after arming wins the learn.
        if (learnParam.load (relaxed) >= 0)
        {
            // The relaxed load is only a cheap test: the exchange decides, so exactly one event
            // claims the learn, and a cancelLearn in between leaves -1.
            const auto learned = learnParam.exchange (-1);
            if (learned >= 0)
            {
                // Example: parameter 3 is on controller 10 and learns controller 20. Controller 10
                // drops to -1 and controller 20 becomes 3. The exchange drops whatever controller
                // 20 drove before.
                unmapParam (learned);
                mapped.exchange (learned);
                mapChanged.store (true);
            }
        }

        if (mapped.load() >= 0)
        {
            // A data byte of 64 gives 64 / 127 ≈ 0.504. Only the last value per controller before
            // the next apply survives.
            pendingValue[static_cast<size_t> (cc)].store (static_cast<float> (event.data[2] & 0x7f) / 127.0f, relaxed);
            pendingFlag[static_cast<size_t> (cc)].store (true, std::memory_order_release);
        }
    }
}

int MidiLearnMap::applyPending()
{
    const auto& params = processor.getParameters();
    int changed = 0;

    for (int cc = 0; cc < numControllers; ++cc)
    {
        // The flag is cleared before the value is read, so a value arriving meanwhile raises it
        // again and is applied next time rather than lost.
        if (! pendingFlag[static_cast<size_t> (cc)].exchange (false, std::memory_order_acquire))
            continue;

        // -1 (or anything else out of the list) after the controller was unmapped: dropped.
        const int index = ccToParam[static_cast<size_t> (cc)].load();
        if (! juce::isPositiveAndBelow (index, params.size()))
            continue;

        auto* param = params.getUnchecked (index);
        const float value = pendingValue[static_cast<size_t> (cc)].load (relaxed);

        // Snapped to the parameter's legal values, so choices and switches move in whole steps.
        float target = value;
        // Example: a three-way choice gets 0.4. That is 0.8 steps, which rounds to step 1, so the
        // target becomes 0.5.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            target = ranged->convertTo0to1 (ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value)));

        // This skips a gesture, and the host notifications it would bring, when nothing would
        // move.
        if (approximatelyEqual (param->getValue(), target))
            continue;

        setAsOneGesture (*param, target);
        ++changed;
    }

    // The exchange ensures a learn is announced once.
    if (mapChanged.exchange (false))
        sendChangeMessage();

    return changed;
}

//==============================================================================
juce::ValueTree MidiLearnMap::save() const
{
    juce::ValueTree tree (treeType);

    for (const auto& mapping : mappings())
        tree.appendChild (juce::ValueTree (ccType, { { ccProperty, mapping.cc }, { paramProperty, mapping.paramId } }), nullptr);

    return tree;
}

void MidiLearnMap::restore (const juce::ValueTree& tree)
{
    // Clearing first means an empty or invalid tree leaves no mapping.
    for (auto& entry : ccToParam)
        entry.store (-1);

    learnParam.store (-1);

    for (const auto& child : tree)
    {
        const int cc = controllerNumberOf (child.getProperty (ccProperty));
        const int index = paramIndex (child.getProperty (paramProperty).toString());

        // The -1 from controllerNumberOf fails here too, as do the channel-mode controllers 120 ..
        // 127.
        if (! juce::isPositiveAndBelow (cc, firstChannelModeController) || index < 0)
            continue;

        // Unmapping before storing lets a later child for the same parameter win. A later child
        // for the same controller simply overwrites this one.
        unmapParam (index);
        ccToParam[static_cast<size_t> (cc)].store (index);
    }

    sendChangeMessage();
}
}  // namespace kelvor
