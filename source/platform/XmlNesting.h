#pragma once

#include <cstddef>

namespace kelvor
{
/** Most '<' characters a document of ours may hold before it goes to JUCE's XML parser. The
    parser descends one call level (about 300 bytes of stack) per element level, and every level
    starts with a '<', so this bounds the nesting it can reach: a document of a few ten thousand
    nested elements would exhaust a thread's stack. A plug-in state holds about 150 tags, a
    preset file one. */
inline constexpr std::size_t maxXmlTags = 1024;

/** True when the UTF-8 text holds at most maxTags '<' characters. */
bool xmlTagCountWithin (const char* text, std::size_t numBytes, std::size_t maxTags = maxXmlTags) noexcept;
} // namespace kelvor
