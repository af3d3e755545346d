/*
 * Tests PresetMetaPlate, an overlay that a static show call puts over a parent component and that
 * hands edited preset values to a completion callback. The fixture owns the parent and keeps a
 * SafePointer to the latest plate. It appends every completion's Values to a vector, so the
 * vector's size counts completions. Helpers send key presses and mouse-downs straight to
 * components, then pump the message loop so deferred work such as the plate's own deletion runs
 * before the asserts. Tests cover the static helpers, save-as versus edit mode, tag entry and
 * suggestions, escape, teardown with the parent, menu lifetime, scaling and glyph drawing.
 */
#include "kit/Typefaces.h"
#include "overlays/PresetMetaPlate.h"
#include "platform/PresetFile.h"
#include "support/MessagePump.h"
#include "support/ScriptProbe.h"

#include <gtest/gtest.h>

namespace
{
using tola::PresetMetaPlate;
using vesk::test::pumpMessages;

// Builds a single click (click count 1, not a drag) at p with c as both event and originating
// component, so p is in c's local coordinates; pressure, orientation, rotation and tilt are zero,
// and the same point and time serve as the mouse-down position and time.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return {
        juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false
    };
}

class PlateTest : public ::testing::Test
{
protected:
    // The 1000 by 369 size matters: the scaling test expects a 900 by 332 plate at scale 10/9 from
    // it.
    PlateTest() { parent->setBounds (0, 0, 1000, 369); }

    // Pumps before the members go, so a deletion the plate deferred to a later turn still finds
    // the parent and results alive.
    ~PlateTest() override { pumpMessages(); }

    PresetMetaPlate& open (bool saveAs, PresetMetaPlate::Values values, PresetMetaPlate::Options options = {})
    {
        // The completion records every committed result; a cancel or an escape adds nothing, which
        // is how the tests tell a close from a save.
        auto* p = PresetMetaPlate::show (
            *parent, saveAs ? "Save preset" : "Edit preset", saveAs, values, std::move (options),
            [this] (const PresetMetaPlate::Values& v) { results.push_back (v); }, 1.0f);
        // Each open overwrites this, so in tests that open twice only the newest plate is tracked.
        plate = p;
        return *p;
    }

    static void key (juce::Component& target, int code)
    {
        // Calls keyPressed directly, bypassing focus, so key(p, …) exercises the plate's handler
        // and key(box, …) the text editor's.
        target.keyPressed (juce::KeyPress (code));
        pumpMessages();
    }

    void click (juce::Point<float> p)
    {
        // Always aimed at the current plate, so p must already be in plate-local coordinates.
        plate->mouseDown (mouseAt (*plate, p));
        pumpMessages();
    }

    // Category "User", no tags and an empty description.
    static PresetMetaPlate::Values named (const juce::String& name) { return { name, "User", {}, "" }; }

    // Held by pointer so a test can reset it and check the plate goes with it.
    std::unique_ptr<juce::Component> parent = std::make_unique<juce::Component>();
    juce::Component::SafePointer<PresetMetaPlate> plate;
    std::vector<PresetMetaPlate::Values> results;
};

TEST_F (PlateTest, DefaultSplitterTrimsStripsHashesAndKeepsEachTagOnce)
{
    // The second case shows trimming, leading hashes stripped, lowercasing, empty pieces dropped
    // and "kick" dropped as a repeat of "Kick"; the quoted case shows quotes give no grouping.
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "drums", { "drums" } },
        { " #Kick , ##snare,kick,,  ", { "kick", "snare" } },
        { "a;b", { "a;b" } },  // "," only
        { "\"x, y\"", { "\"x", "y\"" } },
        { "", {} },
    };

    // Streaming the input labels any failure with the case that caused it.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (PresetMetaPlate::defaultSplitTags (text), expected) << text;
}

