/*
 * Provides shared helpers for the overlay tests. They synthesize mouse events, pump the system
 * message queue, find buttons and alert windows, close modal components and build preset browser
 * items. The window-manager atoms are made during static initialization, and haveDisplay reports
 * that result.
 */
#include "OverlayTestSupport.h"

#include "support/WindowManagerAtoms.h"

namespace juce
{
// Declared here to reach JUCE's own queue dispatcher; with true it returns false once nothing is
// pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace vesk::test
{
namespace
{
    // JUCE looks its window-manager atoms up once, when it first talks to the display; they must
    // exist before that, so they are made before main runs.
    const bool atomsMade = ensureWindowManagerAtoms();
}  // namespace

// The component is both event component and originator, and the mouse-down position and time equal
// the event's own.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false);
}

void pumpMessages()
{
    // At most 200 messages are dispatched, so handlers that keep posting new messages cannot loop
    // forever.
    for (int i = 0; i < 200; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        // Depth-first search: a child is checked before its descendants, and the first match in
        // child order is returned.
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* found = findButton (*child, text))
            return found;
    }

    return nullptr;
}

juce::AlertWindow* topAlert()
{
    auto* manager = juce::ModalComponentManager::getInstance();

    // Scans modal components from index 0 and returns the first AlertWindow, or null if none is
    // modal.
    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
            return alert;

    return nullptr;
}

juce::String alertMessage (juce::AlertWindow& alert)
{
    // The label texts are joined with newlines; fromFirstOccurrenceOf returns an empty string if
    // the title prefix is absent.
    juce::StringArray texts;

    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());

    // The label is the accessible one: the title, ". ", then the message.
    return texts.joinIntoString ("\n").fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

void dismissAllModals()
{
    auto* manager = juce::ModalComponentManager::getInstance();

    // Each pass exits the first modal and pumps so its callbacks run; 20 passes bound the loop if
    // a modal does not leave.
    for (int guard = 0; manager->getNumModalComponents() > 0 && guard < 20; ++guard)
    {
        manager->getModalComponent (0)->exitModalState (0);
        pumpMessages();
    }
}

bool haveDisplay() { return atomsMade; }

std::vector<tola::PresetBrowser::Item> sampleItems()
{
    using Item = tola::PresetBrowser::Item;
    // Every item gets the same summary and chip; quickStart defaults to -1 and hidden to false.
    auto item = [] (int source, const char* name, const char* category, const char* description, juce::StringArray tags,
                    int quickStart = -1, bool hidden = false)
    {
        Item i;
        i.source = source;
        i.name = name;
        i.category = category;
        i.description = description;
        i.tags = std::move (tags);
        i.quickStart = quickStart;
        i.hidden = hidden;
        i.summary = juce::String::fromUTF8 ("ATTACK 0.0 dB \xc2\xb7 SUSTAIN 0.0 dB");
        i.chip = "MED";
        return i;
    };

    // Five items have source 0 and two have source 1. "Odd One" is hidden and filed under User,
    // and "My Kick" has tags with mixed case and padding spaces.
    return { item (0, "Default", "Init", "", {}),
             item (0, "Kick Punch", "Kick", "Tight attack for kicks", { "kick", "punch" }, 1),
             item (0, "Kick Soft", "Kick", "", { "kick" }),
             item (0, "Snare Crack", "Snare & Toms", "Crack and snap", { "snare" }, 0),
             item (0, "Odd One", "User", "A factory row filed as User", {}, -1, true),
             item (1, "My Kick", "User", "", { "Kick", " Dark " }),
             item (1, "Bass Thump", "Bass", "Low end", { "bass" }) };
}

std::vector<tola::PresetBrowser::Item> numberedItems (int n)
{
    std::vector<tola::PresetBrowser::Item> items;

    for (int i = 0; i < n; ++i)
    {
        tola::PresetBrowser::Item item;
        // Numbers are padded to two digits, so 7 gives "Preset 07".
        item.name = "Preset " + juce::String (i).paddedLeft ('0', 2);
        item.category = "Kick";
        item.description = "About " + juce::String (i).paddedLeft ('0', 2);
        items.push_back (item);
    }

    return items;
}
}  // namespace vesk::test
