#include "services/XmlInputGuard.h"

#include <cstdint>
#include <cstring>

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
} // namespace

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

bool isSafeForXmlParser (const char* text, std::size_t numBytes, std::size_t maxTags) noexcept
{
    std::size_t tags = 0;
    bool inElements = false;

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

        if (++tags > maxTags)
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
        }
    }

    return true;
}
} // namespace tola
