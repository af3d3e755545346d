// Selected text must stay readable in every text field of the editor: the selection's colour
// over what lies behind the field, against the colour of the selected text.

#include "editor/VeskEditor.h"
#include "overlays/PresetBrowser.h"
#include "overlays/PresetMetaPlate.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** The colour behind a field as it is drawn: the median of each channel over the field's area
    of its window's picture, taken with the field empty (glyphs, a caret or a placeholder are
    a minority of the pixels). */
juce::Colour backgroundOf (juce::TextEditor& field)
{
    const auto text = field.getText();
    const auto placeholder = field.getTextToShowWhenEmpty();
    field.setText ({}, false);
    field.setTextToShowWhenEmpty ({}, juce::Colours::transparentBlack);

    auto& top = *field.getTopLevelComponent();
    const auto area = top.getLocalArea (&field, field.getLocalBounds()).reduced (2);
    const auto image = top.createComponentSnapshot (area, true, 1.0f);

    field.setText (text, false);
    field.setTextToShowWhenEmpty (placeholder, juce::Colours::grey);

    std::vector<int> r, g, b;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            r.push_back (c.getRed());
            g.push_back (c.getGreen());
            b.push_back (c.getBlue());
        }

    const auto median = [] (std::vector<int>& v)
    {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return (juce::uint8) v[v.size() / 2];
    };
    return juce::Colour (median (r), median (g), median (b));
}

/** Selected text against the selection, both laid over what is behind the field. */
double selectionContrast (juce::TextEditor& field)
{
    const auto behind = field.findColour (juce::TextEditor::backgroundColourId).isOpaque()
                            ? field.findColour (juce::TextEditor::backgroundColourId)
                            : backgroundOf (field);
    const auto selection = behind.overlaidWith (field.findColour (juce::TextEditor::highlightColourId));
    const auto ink = selection.overlaidWith (field.findColour (juce::TextEditor::highlightedTextColourId));
    return contrast (ink, selection);
}

class TextSelectionTest : public ::testing::Test
{
protected:
    vesk::test::ScratchHome home;
    VeskProcessor processor;

    TextSelectionTest() { tola::settings::settingsFile()->setValue (tola::settings::keys::quickStartShown, true); }
};
}  // namespace

TEST_F (TextSelectionTest, EveryFieldShowsItsSelectionReadably)
{
    if (std::getenv ("DISPLAY") == nullptr || ! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "the rename dialog needs an X display";

    processor.platform.savePresetAs ("Room Kick", {}, true);
    VeskEditor editor (processor);
    vesk::test::DesktopWindow window ({ 0, 0, editor.getWidth(), editor.getHeight() });
    window.addAndMakeVisible (editor);
    vesk::test::dispatchPendingMessages();

    struct Field
    {
        juce::String name;
        juce::TextEditor* field;
    };
    std::vector<Field> fields;

    // The value box over a knob.
    editor.getPanel().showValueEditor ("attack");
    fields.push_back ({ "value box", editor.getPanel().getValueEditor() });

    // The preset information plate, saving as and editing, with its tag input open.
    auto* saving = tola::PresetMetaPlate::show (editor.getView(), "Save preset", true, { "Kick", "User", {}, "Tight" }, {},
                                                nullptr, 1.1111112f);
    auto* editing = tola::PresetMetaPlate::show (editor.getView(), "Edit preset", false, { "Kick", "User", {}, "Tight" }, {},
                                                 nullptr, 1.1111112f);
    for (auto* plate : { saving, editing })
    {
        // A click in the TAGS well (its centre is 6 units below the plate's) opens the tag input.
        vesk::test::clickAt (*plate, plate->getLocalBounds().getCentre().translated (0, 6));
        const auto mode = juce::String (plate == saving ? "saving" : "editing");
        const char* names[] = { "name", "description", "tag" };
        for (int i = 0; i < 3; ++i)
            if (auto* box = dynamic_cast<juce::TextEditor*> (plate->getChildComponent (i)); box != nullptr && box->isVisible())
                fields.push_back ({ mode + " plate " + names[i], box });
    }

    for (const auto& f : fields)
    {
        ASSERT_NE (f.field, nullptr) << f.name;
        f.field->setText ("Selected", false);
        EXPECT_GE (selectionContrast (*f.field), 4.5) << f.name;
    }
    fields.clear();
    for (auto* plate : { saving, editing })
        delete plate;

    // The preset browser's search box, and its rename dialog.
    editor.showPresetBrowser (true);
    auto* browser = editor.getBrowser();
    ASSERT_NE (browser, nullptr);
    auto* search = dynamic_cast<juce::TextEditor*> (browser->getChildComponent (0));
    ASSERT_NE (search, nullptr);
    search->setText ("kick", false);
    EXPECT_GE (selectionContrast (*search), 4.5) << "search box";

    std::optional<tola::PresetBrowser::Item> user;
    for (const auto& item : browser->visibleItems())
        if (item.source != 0)
            user = item;
    ASSERT_TRUE (user.has_value());

    const auto rowMenu = browser->rowMenu (*user);
    for (juce::PopupMenu::MenuItemIterator it (rowMenu); it.next();)
        if (it.getItem().text == "Rename..." && it.getItem().action)
            it.getItem().action();

    juce::AlertWindow* dialog = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && dialog == nullptr; ++i)
        dialog = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i));
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_GE (selectionContrast (*dialog->getTextEditor ("name")), 4.5) << "rename dialog";
    dialog->exitModalState (0);
    vesk::test::dispatchPendingMessages();

    editor.closeOverlay();
    window.removeChildComponent (&editor);
}
