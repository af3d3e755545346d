#pragma once

#include <cstddef>
#include <cstdint>

namespace tola
{
/** What a document of ours may hold before it goes to JUCE 7's XML parser. Past these the
    parser's stack or time would grow without bound, or faster than the document does. */
struct XmlLimits
{
    /** Most '<' characters. The parser descends one call level (about 300 bytes of stack) per
        element level, and every level starts with a '<', so this bounds the nesting it can
        reach: a document of a few ten thousand nested elements would exhaust a thread's stack.
        A plug-in state holds about 150 tags, a preset file one, the settings file one per key. */
    std::size_t tags = 1024;

    /** Work allowed for building attribute values, beyond 4096 per byte of the document. The
        parser builds a value piece by piece (a run of characters, a character reference), and
        JUCE's string measures and copies itself whole for every piece: a value costs about its
        pieces times its length, which grows with the square of the value. Counted as that
        product over every value; a unit is a few picoseconds, so the default allows about 50
        microseconds plus 13 per kilobyte. The settings file needs more: a long favourites list
        is one value with a reference per line break. */
    std::uint64_t valueWork = std::uint64_t (1) << 24;
};

/** Most attributes one element may hold: a preset holds 18, a state's root 4. JUCE reads an
    attribute by its index by walking the list from its start. */
inline constexpr std::size_t maxXmlAttributesPerElement = 256;

/** Most different attribute names one document may use: a state uses 8, a preset 18, the
    settings file 2. The parser keeps every name in the process's sorted pool of names, where
    each new one costs time by the size of the pool. */
inline constexpr std::size_t maxXmlAttributeNames = 256;

/** Strict UTF-8: no stray continuation bytes, overlong forms, surrogates or code points past
    U+10FFFF, and no sequence cut off at the end. JUCE's decoder reads past the end of a text
    whose last sequence is cut off. */
bool isValidUtf8 (const char* text, std::size_t numBytes) noexcept;

/** Whether JUCE 7's XML parser may be given this text, which must be valid UTF-8. Texts on which the parser fails
    instead of reporting an error are refused:
    - more '<' characters, attributes in one element, different attribute names or work for
      the attribute values than the limits allow (nesting deep enough to exhaust the stack,
      time that grows faster than the text);
    - a processing instruction ("<?") after the first element has begun: followed by text inside
      an element, the parser loops forever;
    - a numeric character reference ("&#...") that is cut off by the end of the text or stands
      for no Unicode character: the parser reads past the text, or makes a string that later
      reads run past;
    - "&<": the parser reads the text up to the next ';' as an entity name and parses that as
      XML of its own, again past its end;
    - a document type declaration: its entities take the parser through the same unchecked
      character codes, and no document of ours has one;
    - a name XML does not allow where the parser reads the name of an element or attribute
      after a '<' (one starting with a digit, '-' or '.', for example): the parser builds it
      anyway and the framework's check on names objects. Once the text starts with an element
      every '<' counts, also one inside a comment, so a comment holding such a tag is refused
      too; a text that does not start with an element is never read for names.
    Our own documents have none of these: the only processing instruction is the XML declaration
    at the start, and the writer's character references are all valid. */
bool isSafeForXmlParser (const char* text, std::size_t numBytes, const XmlLimits& limits = {}) noexcept;
}  // namespace tola
