/*
 * Returns the site address, the feed address and the feed key set at build time; a build lacking
 * either setting does not compile.
 */
#include "services/MakerSite.h"

#ifndef VESK_SITE_URL
#error "VESK_SITE_URL is a build setting"
#endif
#ifndef VESK_FEED_PUBLIC_KEY
#error "VESK_FEED_PUBLIC_KEY is a build setting"
#endif

namespace tola::online
{
juce::String makerSiteUrl() { return VESK_SITE_URL; }

juce::String builtInFeedUrl() { return makerSiteUrl() + "/updates/vesk.json"; }

juce::String feedPublicKeyText() { return VESK_FEED_PUBLIC_KEY; }
}  // namespace tola::online
