// Undo and redo with the preset identity kept in step, and the two comparison slots.

#include "platform/FloatEquality.h"
#include "platform/Platform.h"

namespace kelvor
{
namespace
{
    /** Steps that replace many values at once fade like the change they undo or redo. */
    bool isFadedStep (const juce::String& transactionName)
    {
        // Both prefixes mark steps that replace many values at once; selectSlot hands applyTarget
        // names of the form "A/B: A" or "A/B: B", so undoing a slot switch fades.
        return transactionName.startsWith ("Preset: ") || transactionName.startsWith ("A/B: ");
    }
}  // namespace

void Platform::undo()
{
    // Called before the undo manager is checked, so it runs even when there is nothing to undo
    // with.
    startNewTransaction();

    if (undoManager == nullptr)
        return;

    // The description is read when run is called, before the lambda undoes anything, so the fade
    // is chosen by the step about to be undone rather than by the one left on top afterwards.
    run (
        [this]
        {
            // undo returns false when there is no step, and then the tree is left as it is.
            if (undoManager->undo())
                syncStateToParameters();

            // The undo manager opens a new transaction after an undo or redo.
            recordedChanges.count.store (0);
        },
        isFadedStep (undoManager->getUndoDescription()));
}

void Platform::redo()
{
    startNewTransaction();

    if (undoManager == nullptr)
        return;

    run (
        [this]
        {
            if (undoManager->redo())
                syncStateToParameters();

            // The undo manager opens a new transaction after an undo or redo.
            recordedChanges.count.store (0);
        },
        isFadedStep (undoManager->getRedoDescription()));
}

bool Platform::canUndo() const { return undoManager != nullptr && undoManager->canUndo(); }

bool Platform::canRedo() const { return undoManager != nullptr && undoManager->canRedo(); }

// For each ranged parameter whose child in the state tree carries a "value", writes the
// parameter's own plain value into that child when the two differ. Parameters without such a child
// are skipped, and the write passes no undo manager, so it records nothing.
void Platform::syncStateToParameters()
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        auto child = state.state.getChildWithProperty ("id", ranged->getParameterID());

        if (! child.isValid() || ! child.hasProperty ("value"))
            continue;

        const auto& range = ranged->getNormalisableRange();
        // The normalised value is clamped, converted and snapped, as the state stores plain
        // values: 0.5 on a 0 to 10 range gives 5.
        const float current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getValue())));
        const float stored = static_cast<float> (child.getProperty ("value"));

        if (! approximatelyEqual (current, stored))
            child.setProperty ("value", current, nullptr);
    }
}

//==============================================================================
SlotRecord Platform::snapshotCurrent() const
{
    const auto current = identity();
    return { true, captureCurrentValues (state), current.name, current.bank };
}

void Platform::selectSlot (int slot)
{
    // Out-of-range requests go to the nearer slot: -1 selects 0 and 5 selects 1.
    const int target = juce::jlimit (0, 1, slot);
    bool fade = false;

    {
        const juce::ScopedLock sl (lock);
        // Decided under the lock before run: there is a fade only when the target holds a record
        // and is not the slot the preset identity names.
        fade = slots[target].valid && target != presetIdentity.slot;
    }

    run (
        [this, target]
        {
            // Checked again inside the action: selecting the slot already active changes nothing.
            const int active = activeSlot();

            if (active == target)
                return;

            const auto leaving = snapshotCurrent();
            SlotRecord next;

            {
                const juce::ScopedLock sl (lock);
                slots[active] = leaving;

                // An empty target slot takes the leaving snapshot, so the first switch to B keeps
                // the current sound and makes both slots equal.
                if (! slots[target].valid)
                    slots[target] = leaving;

                next = slots[target];
            }

            // The new identity records the target as its slot, which is what copySlotToOther and
            // the next selectSlot read.
            applyTarget (next.values, { next.name, next.bank, target }, target == 0 ? "A/B: A" : "A/B: B");
        },
        fade);
}

void Platform::copySlotToOther()
{
    run (
        [this]
        {
            const auto current = snapshotCurrent();
            const juce::ScopedLock sl (lock);
            // Both slots receive the same snapshot, the active one by presetIdentity.slot and the
            // other by 1 minus it.
            slots[presetIdentity.slot] = current;
            slots[1 - presetIdentity.slot] = current;
        },
        false);
}

juce::String Platform::copyLabel() const
{
    // The label names the active slot first and the other slot second.
    return juce::String (juce::CharPointer_UTF8 (activeSlot() == 0 ? "A \xe2\x86\x92 B" : "B \xe2\x86\x92 A"));
}
}  // namespace kelvor
