#include "services/StateBytes.h"

#include "services/XmlInputGuard.h"

#include <unordered_set>

namespace tola
{
namespace
{
    constexpr std::uint32_t binaryXmlMagic = 0x21324356;  // "VC2!", the framework's binary XML marker

    std::uint32_t littleEndian32 (const unsigned char* p)
    {
        return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
               | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
    }

    /** True when an element or one inside it has two attributes that a value tree would hold
        under one name. Each element's attributes are taken as the value tree takes them (the
        framework's own conversion, "base64:" names decoded), in one pass. */
    bool repeatsAnAttribute (const juce::XmlElement& element)
    {
        juce::NamedValueSet properties;
        properties.setFromXmlAttributes (element);

        // Names are pooled: one name, one address.
        std::unordered_set<const void*> seen;
        seen.reserve (static_cast<size_t> (properties.size()));

        for (const auto& property : properties)
            if (! seen.insert (property.name.getCharPointer().getAddress()).second)
                return true;

        for (const auto* child : element.getChildIterator())
            if (repeatsAnAttribute (*child))
                return true;

        return false;
    }
}  // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, std::size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9 || sizeInBytes > maxStateBytes)
        return nullptr;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto length = littleEndian32 (bytes + 4);

    if (littleEndian32 (bytes) != binaryXmlMagic || length == 0 || (length & 0x80000000u) != 0)
        return nullptr;

    const auto* chars = reinterpret_cast<const char*> (bytes + 8);
    auto numBytes = std::min (static_cast<std::size_t> (length), sizeInBytes - 8);

    // The framework's text ends at a zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (chars, 0, numBytes)))
        numBytes = static_cast<std::size_t> (zero - chars);

    if (numBytes == 0 || ! isValidUtf8 (chars, numBytes) || ! isSafeForXmlParser (chars, numBytes))
        return nullptr;

    auto last = numBytes;

    while (last > 0 && juce::CharacterFunctions::isWhitespace (chars[last - 1]))
        --last;

    if (last == 0 || chars[last - 1] != '>')
        return nullptr;

    auto xml = juce::parseXML (juce::String::fromUTF8 (chars, static_cast<int> (numBytes)));
    return xml != nullptr && ! repeatsAnAttribute (*xml) ? std::move (xml) : nullptr;
}
}  // namespace tola
