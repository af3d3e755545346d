#pragma once

#include "overlays/AboutInfo.h"
#include "kit/GlassKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tola
{
/** The product's "about" page, shown in a glass overlay at 960 x 420: the brand column on the
    left (monogram, wordmark, tagline), and on the right the version and update rows, the keys
    CHECK FOR UPDATES, MANUAL and the maker's site, the credit lines and the maker's logo.
    Everything comes in through the AboutInfo; the editor calls refresh when the update state
    changes. Message thread. */
class AboutCard : public juce::Component
{
public:
    struct Row
    {
        juce::String label, value;
        bool highlight = false;
    };

    explicit AboutCard (AboutInfo info);
    ~AboutCard() override;

    /** Reads the update state, rebuilds the rows, enables CHECK FOR UPDATES unless a check runs,
        lays the card out and repaints it. */
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

    const std::vector<Row>& getRows() const noexcept { return rows; }
    bool isBusy() const noexcept { return busy; }
    GlassButton& getCheckKey() noexcept { return checkKey; }
    GlassButton& getManualKey() noexcept { return manualKey; }
    GlassButton& getSiteKey() noexcept { return siteKey; }

    /** Where the keys open web pages (the owner sets it; nothing opens while it is empty). */
    std::function<void (const juce::String& url)> openUrl;

    /** Top of the first row. */
    int rowsTop() const;

    /** The brand column's boxes for the card's height: the monogram's (empty without one), the
        wordmark's (or the product name's) and the tagline's. */
    juce::Rectangle<float> monogramBox() const;
    juce::Rectangle<float> wordmarkBox() const;
    juce::Rectangle<float> taglineBox() const;

    /** The maker's logo (empty without one) and the box of credit line 0, 1 or 2. */
    juce::Rectangle<float> logoBox() const;
    juce::Rectangle<float> creditBox (int line) const;

    /** The site's host name as the site key names it ("tola.example.com"). */
    static juce::String siteNameOf (const juce::String& siteUrl);

    /** The three credit lines: the maker's credit with the year, the trademark line of the info,
        and the other trademarks' owners. */
    juce::StringArray creditLines() const;

    static constexpr int designWidth = 960, designHeight = 420;

private:
    void checkForUpdates();
    float contentWidth() const;

    AboutInfo info;
    AboutUpdate update;
    bool busy = false;
    juce::String statusText;
    std::vector<Row> rows;
    GlassButton checkKey { "CHECK FOR UPDATES", true };  // the main key, in the info's accent
    GlassButton manualKey { "MANUAL" };
    GlassButton siteKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutCard)
};
}  // namespace tola
