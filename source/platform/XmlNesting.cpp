/*
 * Counts every '<' byte, including those inside text or comments, and stops early once the count
 * passes maxTags.
 */
#include "platform/XmlNesting.h"

namespace kelvor
{
bool xmlTagCountWithin (const char* text, std::size_t numBytes, std::size_t maxTags) noexcept
{
    std::size_t tags = 0;

    for (std::size_t i = 0; i < numBytes; ++i)
        if (text[i] == '<' && ++tags > maxTags)
            return false;

    return true;
}
} // namespace kelvor
