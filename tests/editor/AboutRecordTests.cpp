/*
 * Tests the about card's data and the user-manual opener: embedded SVG logos looked up by exact
 * name, the fixed product record, how update-check outcomes become the card's state and version,
 * and which program arguments open the manual. A recording launcher captures argument lists
 * instead of starting programs, except in the last test, which runs real commands. ScratchHome
 * gives each test its own home folder and settings file.
 */
#include "../services/ScratchHome.h"
#include "../services/TestFeedKeys.h"
#include "editor/AboutRecord.h"
#include "editor/SvgDrawable.h"
#include "editor/UserManual.h"
#include "services/MakerSite.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <gtest/gtest.h>

namespace
{
using vesk::test::ScratchHome;
using vesk::test::signFeedText;
using vesk::test::testFeedKeys;

TEST (SvgDrawable, BuildsEmbeddedLogosAndNothingElse)
{
    // Each of these embedded logos must build into a drawable with non-empty bounds.
    for (const auto* name : { "monogram-cream.svg", "wordmark-cream.svg", "tola-horizontal-reversed.svg" })
    {
        const auto drawable = kelvor::ui::svgDrawable (name);
        ASSERT_NE (drawable, nullptr) << name;
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << name;
    }

    // Absent, a different letter case, and assets that are not SVG text.
    for (const auto* name : { "", "missing.svg", "Monogram-Cream.svg", "bg_1x.jpg", "ui_layout.json" })
        EXPECT_EQ (kelvor::ui::svgDrawable (name), nullptr) << name;
}

TEST (AboutRecord, TheProductsInfo)
{
    const auto info = kelvor::ui::aboutInfo();

    EXPECT_EQ (info.productName, "VESK");
    EXPECT_EQ (info.tagline, "TRANSIENT SHAPER");
    EXPECT_NE (info.monogram, nullptr);
    EXPECT_NE (info.wordmark, nullptr);
    EXPECT_NE (info.makerLogo, nullptr);
    EXPECT_EQ (info.version, "1.0.3");
    EXPECT_EQ (info.buildNumber, 48);
    EXPECT_TRUE (info.trademarkLine.contains ("VESK") && info.trademarkLine.contains ("Tola DSP"));
    EXPECT_EQ (info.siteUrl, tola::online::makerSiteUrl());
    EXPECT_EQ (info.manualUrl, tola::online::makerSiteUrl() + "/vesk/manual");
    EXPECT_TRUE (info.siteUrl.startsWith ("https://"));
    EXPECT_EQ (info.accent, juce::Colour (0xFFF0B04A));
    EXPECT_TRUE (info.getUpdate != nullptr && info.openManual != nullptr);
    EXPECT_TRUE (info.checkForUpdates == nullptr);  // the editor's to set
}

TEST (AboutRecord, TheUpdateStateAsTheCardShowsIt)
{
    ScratchHome home;
    // The checker reads its feed address from the settings, so one is stored in the scratch home
    // first.
    tola::settings::settingsFile()->setValue (tola::settings::keys::updateUrl, "https://feed.example.com/updates/vesk.json");

    // Signs a feed naming the given latest version with the test private key, which the checker's
    // matching public key accepts.
    const auto feed = [] (const juce::String& latest)
    { return signFeedText (R"({"product": "VESK", "latest": ")" + latest + R"("})", testFeedKeys().privateKey); };

    tola::online::UpdateChecker checker { testFeedKeys().publicKey };
    juce::String response;
    // The fetcher returns whatever response holds, so each step only sets that string; an empty
    // string is a failed fetch.
    checker.fetcher = [&response] (const juce::URL&, const juce::String&, int, int) { return response; };

    struct Step
    {
        const char* what;
        juce::String response;
        int state;
        juce::String version;
    };

    // The steps run in order and build on each other. A failure with nothing newer known shows
    // state 3. Once 1.0.4 has been seen, a failure keeps state 2 and 1.0.4, until an up-to-date
    // answer clears both.
    const Step steps[] = {
        { "up to date", feed ("1.0.3"), 1, {} },       { "failed", {}, 3, {} },
        { "newer", feed ("1.0.4"), 2, "1.0.4" },       { "a failure keeps the newer version", {}, 2, "1.0.4" },
        { "up to date again", feed ("1.0.3"), 1, {} },
    };

    const auto before = kelvor::ui::currentAboutUpdate (checker);
    EXPECT_EQ (before.state, 0);
    EXPECT_EQ (before.version, "");

    for (const auto& step : steps)
    {
        response = step.response;
        checker.check (true);

        const auto shown = kelvor::ui::currentAboutUpdate (checker);
        EXPECT_EQ (shown.state, step.state) << step.what;
        EXPECT_EQ (shown.version, step.version) << step.what;
    }
}

/** Records every launch and answers with the next of the given results (true when none is left). */
struct RecordingLauncher
{
    juce::Array<juce::StringArray> launches;
    juce::Array<bool> results;

