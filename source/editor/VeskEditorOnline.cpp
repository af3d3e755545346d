// The editor's side of the update check: its link's callbacks, the update alert and the About
// card's check.

#include "VeskEditor.h"

#include "AboutRecord.h"
#include "kit/Dialogs.h"
#include "kit/WebPages.h"
#include "overlays/AboutCard.h"
#include "platform/FolderLauncher.h"
#include "services/MakerSite.h"

#include <utility>

void VeskEditor::fillLinkCallbacks()
{
    link.updateChanged = [this]
    {
        refreshTopBar();
        if (aboutCard != nullptr)
            aboutCard->refresh();
    };

    // An answer the About card waits for goes to the card, once; the alert follows a newer version.
    link.showUpdate = [this] (const tola::online::UpdateInfo& info)
    {
        if (auto answer = std::exchange (pendingCheckResult, nullptr))
            answer ("Version " + info.latest + " is available.");

        showUpdateAlertFor (info);
    };

    link.toast = [this] (const juce::String& text)
    {
        if (auto answer = std::exchange (pendingCheckResult, nullptr))
            answer (text);
        else
            saveFlows->showMessage (text);
    };
}

void VeskEditor::showUpdateAlertFor (const tola::online::UpdateInfo& info)
{
    // DOWNLOAD only for an https link on the maker's own host.
    tola::showUpdateAlert (this, &menuLook, tola::online::updateAlertText (info), info.downloadUrl,
                           juce::URL (tola::online::makerSiteUrl()).getDomain(),
                           [] (const juce::String& url) { tola::openWebPage (url, kelvor::launchProcess); });
}

tola::AboutInfo VeskEditor::aboutCardInfo()
{
    auto info = kelvor::ui::aboutInfo();

    info.checkForUpdates =
        [safe = juce::Component::SafePointer<VeskEditor> (this)] (std::function<void (const juce::String&)> answer)
    {
        if (safe == nullptr)
            return;

        safe->pendingCheckResult = std::move (answer);
        safe->link.checkNow();
    };

    return info;
}
