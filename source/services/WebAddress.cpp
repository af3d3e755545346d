/*
 * Tests an address by its scheme prefix, the host juce::URL parses from it, and its characters.
 */
#include "services/WebAddress.h"

namespace tola::online
{
bool isHttpsAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("https://") && juce::URL (address).getDomain().isNotEmpty()
           && ! address.containsAnyOf (" \t\r\n");
}
}  // namespace tola::online