    // The launcher logs each argument list and returns the next queued result, or true once the
    // queue is empty. It captures this, so the recorder must outlive its calls.
    kelvor::ui::OpenLauncher launcher()
    {
        return [this] (const juce::StringArray& arguments)
        {
            launches.add (arguments);
            return results.isEmpty() ? true : results.removeAndReturn (0);
        };
    }
};

TEST (UserManual, TheFileWhenItOpensElseTheManualPage)
{
    ScratchHome home;
    const auto candidates = kelvor::ui::manualFileCandidates();
    ASSERT_EQ (candidates.size(), 2);
    EXPECT_EQ (candidates[0], home.folder().getChildFile ("Documents/Tola DSP/VESK/VESK-User-Manual.pdf"));
    EXPECT_EQ (candidates[1], juce::File ("/usr/Tola DSP/VESK/VESK-User-Manual.pdf"));

    const juce::StringArray page { "xdg-open", tola::online::makerSiteUrl() + "/vesk/manual" };
    const juce::StringArray file { "xdg-open", candidates[0].getFullPathName() };

    {
        RecordingLauncher launch;  // no manual installed
        kelvor::ui::openManual (launch.launcher());
        EXPECT_EQ (launch.launches, juce::Array<juce::StringArray> { page });
    }

    // A folder of that name is not the manual.
    ASSERT_TRUE (candidates[0].createDirectory());
    {
        RecordingLauncher launch;
        kelvor::ui::openManual (launch.launcher());
        EXPECT_EQ (launch.launches, juce::Array<juce::StringArray> { page });
    }

    ASSERT_TRUE (candidates[0].deleteRecursively());
    // A file with content at the first candidate counts as the manual, so it is opened directly
    // and the page is not.
    ASSERT_TRUE (candidates[0].replaceWithText ("%PDF-1.4"));
    {
        RecordingLauncher launch;
        kelvor::ui::openManual (launch.launcher());
        EXPECT_EQ (launch.launches, juce::Array<juce::StringArray> { file });
    }
    {
        RecordingLauncher launch;  // nothing on this system opens a PDF
        // The queued false makes the file launch fail, so openManual falls back to the page: two
        // launches, file then page.
        launch.results.add (false);
        kelvor::ui::openManual (launch.launcher());
        EXPECT_EQ (launch.launches, (juce::Array<juce::StringArray> { file, page }));
    }
}

TEST (UserManual, OnlyHttpsAddressesReachTheBrowser)
{
    RecordingLauncher launch;

    // Each refused value returns false before the launcher is ever called, as the empty log below
    // confirms.
    for (const auto* refused : { "", "http://tola.example.com/vesk/manual", "file:///etc/passwd", "https://",
                                 "javascript:alert(1)", "https://tola.example.com/a b", "--help" })
        EXPECT_FALSE (tola::openWebPage (refused, launch.launcher())) << refused;

    EXPECT_TRUE (launch.launches.isEmpty());

    // The scheme check ignores letter case, and the address is passed on unchanged as the opener's
    // argument.
    EXPECT_TRUE (tola::openWebPage ("HTTPS://tola.example.com/vesk/manual", launch.launcher()));
    const juce::StringArray expected { "xdg-open", "HTTPS://tola.example.com/vesk/manual" };
    EXPECT_EQ (launch.launches, juce::Array<juce::StringArray> { expected });
}

TEST (UserManual, TheLauncherReportsWhatTheProgramDid)
{
    // These run real programs: a zero exit gives true, while a nonzero exit, a program that cannot
    // start, or an empty argument list gives false.
    EXPECT_TRUE (kelvor::ui::runOpener ({ "true" }));
    EXPECT_FALSE (kelvor::ui::runOpener ({ "false" }));
    EXPECT_FALSE (kelvor::ui::runOpener ({ "vesk-no-such-program" }));  // forks, then fails to start
    EXPECT_FALSE (kelvor::ui::runOpener ({}));

    // Still running when the wait ends: a viewer in the foreground, taken as opened.
    const auto start = juce::Time::getMillisecondCounter();
    // sleep outlives the wait, so the call must return within openerWaitMs plus one second, well
    // before sleep itself ends.
    EXPECT_TRUE (kelvor::ui::runOpener ({ "sleep", "3" }));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) kelvor::ui::openerWaitMs + 1000);
}
}  // namespace
