// Lists that follow at once, through the real window: a preset file that reaches the preset
// folder while the list is open, by any way, is listed and can be loaded; a hidden factory
// preset keeps its quick-start tile's settings line. Each case runs on an X display of its own.

#include "editor/VeskEditor.h"
#include "overlays/PresetBrowser.h"
#include "overlays/QuickStartPanel.h"
#include "platform/FactoryPresets.h"
#include "platform/PresetLists.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "support/MessagePump.h"
#include "support/UiEvents.h"
#include "support/WindowManagerAtoms.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
namespace keys = tola::settings::keys;

template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

class FollowingListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! vesk::test::ensureWindowManagerAtoms() || ! input.isValid())
            GTEST_SKIP() << "needs an X display with XTest";

        auto* settings = tola::settings::settingsFile();
        settings->setValue (keys::quickStartShown, true);  // no quick start of its own
        settings->setValue (keys::presetKeepOpen, true);

        processor = std::make_unique<VeskProcessor>();
        editor = std::make_unique<VeskEditor> (*processor);
        window.addAndMakeVisible (*editor);
        input.sync();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    /** Opens the preset list and types into its search box. */
    tola::PresetBrowser& openListShowing (const juce::String& search)
    {
        editor->showPresetBrowser (true);
        input.sync();
        auto* browser = editor->getBrowser();
        EXPECT_NE (browser, nullptr);
        auto* box = findChild<juce::TextEditor> (*browser);
        const auto centre = box->getScreenBounds().getCentre();
        input.click (centre.x, centre.y);
        input.type (search.toStdString());
        return *browser;
    }

    /** The screen point of a visible row's name, or none when no row of that name is shown. */
    static std::optional<juce::Point<int>> rowPoint (tola::PresetBrowser& browser, const juce::String& name)
    {
        const auto rows = browser.visibleItems();
        for (int i = 0; i < (int) rows.size() && i < browser.rowsShown(); ++i)
            if (rows[(size_t) i].name == name)
                return browser.localPointToGlobal (juce::Point<int> (400, 140 + 40 * i + 19));
        return std::nullopt;
    }

    vesk::test::ScratchHome home;
    vesk::test::DesktopWindow window { { 0, 0, 1000, 369 } };
    vesk::test::XTestInput input { [] { vesk::test::dispatchPendingMessages(); } };
    std::unique_ptr<VeskProcessor> processor;
    std::unique_ptr<VeskEditor> editor;
};

enum class Arrival
{
    fromTheTrash,  // renamed in from another folder of the same file system, as a restore does
    copiedIn       // written in place by a file manager's copy
};

struct ArrivalCase
{
    const char* name;
    Arrival arrival;
};

void PrintTo (const ArrivalCase& arrivalCase, std::ostream* os) { *os << arrivalCase.name; }

class PresetFileArrives : public FollowingListTest, public ::testing::WithParamInterface<ArrivalCase>
{
};
}  // namespace

// The file keeps its old time and its name was never seen in the folder: the open list shows
// it soon, and a click on its row loads it.
TEST_P (PresetFileArrives, WhileTheListIsOpenAndLoadsFromIt)
{
    ASSERT_EQ (processor->platform.savePresetAs ("Returning", {}, true), 0);
    const auto inFolder = kelvor::userPresetFile ("Returning");
    const auto elsewhere = home.folder().getChildFile (".local/share/Trash/files/Returning.vesk");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (inFolder.copyFileTo (elsewhere));
    ASSERT_TRUE (inFolder.deleteFile());
    ASSERT_TRUE (elsewhere.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (3)));
    processor->platform.loadPreset (0, false);

    auto& browser = openListShowing ("Returning");
    ASSERT_FALSE (rowPoint (browser, "Returning").has_value());

    if (GetParam().arrival == Arrival::fromTheTrash)
        ASSERT_EQ (std::rename (elsewhere.getFullPathName().toRawUTF8(), inFolder.getFullPathName().toRawUTF8()), 0);
    else
        ASSERT_TRUE (elsewhere.copyFileTo (inFolder));

    EXPECT_TRUE (vesk::test::pumpMessagesUntil ([&] { return rowPoint (browser, "Returning").has_value(); }, 2000))
        << "not listed while the list is open";

    const auto point = rowPoint (browser, "Returning");
    ASSERT_TRUE (point.has_value());
    input.click (point->x, point->y);
    EXPECT_TRUE (vesk::test::pumpMessagesUntil ([&] { return processor->platform.currentName() == "Returning"; }, 1000));
}

INSTANTIATE_TEST_SUITE_P (Ways, PresetFileArrives,
                          ::testing::Values (ArrivalCase { "putBackFromTheTrash", Arrival::fromTheTrash },
                                             ArrivalCase { "copiedIn", Arrival::copiedIn }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Hidden from the list through its row menu, "Kick In Punch" keeps its tile in the quick start,
// with the same settings line.
TEST_F (FollowingListTest, AHiddenPresetsTileKeepsItsSettingsLine)
{
    const juce::String name = "Kick In Punch";
    const auto& tiles = kelvor::quickStartTiles();
    int tile = -1;
    for (int i = 0; i < (int) tiles.size(); ++i)
        if (tiles[(size_t) i].presetName == name)
            tile = i;
    ASSERT_GE (tile, 0);

    editor->showQuickStart (true);
    input.sync();
    ASSERT_NE (editor->getQuickStart(), nullptr);
    const auto line = editor->getQuickStart()->getTiles()[(size_t) tile].summary;
    ASSERT_TRUE (line.isNotEmpty());
    editor->showQuickStart (false);
    input.sync();

    // The row's menu: Load, Add to favourites, Hide.
    auto& browser = openListShowing (name);
    const auto point = rowPoint (browser, name);
    ASSERT_TRUE (point.has_value());
    const auto windows = vesk::test::countMappedTopLevelWindowsOfThisProcess();
    input.click (point->x, point->y, 3);
    vesk::test::pumpMessagesUntil ([&] { return vesk::test::countMappedTopLevelWindowsOfThisProcess() > windows; }, 2000);
    for (int i = 0; i < 3; ++i)
        input.key ("Down");
    input.key ("Return");
    EXPECT_TRUE (vesk::test::pumpMessagesUntil ([&] { return kelvor::getHiddenPresets().contains (name); }, 2000))
        << "the row menu did not hide it";

    editor->showPresetBrowser (false);
    editor->showQuickStart (true);
    input.sync();
    ASSERT_NE (editor->getQuickStart(), nullptr);
    EXPECT_EQ (editor->getQuickStart()->getTiles()[(size_t) tile].summary, line);
}
