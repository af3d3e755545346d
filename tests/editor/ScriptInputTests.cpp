// A name typed in another script through the real window: the SAVE AS plate's NAME field
// shows it as typed, the preset file is saved under it and the list shows it.

#include "editor/VeskEditor.h"
#include "overlays/PresetBrowser.h"
#include "overlays/PresetMetaPlate.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/ScriptProbe.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

namespace
{
tola::PresetMetaPlate* plateIn (juce::Component& view)
{
    for (auto* child : view.getChildren())
        if (auto* plate = dynamic_cast<tola::PresetMetaPlate*> (child); plate != nullptr && plate->isVisible())
            return plate;
    return nullptr;
}

}  // namespace

TEST (ScriptInput, AJapaneseNameTypedIntoSaveAsIsShownSavedAndListed)
{
    if (! vesk::test::ensureWindowManagerAtoms())
        GTEST_SKIP() << "no X display";

    namespace keys = tola::settings::keys;
    vesk::test::ScratchHome home;
    auto* settings = tola::settings::settingsFile();
    settings->setValue (keys::quickStartAtStartup, false);  // no quick start over the panel
    settings->setValue (keys::quickStartShown, true);

    VeskProcessor processor;
    vesk::test::DesktopWindow window;
    auto editor = std::make_unique<VeskEditor> (processor);
    window.addAndMakeVisible (*editor);
    vesk::test::XTestInput input ([] { vesk::test::dispatchPendingMessages(); });
    ASSERT_TRUE (input.isValid());
    input.sync();

    auto& bar = editor->getTopBar();
    const auto saveAs = bar.saveAsKey.getScreenBounds().getCentre();
    input.click (saveAs.x, saveAs.y);

    auto* plate = plateIn (editor->getView());
    ASSERT_NE (plate, nullptr);
    auto& nameBox = plate->getNameBox();
    ASSERT_TRUE (nameBox.hasKeyboardFocus (true));

    // ドラムバス 強い, typed over the selected current name.
    const std::string typed = "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe3\x83\x90\xe3\x82\xb9 \xe5\xbc\xb7\xe3\x81\x84";
    const auto name = juce::String::fromUTF8 (typed.c_str());
    input.type (typed);
    ASSERT_EQ (nameBox.getText(), name);

    // Shown as typed: the field holds the glyphs, not the boxes of a face without them.
    const auto field = editor->getLocalArea (&nameBox, nameBox.getLocalBounds());
    const auto picture = [&] { return editor->createComponentSnapshot (field); };
    const auto shown = picture();
    nameBox.setText (vesk::test::missingGlyphsLike (name), false);
    const auto boxes = picture();
    nameBox.setText ({}, false);
    const auto blank = picture();
    nameBox.setText (name, false);
    vesk::test::expectRealGlyphs (shown, boxes, blank, shown.getBounds());

    input.key ("Return");
    EXPECT_EQ (plateIn (editor->getView()), nullptr);

    const auto file = kelvor::userPresetFolder().getChildFile (name + ".vesk");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_EQ (bar.getPresetName(), name);

    // A click on the name box opens the list, which holds the new preset.
    const auto nameBoxCentre = bar.localPointToGlobal (bar.nameBoxArea().getCentre().roundToInt());
    input.click (nameBoxCentre.x, nameBoxCentre.y);
    auto* browser = editor->getBrowser();
    ASSERT_NE (browser, nullptr);

    const auto listed = browser->visibleItems();
    EXPECT_TRUE (
        std::any_of (listed.begin(), listed.end(), [&name] (const auto& item) { return item.source == 1 && item.name == name; }));

    window.removeChildComponent (editor.get());
}
