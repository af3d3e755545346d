#include "services/XmlInputGuard.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace tola
{
namespace
{
    int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';

        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;

        return -1;
    }

    /** The code point of the UTF-8 sequence at text[i], stepping i over it. The text has been
        checked to be valid UTF-8. */
    std::uint32_t nextCodePoint (const char* text, std::size_t numBytes, std::size_t& i) noexcept
    {
        const auto lead = static_cast<unsigned char> (text[i++]);

        if (lead < 0x80)
            return lead;

        const int extra = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : 1);
        std::uint32_t code = lead & (0x3fu >> extra);

        for (int k = 0; k < extra && i < numBytes; ++k)
            code = (code << 6) | (static_cast<unsigned char> (text[i++]) & 0x3fu);

        return code;
    }

    bool isUnicodeScalar (std::uint32_t c) noexcept { return c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

    /** Whether the numeric character reference at text[i] ("&#") is one the parser reads safely.
        This follows JUCE 7's reader: up to 8 hex digits after "&#x", up to 12 characters of any
        kind after "&#" and a digit, each until ';'. It steps over the character that stops a hex
        reference, the terminating zero too, and appends whatever code the characters add up to,
        which for a code beyond Unicode makes a string that later reads run past. */
    bool isSafeCharacterReference (const char* text, std::size_t numBytes, std::size_t i) noexcept
    {
        i += 2;

        if (i < numBytes && (text[i] == 'x' || text[i] == 'X'))
        {
            std::uint32_t code = 0;
            int digits = 0;

            for (++i; i < numBytes && text[i] != ';'; ++i)
            {
                const int digit = hexValue (text[i]);

                if (digit < 0 || ++digits > 8)
                    break;

                code = (code << 4) | static_cast<std::uint32_t> (digit);
            }

            return i < numBytes && isUnicodeScalar (code);
        }

        if (i >= numBytes || text[i] < '0' || text[i] > '9')
            return true;  // not a numeric reference: the parser keeps the '&' as text

        // Each character counts with its whole code, whatever it is.
        std::int64_t code = 0;

        for (int characters = 0; i < numBytes && text[i] != ';' && ++characters <= 12;)
            code = code * 10 + (static_cast<std::int64_t> (nextCodePoint (text, numBytes, i)) - '0');

        if (i >= numBytes)
            return true;  // cut off by the end: the parser appends nothing

        return isUnicodeScalar (static_cast<std::uint32_t> (static_cast<std::int32_t> (code)));
    }

    bool isXmlNameStart (std::uint32_t c) noexcept
    {
        return c == ':' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xd6)
               || (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff) || (c >= 0x370 && c <= 0x37d)
               || (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d) || (c >= 0x2070 && c <= 0x218f)
               || (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff) || (c >= 0xf900 && c <= 0xfdcf)
               || (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
    }

    bool isXmlNameBody (std::uint32_t c) noexcept
    {
        return isXmlNameStart (c) || c == '-' || c == '.' || c == 0xb7 || (c >= '0' && c <= '9') || (c >= 0x300 && c <= 0x36f)
               || (c >= 0x203f && c <= 0x2040);
    }

    /** A character the parser may take into a name: its own ASCII set, and any other character
        (it takes the letters and digits among them; a wider set only refuses more). */
    bool mayBeInName (unsigned char c) noexcept
    {
        return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    bool isXmlSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    /** What the reads of one document's start tags count together, against the limits. */
    class DocumentScan
    {
    public:
        DocumentScan (const char* textToScan, std::size_t size, const XmlLimits& limits) noexcept
            : text (textToScan), numBytes (size), valueWorkAllowed (limits.valueWork + 4096 * static_cast<std::uint64_t> (size)),
              // Our documents' start tags are read once each: a text that sends these reads
              // over the same stretch again and again (a long value or comment holding
              // thousands of tags) is refused rather than read over and over.
              readAllowed (4 * static_cast<std::uint64_t> (size) + 4096)
        {
        }

        const char* const text;
        const std::size_t numBytes;

        /** An attribute the parser builds, named by text[start, end); false past the limit on
            different names. */
        bool noteAttributeName (std::size_t start, std::size_t end) noexcept
        {
            const auto length = end - start;
            std::uint32_t hash = 2166136261u;

            for (auto k = start; k < end; ++k)
                hash = (hash ^ static_cast<unsigned char> (text[k])) * 16777619u;

            for (auto slot = hash % names.size();; slot = (slot + 1) % names.size())
            {
                auto& name = names[slot];

                if (name.length == 0)
                {
                    if (++differentNames > maxXmlAttributeNames)
                        return false;

                    name = { start, length };
                    return true;
                }

                if (name.length == length && std::memcmp (text + name.start, text + start, length) == 0)
                    return true;
            }
        }

        /** A value the parser builds from this many pieces over this many bytes; false past the
            limit on the work they take. */
        bool noteValue (std::uint64_t pieces, std::uint64_t length) noexcept
        {
            valueWork += pieces * length;
            return valueWork <= valueWorkAllowed;
        }

        /** Bytes one start tag's read went over; false past the budget for all of them. */
        bool noteRead (std::size_t bytes) noexcept
        {
            read += bytes;
            return read <= readAllowed;
        }

    private:
        struct Name
        {
            std::size_t start = 0, length = 0;
        };

        // Twice the most names kept: the probes stay short.
        std::array<Name, 2 * maxXmlAttributeNames> names {};
        std::size_t differentNames = 0;
        std::uint64_t valueWork = 0, read = 0;
        const std::uint64_t valueWorkAllowed, readAllowed;
    };

    /** Reads JUCE 7's XML parser's way through one start tag, from just after its '<', and
        says whether every name the parser would build there (the element's and its
        attributes') is a name XML allows: the parser takes names that XML does not (one
        starting with a digit, '-' or '.') and builds them anyway, and the framework's own
        check on names objects. Stops where the parser would stop reading names. */
    class StartTagNames
    {
    public:
        StartTagNames (DocumentScan& scanToUse, std::size_t afterBracket) noexcept
            : scan (scanToUse), text (scan.text), numBytes (scan.numBytes), i (afterBracket)
        {
        }

        /** Also false when the tag takes the document past a limit. */
        bool areValid() noexcept
        {
            const auto start = i;
            const bool valid = read();
            return scan.noteRead (i - start) && valid;
        }

    private:
        DocumentScan& scan;
        const char* text;
        std::size_t numBytes, i;
        bool nameValid = false;
        std::size_t attributes = 0;

        bool read() noexcept
        {
            if (! readName())
            {
                // The parser allows a gap after the '<'.
                if (! skipSpaceAndComments())
                    return true;

                if (! readName())
                    return true;  // no element: the parser reports a missing tag name
            }

            if (! nameValid)
                return false;

            for (;;)
            {
                if (! skipSpaceAndComments() || at ('>') || (at ('/') && next() == '>'))
                    return true;

                const auto nameStart = i;

                if (! readName())
                    return true;  // the parser reports an illegal character

                const bool valid = nameValid;
                const auto nameEnd = i;

                if (! skipSpaceAndComments() || ! at ('='))
                    return true;

                ++i;

                if (! skipSpaceAndComments() || (! at ('"') && ! at ('\'')))
                    return true;

                // The parser builds this attribute.
                if (! valid || ++attributes > maxXmlAttributesPerElement || ! scan.noteAttributeName (nameStart, nameEnd))
                    return false;

                const auto valueStart = i;
                std::uint64_t pieces = 0;
                const bool closed = skipQuotedValue (pieces);

                if (! scan.noteValue (pieces, i - valueStart))
                    return false;

                if (! closed)
                    return true;
            }
        }

        bool at (char c) const noexcept { return i < numBytes && text[i] == c; }
        char next() const noexcept { return i + 1 < numBytes ? text[i + 1] : 0; }

        void skipSpace() noexcept
        {
            while (i < numBytes && isXmlSpace (text[i]))
                ++i;
        }

        /** Steps to the end of the text (false) or past the first occurrence of the marker. */
        bool skipPast (const char* marker, std::size_t length) noexcept
        {
            for (; i + length <= numBytes; ++i)
            {
                if (std::memcmp (text + i, marker, length) == 0)
                {
                    i += length;
                    return true;
                }
            }

            i = numBytes;
            return false;
        }

        /** White space, comments and processing instructions, as the parser skips them between
            attributes; false at the end of the text. */
        bool skipSpaceAndComments() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (i >= numBytes)
                    return false;

                if (text[i] != '<')
                    return true;

                if (numBytes - i >= 4 && std::memcmp (text + i, "<!--", 4) == 0)
                {
                    i += 4;

                    if (! skipPast ("-->", 3))
                        return false;
                }
                else if (next() == '?')
                {
                    i += 2;

                    if (! skipPast ("?>", 2))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        /** Steps over a run of name characters; false when there is none. */
        bool readName() noexcept
        {
            const auto start = i;
            nameValid = true;

            while (i < numBytes && mayBeInName (static_cast<unsigned char> (text[i])))
            {
                const bool first = i == start;
                const auto c = nextCodePoint (text, numBytes, i);
                nameValid = nameValid && (first ? isXmlNameStart (c) : isXmlNameBody (c));
            }

            return i > start;
        }

        /** Steps over an attribute's value as the parser reads it (entities included, which can
            take it past a quote), counting the pieces the parser builds it from: each run of
            characters and each entity; false when the text ends first. */
        bool skipQuotedValue (std::uint64_t& pieces) noexcept
        {
            const char quote = text[i++];
            bool inRun = false;

            while (i < numBytes)
            {
                if (text[i] == quote)
                {
                    ++i;
                    return true;
                }

                if (text[i] == '&')
                {
                    ++pieces;
                    inRun = false;

                    if (! skipEntity())
                        return false;
                }
                else
                {
                    pieces += inRun ? 0 : 1;
                    inRun = true;
                    ++i;
                }
            }

            return false;
        }

        bool startsWithIgnoringCase (const char* word, std::size_t length) const noexcept
        {
            if (numBytes - i < length)
                return false;

            for (std::size_t k = 0; k < length; ++k)
            {
                auto c = text[i + k];

                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char> (c - 'A' + 'a');

                if (c != word[k])
                    return false;
            }

            return true;
        }

        bool skipEntity() noexcept
        {
            ++i;

            for (const auto* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = std::strlen (known);

                if (startsWithIgnoringCase (known, length))
                {
                    i += length;
                    return true;
                }
            }

            if (at ('#'))
            {
                ++i;

                if (at ('x') || at ('X'))
                {
                    ++i;

                    for (int digits = 0; i < numBytes && text[i] != ';'; ++i)
                        if (hexValue (text[i]) < 0 || ++digits > 8)
                            break;

                    if (i >= numBytes)
                        return false;

                    nextCodePoint (text, numBytes, i);  // the parser steps over whatever stopped it
                    return true;
                }

                if (i < numBytes && text[i] >= '0' && text[i] <= '9')
                {
                    for (int characters = 0; i < numBytes && text[i] != ';' && ++characters <= 12;)
                        nextCodePoint (text, numBytes, i);

                    if (i >= numBytes)
                        return false;

                    nextCodePoint (text, numBytes, i);  // the ';', or the character past the limit
                    return true;
                }

                return true;  // the parser keeps the '&' and goes on after the '#'
            }

            const auto* semicolon = static_cast<const char*> (std::memchr (text + i, ';', numBytes - i));

            if (semicolon == nullptr)
            {
                i = numBytes;  // read to the end
                return false;
            }

            i = static_cast<std::size_t> (semicolon - text) + 1;
            return true;
        }
    };

    /** Whether the parser reads any element at all: only when the first thing after a byte-order
        mark, white space, comments and processing instructions is a '<'. Otherwise it returns
        nothing without reading a name. */
    bool startsWithAnElement (const char* text, std::size_t numBytes) noexcept
    {
        std::size_t i = numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;

        for (;;)
        {
            while (i < numBytes && isXmlSpace (text[i]))
                ++i;

            const char* end = nullptr;

            if (numBytes - i >= 4 && std::memcmp (text + i, "<!--", 4) == 0)
                end = "-->", i += 4;
            else if (numBytes - i >= 2 && std::memcmp (text + i, "<?", 2) == 0)
                end = "?>", i += 2;
            else
                return i < numBytes && text[i] == '<';

            const auto length = std::strlen (end);

            while (i + length <= numBytes && std::memcmp (text + i, end, length) != 0)
                ++i;

            if (i + length > numBytes)
                return false;

            i += length;
        }
    }
}  // namespace

bool isValidUtf8 (const char* chars, std::size_t numBytes) noexcept
{
    const auto* text = reinterpret_cast<const unsigned char*> (chars);

    for (std::size_t i = 0; i < numBytes;)
    {
        const unsigned lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        std::uint32_t codePoint = 0;

        if ((lead & 0xe0) == 0xc0)
            length = 2, codePoint = lead & 0x1f;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, codePoint = lead & 0x0f;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, codePoint = lead & 0x07;
        else
            return false;

        if (numBytes - i < length)
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (text[i + k] & 0x3f);
        }

        const std::uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };

        if (codePoint < smallest[length] || ! isUnicodeScalar (codePoint))
            return false;

        i += length;
    }

    return true;
}

