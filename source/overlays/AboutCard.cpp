/*
 * Builds the about card from its AboutInfo and draws it. refresh turns the update state, a running
 * check and the last check's text into label and value rows, then lays out and repaints. The box
 * methods, resized and paint all work out positions from the card's size alone, so they agree:
 * rows are centred in the right-hand column, the keys sit under the last row, and the footer sits
 * 84 pixels above the bottom. An update check answers through a SafePointer, so the card may close
 * before the answer comes.
 */
#include "overlays/AboutCard.h"

#include "kit/Typefaces.h"
#include "kit/ThemeColours.h"

#include <cmath>
#include <utility>

namespace tola
{
namespace
{
    // The right-hand content starts at contentLeft, 40 pixels past the brand column, and ends 36
    // pixels short of the card's right edge.
    constexpr int brandWidth = 340;
    constexpr int contentLeft = 380;
    constexpr int rowHeight = 36;
    constexpr int keyHeight = 36, keyGap = 10;

    juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha (static_cast<juce::uint8> (alpha)); }

    // resized measures each key's label with this face, size and tracking to size the key.
    juce::Font keyFont() { return makeFont (2, 14.0f, 0.08f); }

    float brandCentre (int height) { return static_cast<float> (juce::jmax (height, 0)) / 2.0f; }
}  // namespace

//==============================================================================
AboutCard::AboutCard (AboutInfo aboutInfo) : info (std::move (aboutInfo)), siteKey (siteNameOf (info.siteUrl).toUpperCase())
{
    checkKey.setColour (glassAccentColourId, info.accent);
    checkKey.setTooltip ("Look for a newer version now");
    manualKey.setTooltip ("Open the user manual");
    siteKey.setTooltip ("Open " + siteNameOf (info.siteUrl) + " in your browser");

    checkKey.onClick = [this] { checkForUpdates(); };

    // A manual opener from the info wins. Otherwise the manual's address goes to openUrl. With
    // neither, the click does nothing.
    manualKey.onClick = [this]
    {
        if (info.openManual != nullptr)
            info.openManual();
        else if (info.manualUrl.isNotEmpty() && openUrl != nullptr)
            openUrl (info.manualUrl);
    };

    siteKey.onClick = [this]
    {
        if (openUrl != nullptr)
            openUrl (info.siteUrl);
    };

    for (auto* key : { &checkKey, &manualKey, &siteKey })
        addAndMakeVisible (key);

    refresh();
}

AboutCard::~AboutCard() = default;

void AboutCard::checkForUpdates()
{
    // A missing checker, or a check already running, makes the click do nothing, so checks never
    // overlap on one card.
    if (info.checkForUpdates == nullptr || busy)
        return;

    busy = true;
    statusText.clear();
    refresh();

    // The answer may come after the overlay has closed; then nobody is told.
    info.checkForUpdates (
        [safeThis = juce::Component::SafePointer<AboutCard> (this)] (const juce::String& text)
        {
            if (auto* card = safeThis.getComponent())
            {
                // The answer clears busy and becomes the status text, which refresh shows only
                // while the update state is still 0.
                card->busy = false;
                card->statusText = text;
                card->refresh();
            }
        });
}

void AboutCard::refresh()
{
    update = info.getUpdate != nullptr ? info.getUpdate() : AboutUpdate {};
    rows.clear();

    auto version = info.version;
    // e.g. version "1.2.0" with build 57 reads "1.2.0 (build 57)", followed by the separator and
    // "64-bit".
    if (info.buildNumber > 0)
        version << " (build " << info.buildNumber << ")";
    version << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << "64-bit";
    rows.push_back ({ "Version", version, false });

    // A running check wins over any stored state, and states 1 to 3 win over the check's own text.
    // Only state 2 is highlighted.
    if (busy)
        rows.push_back ({ "Updates", "Checking...", false });
    else if (update.state == 2)
        rows.push_back ({ "Updates", "Version " + update.version + " available", true });
    else if (update.state == 1)
        rows.push_back ({ "Updates", "Up to date", false });
    else if (update.state == 3)
        rows.push_back ({ "Updates", "Could not check", false });
    else if (statusText.isNotEmpty())
        rows.push_back ({ "Updates", statusText, false });
    else
        rows.push_back ({ "Updates", "Not checked", false });

    // Called directly because the number of rows moves the keys even when the card's size is
    // unchanged.
    checkKey.setEnabled (! busy);
    resized();
    repaint();
}