TEST_F (PlateTest, NameBoxStripsControlCharacters)
{
    // Newline, carriage return, tab and the 0x01 byte all go, while punctuation stays.
    EXPECT_EQ (PresetMetaPlate::cleanName ("Kick\nSnare\r\t\x01!"), "KickSnare!");
    // The multi-byte characters after A and B are dropped too, while the accented name below
    // survives intact, so the rule is not a plain ASCII filter.
    EXPECT_EQ (PresetMetaPlate::cleanName (juce::String (juce::CharPointer_UTF8 ("A\xe2\x80\xa8"
                                                                                 "B\xc2\x85"))),
               "AB");
    EXPECT_EQ (PresetMetaPlate::cleanName (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 #2"))),
               juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 #2")));

    // Typed or pasted into the box, and a name handed in with a line break, both reach the
    // completion without it.
    auto& p = open (true, named ("Loaded\nname"));
    // Cleaning applies to the name handed in, not just to typing.
    EXPECT_EQ (p.getNameBox().getText(), "Loadedname");
    p.getNameBox().selectAll();
    // Pasted text is cleaned the same way.
    p.getNameBox().insertTextAtCaret ("Room\r\nTame\t2");
    EXPECT_EQ (p.getNameBox().getText(), "RoomTame2");

    // Return on the plate commits and completes with the cleaned name.
    key (p, juce::KeyPress::returnKey);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].name, "RoomTame2");
}

TEST_F (PlateTest, ChipsArePlacedWhileTheyFitWithRoomForTheTrailingAndOverflowChips)
{
    // Chip width is the upper-cased label's width rounded up plus 26; the "+ ADD TAG" chip pads by
    // 16 instead.
    const auto font = tola::makeFont (1, 11.0f, 0.12f);
    const auto chipWidth = [&font] (const juce::String& t)
    { return std::ceil (font.getStringWidthFloat (t.toUpperCase())) + 26.0f; };
    const auto addTag = std::ceil (font.getStringWidthFloat ("+ ADD TAG")) + 16.0f;

    // Few tags: all placed 6 apart from L + 39, then the trailing chip.
    auto layout = PresetMetaPlate::layoutChips ({ "kick", "snare" }, false, 100, 50);
    // With left 100 and top 50 the first chip sits at 100 + 39 = 139 and 50 + 144 = 194, 20 high.
    ASSERT_EQ (layout.chips.size(), 2);
    EXPECT_EQ (layout.chips[0], juce::Rectangle<float> (139.0f, 194.0f, chipWidth ("kick"), 20.0f));
    EXPECT_FLOAT_EQ (layout.chips[1].getX(), 139.0f + chipWidth ("kick") + 6.0f);
    EXPECT_FALSE (layout.overflow.has_value());
    // The trailing chip follows the last tag chip after the same 6 gap.
    EXPECT_FLOAT_EQ (layout.trailing.getX(), layout.chips[1].getRight() + 6.0f);
    EXPECT_FLOAT_EQ (layout.trailing.getWidth(), addTag);

    // During tag entry the trailing chip is the 120 wide input.
    EXPECT_FLOAT_EQ (PresetMetaPlate::layoutChips ({ "kick" }, true, 100, 50).trailing.getWidth(), 120.0f);

    // Many tags: the chips stop before L + 441 leaving room for "+n" and the trailing chip.
    juce::StringArray many;
    for (int i = 0; i < 12; ++i)
        many.add ("tag" + juce::String (i));

    // Checked in both modes because the trailing chip's width differs (add-tag chip or 120 wide
    // input), which changes how many chips fit.
    for (const bool entry : { false, true })
    {
        layout = PresetMetaPlate::layoutChips (many, entry, 100, 50);
        ASSERT_TRUE (layout.overflow.has_value());
        ASSERT_LT (layout.chips.size(), many.size());
        // The overflow chip is a fixed 34 wide, so with its 6 gap the trailing chip starts 40
        // after it.
        EXPECT_EQ (layout.overflow->getWidth(), 34.0f);
        EXPECT_FLOAT_EQ (layout.overflow->getX(), layout.chips.getLast().getRight() + 6.0f);
        EXPECT_FLOAT_EQ (layout.trailing.getX(), layout.overflow->getX() + 40.0f);
        // The right limit is L + 441, here 541.
        EXPECT_LE (layout.trailing.getRight(), 100.0f + 441.0f);

        // One more chip would not have left that room.
        const auto next = layout.chips.getLast().getRight() + 6.0f;
        // Adding the next chip, its gap, the trailing chip and the 40 for the overflow chip would
        // pass 541, so placement stops at the first chip that would not leave that room.
        EXPECT_GT (next + chipWidth (many[layout.chips.size()]) + 6.0f + layout.trailing.getWidth() + 40.0f, 541.0f);
    }
}

