/*
 * Tests the about card's rows, update check, link keys, layout and painting. CardFixture builds a
 * card whose getUpdate reads a field the test sets, and whose checkForUpdates stores the answer
 * callback rather than calling it. Each test decides when a check ends and with what text, then
 * reads rows, key states, boxes or snapshot pixels. Clicks go through triggerClick followed by a
 * message pump, because the key's handler runs only once the queue is dispatched.
 */
#include "../services/MessagePump.h"
#include "overlays/AboutCard.h"
#include "kit/Typefaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using tola::AboutCard;
using tola::AboutInfo;
using tola::AboutUpdate;
using vesk::test::dispatchPendingMessages;

/** A drawable of the given size standing in for a logo. */
std::shared_ptr<juce::Drawable> box (float width, float height)
{
    auto d = std::make_shared<juce::DrawableRectangle>();
    d->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, width, height)));
    d->setFill (juce::Colours::white);
    return d;
}

AboutInfo sampleInfo()
{
    AboutInfo info;
    info.productName = "VESK";
    info.tagline = "TRANSIENT SHAPER";
    info.monogram = box (128.0f, 128.0f);
    info.wordmark = box (200.0f, 40.0f);
    info.makerLogo = box (88.0f, 22.0f);
    info.version = "1.0.3";
    info.buildNumber = 48;
    info.trademarkLine = "VESK and Tola DSP are trademarks of Tola DSP.";
    info.manualUrl = "https://tola.example.com/vesk/manual";
    info.siteUrl = "https://www.tola.example.com";
    info.accent = juce::Colour (0xFFF0B04A);
    return info;
}

/** A card at its design size whose update state, check and page opening the test controls. */
struct CardFixture
{
    // The lambdas capture this, so the fixture must stay at the address where it was built for as
    // long as the card can call them.
    explicit CardFixture (AboutInfo info = sampleInfo())
    {
        info.getUpdate = [this] { return shownUpdate; };
        // The answer is kept, not called, so the check stays running until the test invokes
        // pendingAnswer.
        info.checkForUpdates = [this] (std::function<void (const juce::String&)> answer)
        {
            ++checks;
            pendingAnswer = std::move (answer);
        };
        card = std::make_unique<AboutCard> (std::move (info));
        // openUrl is replaced after construction, so links are recorded in opened instead of
        // reaching a browser.
        card->openUrl = [this] (const juce::String& url) { opened.add (url); };
        card->setSize (AboutCard::designWidth, AboutCard::designHeight);
    }

    // Index 1 is the Updates row; at() throws if the card has fewer than two rows.
    const AboutCard::Row& updatesRow() const { return card->getRows().at (1); }

    void click (juce::Button& key)
    {
        key.triggerClick();
        // triggerClick only posts the click, so the handler runs during this dispatch.
        dispatchPendingMessages();
    }

    AboutUpdate shownUpdate;
    int checks = 0;
    std::function<void (const juce::String&)> pendingAnswer;
    juce::StringArray opened;
    std::unique_ptr<AboutCard> card;
};

TEST (AboutCard, TheRowsFollowTheInfoAndTheUpdateState)
{
    // The separator is built from explicit UTF-8 bytes so the expected string matches the card's
    // text exactly.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    // Build 0 drops the "(build N)" part from the version row, leaving only the version and the
    // separator.
    for (const auto build : { 48, 0 })
    {
        auto info = sampleInfo();
        info.buildNumber = build;
        AboutCard card (std::move (info));

        ASSERT_EQ (card.getRows().size(), 2u);
        EXPECT_EQ (card.getRows()[0].label, "Version");
        EXPECT_EQ (card.getRows()[0].value, build > 0 ? "1.0.3 (build 48)" + dot + "64-bit" : "1.0.3" + dot + "64-bit");
        EXPECT_FALSE (card.getRows()[0].highlight);
        EXPECT_EQ (card.getRows()[1].value, "Not checked");  // no getUpdate at all
    }

    struct Case
    {
        AboutUpdate update;
        const char* value;
        bool highlight;
    };

    const Case cases[] = {
        { { 0, {} }, "Not checked", false },
        { { 1, {} }, "Up to date", false },
        { { 2, "1.1.0" }, "Version 1.1.0 available", true },
        { { 3, {} }, "Could not check", false },
    };

    // One card is reused; refresh re-reads shownUpdate through getUpdate for each case.
    CardFixture f;

    for (const auto& c : cases)
    {
        f.shownUpdate = c.update;
        f.card->refresh();
        EXPECT_EQ (f.updatesRow().label, "Updates");
        EXPECT_EQ (f.updatesRow().value, c.value);
        EXPECT_EQ (f.updatesRow().highlight, c.highlight) << c.value;
    }
}