//==============================================================================
int AboutCard::rowsTop() const
{
    // Centres the rows plus 218 pixels for keys and footer, never starting above 52. e.g. height
    // 420 with 2 rows: (420 - 72 - 218) / 2 = 65, so the rows start at 117.
    const int n = static_cast<int> (rows.size());
    return juce::jmax ((getHeight() - rowHeight * n - 218) / 2, 0) + 52;
}

float AboutCard::contentWidth() const
{
    // Width 960 gives 960 - 380 - 36 = 544. A card narrower than 416 gives 0.
    return static_cast<float> (juce::jmax (juce::jmax (getWidth() - contentLeft, 0) - 36, 0));
}

void AboutCard::resized()
{
    int x = contentLeft;
    // With rows from 117 and two rows, the keys sit at 117 + 72 + 28 = 217. A hidden key takes no
    // room, and the visible ones close up from contentLeft.
    const int y = rowsTop() + rowHeight * static_cast<int> (rows.size()) + 28;

    for (auto* key : { &checkKey, &manualKey, &siteKey })
    {
        if (! key->isVisible())
            continue;

        const int width = static_cast<int> (std::ceil (keyFont().getStringWidthFloat (key->getButtonText()))) + 40;
        key->setBounds (x, y, width, keyHeight);
        x += width + keyGap;
    }
}

juce::Rectangle<float> AboutCard::monogramBox() const
{
    if (info.monogram == nullptr)
        return {};

    return { 36.0f, brandCentre (getHeight()) - 115.0f, 268.0f, 128.0f };
}

juce::Rectangle<float> AboutCard::wordmarkBox() const
{
    const float c = brandCentre (getHeight());
    // At height 420 the centre is 210. With a monogram (95 to 223) the wordmark starts at 249;
    // without one it is centred on its own, from 172.
    const float y = info.monogram != nullptr ? c - 115.0f + 154.0f : c - 38.0f;
    return { 36.0f, y, 268.0f, 40.0f };
}

juce::Rectangle<float> AboutCard::taglineBox() const { return { 12.0f, wordmarkBox().getY() + 56.0f, 316.0f, 20.0f }; }

juce::Rectangle<float> AboutCard::logoBox() const
{
    if (info.makerLogo == nullptr)
        return {};

    const auto bounds = info.makerLogo->getDrawableBounds();
    // The logo is 22 pixels tall and keeps its drawable's aspect: bounds of 100 x 50 give a width
    // of 44. A drawable of zero height gets width 0.
    const float width = bounds.getHeight() > 0.0f ? 22.0f * (bounds.getWidth() / bounds.getHeight()) : 0.0f;
    const float f = static_cast<float> (getHeight() - 84);
    return { static_cast<float> (contentLeft) + contentWidth() - width, f + 16.0f, width, 22.0f };
}

juce::Rectangle<float> AboutCard::creditBox (int line) const
{
    const float f = static_cast<float> (getHeight() - 84);
    return { static_cast<float> (contentLeft), f + 18.0f * static_cast<float> (line),
             contentWidth() - logoBox().getWidth() - 20.0f, 18.0f };
}

juce::String AboutCard::siteNameOf (const juce::String& siteUrl)
{
    const auto host = juce::URL (siteUrl).getDomain();
    return host.startsWithIgnoreCase ("www.") ? host.substring (4) : host;
}

juce::StringArray AboutCard::creditLines() const
{
    // The year comes from the compilation date, so it is the build's year, not the year the card
    // is shown.
    return { "DSP, modelling, panel and user interface by Tola DSP, " + juce::String (juce::Time::getCompilationDate().getYear()),
             info.trademarkLine, "All other trademarks are the property of their respective owners." };
}