TEST_F (PlateTest, SaveAsKeepsThePlateOpenWithoutAName)
{
    // A name of only spaces counts as no name.
    auto& p = open (true, named ("   "));

    // Neither Return nor a press on the save key completes while the name is blank.
    key (p, juce::KeyPress::returnKey);
    p.mouseDown (mouseAt (p, p.getSaveKeyBounds().getCentre().toFloat()));
    pumpMessages();
    EXPECT_TRUE (results.empty());
    EXPECT_FALSE (p.isClosing());

    p.getNameBox().setText ("  Kick  ", false);
    p.mouseDown (mouseAt (p, p.getSaveKeyBounds().getCentre().toFloat()));
    // Saving hides the plate at once and marks it closing; deletion waits for the message loop.
    EXPECT_TRUE (p.isClosing());
    EXPECT_FALSE (p.isVisible());

    // The completion ran exactly once; later keys do nothing; the plate goes on a later turn.
    p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The Return sent after closing did not complete a second time, and the result's name is
    // trimmed.
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].name, "Kick");
    pumpMessages();
    // After pumping, the plate is deleted and gone from the parent.
    EXPECT_EQ (plate.getComponent(), nullptr);
    EXPECT_EQ (parent->getNumChildComponents(), 0);
}

TEST_F (PlateTest, EditModeReturnsTheNameUnchangedAndCancelReturnsNothing)
{
    // The description is trimmed to "tight" on completion.
    PresetMetaPlate::Values values { "My Kick", "Drums", { "kick", "punch" }, " tight " };
    PresetMetaPlate::Options options;
    options.categories = { "User", "Drums", "Bus" };

    auto& p = open (false, values, options);
    // In edit mode the name is read-only and comes back unchanged.
    EXPECT_TRUE (p.getNameBox().isReadOnly());
    // Index 1 is "Drums" in the given category list.
    EXPECT_EQ (p.getCategoryIndex(), 1);
    p.getNameBox().keyPressed (juce::KeyPress ('x', {}, 'x'));  // typing does nothing
    key (p, juce::KeyPress::returnKey);

    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].name, "My Kick");
    EXPECT_EQ (results[0].category, "Drums");
    EXPECT_EQ (results[0].tags, juce::StringArray ({ "kick", "punch" }));
    EXPECT_EQ (results[0].description, "tight");

    auto& second = open (false, values, options);
    // Cancel closes without calling the completion, and the plate is deleted on the pump.
    second.mouseDown (mouseAt (second, second.getCancelKeyBounds().getCentre().toFloat()));
    pumpMessages();
    EXPECT_EQ (results.size(), 1u);
    EXPECT_EQ (plate.getComponent(), nullptr);
}

TEST_F (PlateTest, CategoryFallsBackToTheFirstAndAnEmptyListOffersUser)
{
    PresetMetaPlate::Options options;
    options.categories = { "User", "Drums" };
    // "Nowhere" is not in the list, so index 0, "User", is chosen.
    open (false, { "A", "Nowhere", {}, "" }, options);
    EXPECT_EQ (plate->getCategoryIndex(), 0);
    key (*plate, juce::KeyPress::returnKey);

    // With no categories given the list offers only "User", so even "Drums" falls back to it.
    open (false, { "B", "Drums", {}, "" }, {});
    key (*plate, juce::KeyPress::returnKey);

    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[0].category, "User");
    EXPECT_EQ (results[1].category, "User");
}

