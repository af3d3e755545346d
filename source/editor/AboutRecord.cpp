/*
 * Builds the about panel's record for VESK: its art, version, links and accent colour. It also
 * maps the update checker's state onto a numeric code, with the latest version when an update is
 * found.
 */
#include "AboutRecord.h"

#include "SvgDrawable.h"
#include "overlays/ProductColours.h"
#include "UserManual.h"
#include "services/MakerSite.h"

namespace kelvor::ui
{
namespace
{
    constexpr int buildNumber = 48;
}

tola::AboutInfo aboutInfo()
{
    tola::AboutInfo info;
    info.productName = "VESK";
    info.tagline = "TRANSIENT SHAPER";
    info.monogram = svgDrawable ("monogram-cream.svg");
    info.wordmark = svgDrawable ("wordmark-cream.svg");
    info.makerLogo = svgDrawable ("tola-horizontal-reversed.svg");
    info.version = JucePlugin_VersionString;
    info.buildNumber = buildNumber;
    info.trademarkLine = "VESK and Tola DSP are trademarks of Tola DSP.";
    info.manualUrl = manualPageUrl();
    info.siteUrl = tola::online::makerSiteUrl();
    info.accent = juce::Colour (colours::productAccent);
    // Asks the checker each time the callback runs, so the panel sees results that arrive later.
    info.getUpdate = [] { return currentAboutUpdate(); };
    info.openManual = [] { openManual(); };
    return info;
}

tola::AboutUpdate currentAboutUpdate (const tola::online::UpdateChecker& checker)
{
    using tola::online::UpdateState;

    // Checked before the state, so a found update always gives code 2 with its version; a state of
    // available without one falls to code 1, like upToDate.
    if (checker.isUpdateAvailable())
        return { 2, checker.info().latest };

    switch (checker.state())
    {
        case UpdateState::upToDate:
        case UpdateState::available:
            return { 1, {} };
        case UpdateState::failed:
            return { 3, {} };
        // Every other state gives 0 and no version.
        default:
            return { 0, {} };
    }
}

tola::AboutUpdate currentAboutUpdate() { return currentAboutUpdate (tola::online::UpdateChecker::instance()); }
}  // namespace kelvor::ui
