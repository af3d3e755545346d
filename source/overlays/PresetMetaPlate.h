#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tola
{
/** The hardware-style plate on which the user names a preset and sets its category, tags and
    description. Save-as mode edits the name (an empty name keeps the plate open); edit mode
    shows it read-only. The plate covers its parent with a blurred snapshot of it, returns the
    values once through its completion and deletes itself; deleting the parent deletes it too,
    without the completion. */
class PresetMetaPlate final : public juce::Component, private juce::TextEditor::Listener, private juce::ComponentListener
{
public:
    struct Values
    {
        juce::String name;
        juce::String category;
        juce::StringArray tags;
        juce::String description;
    };

    struct Options
    {
        juce::StringArray categories;                                      // empty: "User" alone
        std::function<juce::StringArray (const juce::String&)> splitTags;  // empty: defaultSplitTags
        juce::StringArray knownTags;                                       // offered while a tag is typed
    };

    /** A text box that repaints the plate when it gains or loses the focus, so the focus
        outline of its well follows. */
    class Box final : public juce::TextEditor
    {
    public:
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
    };

    /** Where the tag chips sit: one rectangle per tag shown, the "+n" chip when some do not fit,
        and the trailing "+ ADD TAG" chip (the tag input while a tag is typed). */
    struct ChipLayout
    {
        juce::Array<juce::Rectangle<float>> chips;
        std::optional<juce::Rectangle<float>> overflow;
        juce::Rectangle<float> trailing;
    };

    /** Opens the plate over the parent (laid out in units of 1 / uiScale) and returns it; the
        caller keeps no pointer. */
    static PresetMetaPlate* show (juce::Component& parent, const juce::String& title, bool saveAs, const Values& values,
                                  Options options, std::function<void (const Values&)> onDone, float uiScale);

    /** The field that takes the keys when the plate opens: the name when saving as, else the
        description. */
    juce::Component& firstField() noexcept { return saveAs ? static_cast<juce::Component&> (nameBox) : descriptionBox; }

    /** Splits at "," only: trims, strips leading "#", lower-cases, keeps each tag once. */
    static juce::StringArray defaultSplitTags (const juce::String& text);

    /** A preset name as the NAME box takes it: control characters (line breaks, tabs...) are
        stripped, since the name ends up as one line of a list in the settings file. */
    static juce::String cleanName (const juce::String& text);

    /** The chip layout for these tags on a plate whose top-left corner is (left, top). */
    static ChipLayout layoutChips (const juce::StringArray& tags, bool tagEntry, int left, int top);

    PresetMetaPlate (juce::Image backdrop, const juce::String& title, bool saveAs, const Values& values, Options options,
                     std::function<void (const Values&)> onDone);
    ~PresetMetaPlate() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // Read access for the editor's tests and previews.
    const juce::StringArray& getTags() const noexcept { return tags; }
    int getCategoryIndex() const noexcept { return categoryIndex; }
    bool isTagEntryOpen() const noexcept { return tagEntry; }
    bool isClosing() const noexcept { return closing; }
    juce::TextEditor& getNameBox() noexcept { return nameBox; }
    juce::TextEditor& getDescriptionBox() noexcept { return descriptionBox; }
    juce::TextEditor& getTagBox() noexcept { return tagBox; }
    juce::String getTagSuggestion() const { return tagSuggestion(); }
    juce::Rectangle<int> getSaveKeyBounds() const { return saveKeyBounds().toNearestInt(); }
    juce::Rectangle<int> getCancelKeyBounds() const { return cancelKeyBounds().toNearestInt(); }
    juce::Rectangle<int> getCategoryBounds() const { return categoryBounds().toNearestInt(); }
    ChipLayout getChipLayout() const { return chipBounds(); }

private:
    juce::Component::SafePointer<juce::Component> parentRef;
    juce::Image backdrop;
    juce::String title;
    bool saveAs;
    Options options;
    std::function<void (const Values&)> onDone;
    Box nameBox, descriptionBox, tagBox;
    juce::StringArray tags;
    int categoryIndex = 0;
    bool tagEntry = false;
    int hoverId = 0;  // 0 none, 1 SAVE, 2 CANCEL, 3 "+ ADD TAG", 4 CATEGORY, 10 + i tag chip i
    bool closing = false;

    void save();
    void close();
    Values collectValues() const;
    void commitTagInput();
    juce::String tagSuggestion() const;
    juce::StringArray splitTags (const juce::String& text) const;
    void showCategoryMenu();
    void openTagEntry();
    void takeSuggestion();
    ChipLayout chipBounds() const;
    juce::Rectangle<int> suggestionArea() const;  // right of the tag input, to the plate's edge
    juce::Rectangle<float> saveKeyBounds() const;
    juce::Rectangle<float> cancelKeyBounds() const;
    juce::Rectangle<float> categoryBounds() const;
    int plateLeft() const;
    int plateTop() const;

    static void styleBox (juce::TextEditor& box, const juce::Font& font, juce::Colour colour);
    static void drawPlateField (juce::Graphics&, juce::Rectangle<float> r, bool focused);
    static void drawPlateKey (juce::Graphics&, juce::Rectangle<float> r, const juce::String& text, bool hovered, bool primary);
    static void drawPlateScrew (juce::Graphics&, float cx, float cy);

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void componentBeingDeleted (juce::Component&) override;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetMetaPlate)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMetaPlate)
};
}  // namespace tola
