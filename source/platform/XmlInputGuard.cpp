/*
 * Scans raw bytes before XML parsing and rejects text with more than maxTags '<' characters or
 * with a '<?' after the first element starts. Comments and declarations ('<!') do not end the
 * prolog.
 */
#include "platform/XmlInputGuard.h"

namespace kelvor
{
bool isSafeForXmlParser (const char* text, std::size_t numBytes, std::size_t maxTags) noexcept
{
    std::size_t tags = 0;
    bool inElements = false;

    for (std::size_t i = 0; i < numBytes; ++i)
    {
        if (text[i] != '<')
            continue;

        if (++tags > maxTags)
            return false;

        const char next = i + 1 < numBytes ? text[i + 1] : 0;

        if (next == '?')
        {
            if (inElements)
                return false;
        }
        else if (next != '!')
        {
            inElements = true;  // the document element begins: the prolog is over
        }
    }

    return true;
}
} // namespace kelvor
