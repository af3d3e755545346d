#pragma once

#include <juce_core/juce_core.h>

/** The maker's addresses and the update feed's key, fixed when the plug-in is built. */
namespace tola::online
{
/** The maker's web site: an https address without a trailing slash. */
juce::String makerSiteUrl();

/** The built-in update feed: the maker's site followed by "/updates/vesk.json". */
juce::String builtInFeedUrl();

/** The feed's public key as the framework's RSAKey text ("exponent,modulus" in hexadecimal);
    empty when the build was given none. */
juce::String feedPublicKeyText();
}  // namespace tola::online
