#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tola
{
/** The update state as the About card shows it. */
struct AboutUpdate
{
    int state = 0;         // 0 no result yet, 1 up to date, 2 a newer version, 3 the check failed
    juce::String version;  // the newer version when state is 2, else empty
};

/** Everything the About card shows and can do: the card knows no checker and no file system. */
struct AboutInfo
{
    juce::String productName;
    juce::String tagline;
    std::shared_ptr<juce::Drawable> monogram, wordmark, makerLogo;  // each may be null
    juce::String version;
    int buildNumber = 0;  // not shown when 0
    juce::String trademarkLine;
    juce::String manualUrl;
    juce::String siteUrl;
    juce::Colour accent;

    std::function<AboutUpdate()> getUpdate;
    std::function<void()> openManual;

    /** Starts a check; the result callback receives the text that answers it. The editor sets it. */
    std::function<void (std::function<void (const juce::String&)>)> checkForUpdates;
};
}  // namespace tola