TEST (AboutCard, ACheckRunsOnceAndShowsItsAnswer)
{
    CardFixture f;
    auto& key = f.card->getCheckKey();

    f.click (key);
    f.click (key);  // pressed again while the first check runs: the key is off

    // Only the first click started a check.
    EXPECT_EQ (f.checks, 1);
    EXPECT_TRUE (f.card->isBusy());
    EXPECT_FALSE (key.isEnabled());
    EXPECT_EQ (f.updatesRow().value, "Checking...");

    // The check was dropped and the checker still has no result: the answer's text is shown.
    const juce::String failure = "Could not check for updates. Check the connection and try again later.";
    // std::exchange empties pendingAnswer before calling it, so the next click stores a fresh
    // answer and this one cannot run twice.
    std::exchange (f.pendingAnswer, nullptr) (failure);
    EXPECT_FALSE (f.card->isBusy());
    EXPECT_TRUE (key.isEnabled());
    EXPECT_EQ (f.updatesRow().value, failure);

    // A check that reached the feed and failed: the state wins over the answer's text.
    f.click (key);
    EXPECT_EQ (f.checks, 2);
    // The state is changed before the answer arrives; the card shows the state's text, not the
    // answer's.
    f.shownUpdate = { 3, {} };
    std::exchange (f.pendingAnswer, nullptr) (failure);
    EXPECT_EQ (f.updatesRow().value, "Could not check");

    f.shownUpdate = { 2, "1.1.0" };
    f.click (key);
    // The answer text differs from the row text, which shows the row is built from the update
    // state.
    std::exchange (f.pendingAnswer, nullptr) ("Version 1.1.0 is available.");
    EXPECT_EQ (f.updatesRow().value, "Version 1.1.0 available");
    EXPECT_TRUE (f.updatesRow().highlight);
}

TEST (AboutCard, AnAnswerAfterTheCardClosedIsDropped)
{
    CardFixture f;
    f.click (f.card->getCheckKey());
    ASSERT_NE (f.pendingAnswer, nullptr);

    // The card is destroyed while its answer is still held; the test passes if the late call does
    // not crash.
    f.card.reset();
    f.pendingAnswer ("Up to date");  // finds no card, does nothing
    SUCCEED();
}

TEST (AboutCard, WithoutACheckTheKeyDoesNothing)
{
    auto info = sampleInfo();
    // sampleInfo sets no checkForUpdates, so a click starts nothing and leaves the key enabled.
    AboutCard card (std::move (info));
    card.getCheckKey().triggerClick();
    dispatchPendingMessages();

    EXPECT_FALSE (card.isBusy());
    EXPECT_TRUE (card.getCheckKey().isEnabled());
    EXPECT_EQ (card.getRows()[1].value, "Not checked");
}

TEST (AboutCard, TheManualAndSiteKeysOpenTheirPages)
{
    {
        CardFixture f;
        EXPECT_EQ (f.card->getSiteKey().getButtonText(), "TOLA.EXAMPLE.COM");
        EXPECT_EQ (f.card->getSiteKey().getTooltip(), "Open tola.example.com in your browser");
        EXPECT_EQ (f.card->getManualKey().getTooltip(), "Open the user manual");
        EXPECT_EQ (f.card->getCheckKey().getTooltip(), "Look for a newer version now");

        f.click (f.card->getSiteKey());
        f.click (f.card->getManualKey());  // no openManual: the manual page
        EXPECT_EQ (f.opened, juce::StringArray ("https://www.tola.example.com", "https://tola.example.com/vesk/manual"));
    }
    {
        auto info = sampleInfo();
        int manuals = 0;
        // With openManual set, the manual key calls it and opens no URL.
        info.openManual = [&manuals] { ++manuals; };
        CardFixture f (std::move (info));
        f.click (f.card->getManualKey());
        EXPECT_EQ (manuals, 1);
        EXPECT_TRUE (f.opened.isEmpty());
    }
    {
        auto info = sampleInfo();
        // With neither openManual nor a manualUrl, the manual key opens nothing.
        info.manualUrl = {};
        CardFixture f (std::move (info));
        f.click (f.card->getManualKey());
        EXPECT_TRUE (f.opened.isEmpty());
    }
}

TEST (AboutCard, TheKeysSitInARowBelowTheRows)
{
    CardFixture f;
    const auto font = tola::makeFont (2, 14.0f, 0.08f);
    // Expected key width is the label's width in this font, rounded up, plus 40.
    const auto width = [&font] (const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)) + 40; };

    // (420 - 2 rows of 36 - 218) / 2 + 52 = 117; the keys 28 below the last row.
    EXPECT_EQ (f.card->rowsTop(), 117);
    // The keys' top 217 is rowsTop 117, plus two rows of 36, plus the 28 gap.
    EXPECT_EQ (f.card->getCheckKey().getBounds(), juce::Rectangle<int> (380, 217, width ("CHECK FOR UPDATES"), 36));
    // Neighbouring keys are 10 apart.
    EXPECT_EQ (f.card->getManualKey().getBounds().getPosition(), juce::Point<int> (f.card->getCheckKey().getRight() + 10, 217));
    EXPECT_EQ (f.card->getManualKey().getWidth(), width ("MANUAL"));
    EXPECT_EQ (f.card->getSiteKey().getX(), f.card->getManualKey().getRight() + 10);

    // A hidden key leaves no gap.
    f.card->getManualKey().setVisible (false);
    // resized is called by hand so the keys are laid out again after the visibility change.
    f.card->resized();
    EXPECT_EQ (f.card->getSiteKey().getX(), f.card->getCheckKey().getRight() + 10);

    // A card too short for its content keeps the rows 52 from the top.
    f.card->setSize (960, 200);
    // The formula gives (200 - 72 - 218) / 2 + 52 = 7 here, so rowsTop is held at 52.
    EXPECT_EQ (f.card->rowsTop(), 52);
}