TEST_F (PlateTest, TagsAreCommittedByCommaAndReturnAndSplitByTheGivenSplitter)
{
    PresetMetaPlate::Options options;
    // Replacing the splitter changes parsing: this one also splits "#Kick; Snare" on the
    // semicolon, which the default does not.
    options.splitTags = [] (const juce::String& t) { return kelvor::parseTags (t); };
    auto& p = open (true, { "Kick", "User", { "bus" }, "" }, options);
    auto& box = p.getTagBox();

    // The trailing chip is the add-tag chip; a press on it opens tag entry.
    const auto well = p.getChipLayout().trailing.getCentre();
    click (well);
    EXPECT_TRUE (p.isTagEntryOpen());
    EXPECT_TRUE (box.isVisible());

    // A comma commits what is typed as soon as the change is handled, and empties the box.
    box.insertTextAtCaret ("drums,");
    pumpMessages();
    EXPECT_EQ (p.getTags(), juce::StringArray ({ "bus", "drums" }));
    EXPECT_TRUE (box.isEmpty());

    box.insertTextAtCaret ("#Kick; Snare");
    key (box, juce::KeyPress::returnKey);
    EXPECT_EQ (p.getTags(), juce::StringArray ({ "bus", "drums", "kick", "snare" }));

    box.insertTextAtCaret ("Drums");
    key (box, juce::KeyPress::returnKey);
    // "Drums" yields a tag already present, so the count stays 4.
    EXPECT_EQ (p.getTags().size(), 4);  // already there

    box.insertTextAtCaret (juce::String::repeatedString ("x", 40));
    // The tag input holds at most 32 characters.
    EXPECT_EQ (box.getText().length(), 32);
    box.clear();

    // Text left in the input when the plate is saved counts as tags.
    box.insertTextAtCaret ("room");
    // Text still in the input when the plate is saved is split and appended as tags.
    key (p, juce::KeyPress::returnKey);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].tags, juce::StringArray ({ "bus", "drums", "kick", "snare", "room" }));
}

TEST_F (PlateTest, SuggestionsSkipTheTypedTagAndTagsAlreadyThere)
{
    PresetMetaPlate::Options options;
    options.knownTags = { "kick", "kickdrum", "snare" };
    auto& p = open (true, named ("A"), options);
    auto& box = p.getTagBox();
    click (p.getChipLayout().trailing.getCentre());

    // Typing exactly "kick" suggests the next match, "kickdrum", not the typed tag itself.
    box.setText ("kick", false);
    EXPECT_EQ (p.getTagSuggestion(), "kickdrum");
    box.setText ("KI", false);
    // Matching ignores case: "KI" suggests "kick".
    EXPECT_EQ (p.getTagSuggestion(), "kick");
    key (p, juce::KeyPress::tabKey);  // takes it
    EXPECT_EQ (p.getTags(), juce::StringArray ("kick"));

    box.setText ("k", false);
    // Once "kick" is a tag it is skipped, so "k" suggests "kickdrum".
    EXPECT_EQ (p.getTagSuggestion(), "kickdrum");

    // A press to the right of the input takes the suggestion too.
    const auto input = p.getChipLayout().trailing;
    // A press 20 to the right of the input also takes the suggestion.
    click ({ input.getRight() + 20.0f, input.getCentreY() });
    EXPECT_EQ (p.getTags(), juce::StringArray ({ "kick", "kickdrum" }));

    box.setText ("zz", false);
    EXPECT_TRUE (p.getTagSuggestion().isEmpty());
}

TEST_F (PlateTest, EscapeClearsTheTagInputFirstAndThenCloses)
{
    auto& p = open (true, named ("A"));
    auto& box = p.getTagBox();
    click (p.getChipLayout().trailing.getCentre());
    box.insertTextAtCaret ("half");

    // The first escape only clears the half-typed tag.
    key (box, juce::KeyPress::escapeKey);
    EXPECT_TRUE (box.isEmpty());
    EXPECT_FALSE (p.isClosing());

    // The second escape closes the plate, completes nothing, and the pump in key lets the deferred
    // deletion run.
    key (box, juce::KeyPress::escapeKey);
    EXPECT_EQ (plate.getComponent(), nullptr);
    EXPECT_TRUE (results.empty());
}

TEST_F (PlateTest, ClickingAnywhereOnAChipRemovesThatTag)
{
    auto& p = open (true, { "A", "User", { "kick", "snare", "bus" }, "" });
    const auto chip = p.getChipLayout().chips[1];

    // Near the chip's bottom-left corner, away from its remove mark, the press still removes it.
    click ({ chip.getX() + 2.0f, chip.getBottom() - 2.0f });  // not on the "×"
    EXPECT_EQ (p.getTags(), juce::StringArray ({ "kick", "bus" }));
}

