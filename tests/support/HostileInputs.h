#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Inputs made to hurt a reader of outside data: the shapes that once hung, crashed or stalled
    the plug-in's readers, built at any size. */
namespace vesk::test
{
/** The text inside the framework's binary XML wrapping, as a host hands a state back: the marker
    "VC2!", the text's length (little-endian), the text and a zero byte. */
inline std::vector<std::uint8_t> wrappedAsState (const std::string& text)
{
    std::vector<std::uint8_t> bytes { 'V', 'C', '2', '!' };

    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<std::uint8_t> ((text.size() >> shift) & 0xff));

    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

/** An element of the given tag holding `levels` elements nested inside each other. */
inline std::string nestedElements (const std::string& tag, int levels)
{
    std::string text = "<" + tag + ">";
    text.reserve (static_cast<std::size_t> (levels) * 7 + 2 * tag.size() + 5);

    for (int i = 0; i < levels; ++i)
        text += "<a>";

    for (int i = 0; i < levels; ++i)
        text += "</a>";

    return text + "</" + tag + ">";
}

/** An empty element of the given tag with `count` attributes "a0", "a1"... each set to "1"; with
    sameName every one is called "a". */
inline std::string elementWithAttributes (const std::string& tag, int count, bool sameName = false)
{
    std::string text = "<" + tag;
    text.reserve (static_cast<std::size_t> (count) * 12 + tag.size() + 3);

    for (int i = 0; i < count; ++i)
        text += sameName ? std::string (" a=\"1\"") : " a" + std::to_string (i) + "=\"1\"";

    return text + "/>";
}
}  // namespace vesk::test
