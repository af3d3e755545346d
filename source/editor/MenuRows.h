#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <type_traits>

namespace tola
{
/** A plain row: text, right-hand text (may be empty), action (may be empty), flags. */
juce::PopupMenu::Item menuItem (const juce::String& text, const juce::String& rightText, std::function<void()> action,
                                bool enabled, bool ticked);

/** A submenu row holding a copy of the submenu; enabled, not ticked. */
juce::PopupMenu::Item menuItem (const juce::String& text, const juce::PopupMenu& subMenu, const juce::String& rightText);

/** A popup-menu row drawn exactly like a plain row of its item, which carries a tooltip. */
class TipRow final : public juce::PopupMenu::CustomComponent, public juce::SettableTooltipClient
{
public:
    TipRow();
    ~TipRow() override;

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    // JUCE insets a custom row by the menu's border; the row takes its item's whole width back
    // so that it lines up with the plain rows.
    void resized() override;
    void parentHierarchyChanged() override;

    juce::PopupMenu::Item item;  // the row it stands for, without a custom component

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipRow)
};

/** The same row, drawn by a new TipRow that shows the tip as its tooltip. */
juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& tip);

/** One row per choice of the parameter, the current one ticked; picking one sets it as one change
    gesture. The default choice's row shows defaultText on its right (nothing when empty). */
void addChoiceRows (juce::PopupMenu& menu, juce::AudioParameterChoice& choice, const juce::String& defaultText = {});

/** A tip line: the label, " · " and the text. */
juce::String tipLine (const juce::String& label, const juce::String& text);

/** A row action that runs f with the owner only while the owner still exists: menu actions run
    after the menu closed, when the host may have closed the editor already. */
template <typename Owner>
std::function<void()> act (Owner& owner, std::function<void (Owner&)> f)
{
    static_assert (std::is_base_of_v<juce::Component, Owner>, "act guards a component");

    return [weak = juce::WeakReference<juce::Component> (&owner), f = std::move (f)]
    {
        if (auto* component = weak.get(); component != nullptr && f != nullptr)
            f (static_cast<Owner&> (*component));
    };
}

/** The action, run only while the owner exists (as act); none when f is empty. */
std::function<void()> whileOwnerExists (juce::Component& owner, std::function<void()> f);
}  // namespace tola
