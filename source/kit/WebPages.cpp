/*
 * Opens an https web page by starting xdg-open through the launcher; other addresses fail.
 */
#include "kit/WebPages.h"

#include "services/WebAddress.h"

namespace tola
{
bool openWebPage (const juce::String& url, const OpenLauncher& launch)
{
    if (! online::isHttpsAddress (url) || launch == nullptr)
        return false;

    return launch (juce::StringArray { "xdg-open", url });
}
}  // namespace tola