//==============================================================================
void AboutCard::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const auto w = static_cast<float> (width), h = static_cast<float> (height);

    {
        // Clips to the card's rounded shape so the brand column's fills follow the 16-pixel
        // corners. The clip ends with this block.
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path card;
        card.addRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);
        g.reduceClipRegion (card);

        const juce::Rectangle<float> column (0.0f, 0.0f, static_cast<float> (brandWidth), h);
        g.setGradientFill (juce::ColourGradient (withAlphaByte (theme::menuTop, 235), 0.0f, 0.0f,
                                                 withAlphaByte (theme::surface, 140), static_cast<float> (brandWidth), h, false));
        g.fillRect (column);
        g.setGradientFill (juce::ColourGradient (withAlphaByte (theme::cream, 15), 0.0f, 0.0f, withAlphaByte (theme::cream, 0),
                                                 0.0f, h / 2.0f, false));
        g.fillRect (column);
        g.setColour (withAlphaByte (theme::cream, 26));
        g.fillRect (static_cast<float> (brandWidth - 1), 0.0f, 1.0f, h);
    }

    // Brand column.
    if (info.monogram != nullptr)
        info.monogram->drawWithin (g, monogramBox(), juce::RectanglePlacement::centred, 1.0f);

    if (info.wordmark != nullptr)
    {
        info.wordmark->drawWithin (g, wordmarkBox(), juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.setColour (theme::text);
        g.setFont (makeFont (3, 40.0f, 0.06f));
        g.drawText (info.productName, wordmarkBox(), juce::Justification::centred, false);
    }

    g.setColour (theme::textDim);
    g.setFont (makeFont (1, 15.0f, 0.16f));
    g.drawText (info.tagline, taglineBox(), juce::Justification::centred, false);

    // Information rows.
    const float cw = contentWidth();
    // Labels take 34% of the content width and values take the rest: 184.96 and 359.04 at width
    // 960.
    const float lw = 0.34f * cw;
    const auto left = static_cast<float> (contentLeft);
    float y = static_cast<float> (rowsTop());

    for (const auto& row : rows)
    {
        g.setColour (theme::textMuted);
        g.setFont (makeFont (1, 15.0f, 0.04f));
        g.drawText (row.label, juce::Rectangle<float> (left, y, juce::jmax (lw, 0.0f), static_cast<float> (rowHeight)),
                    juce::Justification::centredLeft, false);

        g.setColour (row.highlight ? theme::gold : theme::text);
        g.setFont (makeFont (1, 16.0f, 0.03f));
        // A long value is squeezed on its one line to no less than 90% of its width before it is
        // shortened.
        g.drawFittedText (
            row.value,
            juce::Rectangle<float> (left + lw, y, juce::jmax (cw - lw, 0.0f), static_cast<float> (rowHeight)).toNearestInt(),
            juce::Justification::centredLeft, 1, 0.9f);

        y += static_cast<float> (rowHeight);
        g.setColour (withAlphaByte (theme::cream, 23));
        g.fillRect (left, y - 1.0f, cw, 1.0f);
    }

    // Footer: the credit lines and the maker's logo.
    const float f = h - 84.0f;
    g.setColour (withAlphaByte (theme::cream, 26));
    g.fillRect (left, f - 12.0f, cw, 1.0f);

    if (info.makerLogo != nullptr)
        info.makerLogo->drawWithin (g, logoBox(), juce::RectanglePlacement::centred, 0.85f);

    g.setFont (makeFont (1, 13.0f, 0.03f));
    const auto lines = creditLines();

    // The first credit line is in the dim colour and the other two are muted. Each is shortened
    // with an ellipsis when it overruns its box beside the logo.
    for (int i = 0; i < lines.size(); ++i)
    {
        g.setColour (i == 0 ? theme::textDim : theme::textMuted);
        g.drawText (lines[i], creditBox (i), juce::Justification::centredLeft, true);
    }
}
}  // namespace tola