bool isSafeForXmlParser (const char* text, std::size_t numBytes, const XmlLimits& limits) noexcept
{
    std::size_t tags = 0;
    bool inElements = false;
    const bool readsNames = startsWithAnElement (text, numBytes);
    DocumentScan scan (text, numBytes, limits);

    for (std::size_t i = 0; i < numBytes; ++i)
    {
        if (text[i] == '&' && i + 1 < numBytes)
        {
            if (text[i + 1] == '#' && ! isSafeCharacterReference (text, numBytes, i))
                return false;

            // The parser takes "&<...;" in text for an unknown entity and parses its name as
            // XML of its own, where a cut reference at the name's end reads past it.
            if (text[i + 1] == '<')
                return false;
        }

        if (text[i] != '<')
            continue;

        if (++tags > limits.tags)
            return false;

        const char next = i + 1 < numBytes ? text[i + 1] : 0;

        if (next == '?')
        {
            if (inElements)
                return false;
        }
        else if (next == '!')
        {
            if (numBytes - i >= 9 && std::memcmp (text + i, "<!DOCTYPE", 9) == 0)
                return false;
        }
        else
        {
            inElements = true;  // the document element begins: the prolog is over

            if (readsNames && next != '/' && ! StartTagNames (scan, i + 1).areValid())
                return false;
        }
    }

    return true;
}
}  // namespace tola