TEST_F (PlateTest, DeletingTheParentDeletesThePlateWithoutTheCompletion)
{
    open (true, named ("Kick"));
    ASSERT_NE (plate.getComponent(), nullptr);

    // The plate is deleted together with its parent, and the completion is never called.
    parent.reset();
    EXPECT_EQ (plate.getComponent(), nullptr);
    pumpMessages();
    EXPECT_TRUE (results.empty());

    // A plate already closing whose parent goes before the deferred deletion: nothing left to do.
    parent = std::make_unique<juce::Component>();
    parent->setBounds (0, 0, 1000, 369);
    open (true, named ("Kick"));
    // Escape starts closing and defers deletion; the parent then deletes the plate first, and the
    // pump must find nothing more to run.
    key (*plate, juce::KeyPress::escapeKey);
    parent.reset();
    pumpMessages();
    EXPECT_TRUE (results.empty());
}

TEST_F (PlateTest, CategoryFieldOpensTheCategoryMenuAndTheMenuOutlivingThePlateIsHarmless)
{
    PresetMetaPlate::Options options;
    options.categories = { "User", "Drums", "Bus" };
    auto& p = open (true, named ("A"), options);

    // A press on the category field opens a popup; dismissAllActiveMenus returning true shows one
    // was open.
    click (p.getCategoryBounds().getCentre().toFloat());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages();

    // The plate goes while its menu is open: the menu goes with it and nothing is picked.
    click (p.getCategoryBounds().getCentre().toFloat());
    // The plate dies with its parent while its menu is still open.
    parent.reset();
    pumpMessages();
    // False means no menu survived the plate, and nothing was picked.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (results.empty());
}

TEST_F (PlateTest, ThePlateCoversItsParentInUnscaledUnits)
{
    // At scale 10/9 the plate is sized in unscaled units: 1000 × 0.9 = 900 and 369 × 0.9 = 332.1,
    // so 332. Its transform scales it back to cover the parent, and 332 × 10/9 ≈ 368.9 explains
    // the 0.5 tolerance on y.
    auto* p = PresetMetaPlate::show (*parent, "Save preset", true, named ("A"), {}, nullptr, 10.0f / 9.0f);
    EXPECT_EQ (p->getBounds(), juce::Rectangle<int> (0, 0, 900, 332));
    const auto covered = juce::Point<float> (900.0f, 332.0f).transformedBy (p->getTransform());
    EXPECT_NEAR (covered.x, 1000.0f, 0.01f);
    EXPECT_NEAR (covered.y, 369.0f, 0.5f);
    // Layout positions are also in unscaled units: field at 210 + 298, 18 + 81, 148 by 30.
    EXPECT_EQ (p->getCategoryBounds(), juce::Rectangle<int> (210 + 298, 18 + 81, 148, 30));
    // Nothing closed this plate and it has no completion, so it is deleted directly.
    delete p;
}
}  // namespace

TEST_F (PlateTest, NamesInOtherScriptsDrawTheirGlyphsInTheNameField)
{
    using namespace vesk::test;
    juce::Rectangle<int> field;

    // Each plate on a parent of its own (a plate's backdrop pictures what its parent shows).
    const auto draw = [&field] (const juce::String& name, bool typed)
    {
        // A fresh owner each time, since a plate's backdrop shows its parent; the plate goes with
        // the owner at the end of the lambda, after the snapshot.
        juce::Component owner;
        owner.setBounds (0, 0, 1000, 369);
        auto* p = PresetMetaPlate::show (owner, "Save preset", true, named (typed ? juce::String() : name), {}, {}, 1.0f);
        auto& box = p->getNameBox();

        if (typed)
            box.insertTextAtCaret (name);

        // Caret at the start so no selection highlight differs between snapshots.
        box.setCaretPosition (0);  // no selection drawn
        field = box.getBounds();
        return p->createComponentSnapshot (p->getLocalBounds());
    };

    // Reference drawing with an empty name field.
    const auto blank = draw ({}, false);

    for (const auto& [script, name] : scriptNames())
    {
        for (const bool typed : { false, true })
        {
            SCOPED_TRACE (juce::String (script) + (typed ? " typed" : " handed in"));
            // Compares the real name's drawing with one of what missingGlyphsLike makes from it
            // and with the blank plate, inside the name field's bounds, for both handed-in and
            // typed names.
            expectRealGlyphs (draw (name, typed), draw (missingGlyphsLike (name), typed), blank, field);
        }
    }
}