TEST (AboutCard, MissingLogosMoveTheBrandAndWidenTheCredits)
{
    struct Case
    {
        bool monogram, wordmark, logo;
        float wordmarkTop;  // the card's centre is 210
        float creditWidth;  // 960 - 380 - 36 = 544 wide, less the logo and 20
    };

    // The block is centred on 210. With a monogram it spans 95 to 249 + 76 = 325; without one, 172
    // to 248. The 76 is the wordmark's 56 offset to the tagline plus the tagline's 20 height.
    // Without a maker logo only the 20 is taken off the credit width, giving 524.
    const Case cases[] = {
        { true, true, true, 249.0f, 544.0f - 88.0f - 20.0f },
        { false, true, true, 172.0f, 544.0f - 88.0f - 20.0f },
        { true, false, false, 249.0f, 524.0f },
        { false, false, false, 172.0f, 524.0f },
    };

    for (const auto& c : cases)
    {
        auto info = sampleInfo();
        if (! c.monogram)
            info.monogram = nullptr;
        if (! c.wordmark)
            info.wordmark = nullptr;
        if (! c.logo)
            info.makerLogo = nullptr;

        AboutCard card (std::move (info));
        card.setSize (960, 420);

        EXPECT_EQ (card.monogramBox(),
                   c.monogram ? juce::Rectangle<float> (36.0f, 95.0f, 268.0f, 128.0f) : juce::Rectangle<float>());
        EXPECT_EQ (card.wordmarkBox(), juce::Rectangle<float> (36.0f, c.wordmarkTop, 268.0f, 40.0f));
        EXPECT_EQ (card.taglineBox(), juce::Rectangle<float> (12.0f, c.wordmarkTop + 56.0f, 316.0f, 20.0f));
        // 836 = 960 - 36 - 88, so the logo ends 36 from the right edge.
        EXPECT_EQ (card.logoBox(), c.logo ? juce::Rectangle<float> (836.0f, 352.0f, 88.0f, 22.0f) : juce::Rectangle<float>());

        for (int line = 0; line < 3; ++line)
            EXPECT_EQ (card.creditBox (line),
                       juce::Rectangle<float> (380.0f, 336.0f + 18.0f * (float) line, c.creditWidth, 18.0f));
    }
}

TEST (AboutCard, PaintedKeysAndValues)
{
    CardFixture f;
    f.shownUpdate = { 2, "1.1.0" };
    f.card->refresh();

    // Scale 1 makes snapshot pixels line up with component coordinates.
    const auto snapshot = [&f] { return f.card->createComponentSnapshot (f.card->getLocalBounds(), true, 1.0f); };
    const auto keyFill = [&f] (const juce::Image& image)
    {
        const auto key = f.card->getCheckKey().getBounds();
        return image.getPixelAt (key.getX() + 12, key.getCentreY() - 10);  // inside the fill, clear of the text
    };

    const auto idle = snapshot();
    EXPECT_EQ (keyFill (idle).getAlpha(), 255);
    // The idle fill matches the red and green channels of the accent set in sampleInfo.
    EXPECT_NEAR (keyFill (idle).getRed(), 0xF0, 2);
    EXPECT_NEAR (keyFill (idle).getGreen(), 0xB0, 2);

    // While a check runs the key is drawn at 40 %.
    f.click (f.card->getCheckKey());
    // 102 is 40 % of 255.
    EXPECT_NEAR (keyFill (snapshot()).getAlpha(), 102, 2);

    // The highlighted value is drawn in its pale gold somewhere in the Updates row.
    std::exchange (f.pendingAnswer, nullptr) ("Version 1.1.0 is available.");
    const auto image = snapshot();
    // The label column is 34 % of 544, so lw is 184 and values start at x = 564.
    const int lw = (int) (0.34f * 544.0f);
    bool gold = false;

    // Rows 153 to 189 are the Updates row: rowsTop 117 plus one row of 36, then 36 more.
    for (int y = 153; y < 189 && ! gold; ++y)
        for (int x = 380 + lw; x < 380 + lw + 200 && ! gold; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            gold = p.getAlpha() > 200 && std::abs (p.getRed() - 0xF5) < 8 && std::abs (p.getGreen() - 0xDE) < 8
                   && std::abs (p.getBlue() - 0xAE) < 8;
        }

    EXPECT_TRUE (gold);
}
}  // namespace
