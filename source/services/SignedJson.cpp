/*
 * Verifies JSON objects signed with a raw RSA transform. verifySignedJson bounds nesting and
 * parses the text, then verifySignature vets the key with acceptableFeedKey. It reads the hex
 * signature and bounds it below the modulus, applies the key, and compares the result with the
 * SHA-256 digest of signedPayload. keyParts recovers exponent and modulus by splitting the key's
 * text at its first comma and reading both halves as base 16.
 */
#include "services/SignedJson.h"

#include "services/JsonInputGuard.h"
#include "services/SingleLineJson.h"

namespace tola::online
{
namespace
{
    constexpr int minimumModulusBits = 2048;
    constexpr int feedKeyExponent = 65537;
}  // namespace

RsaKeyParts keyParts (const juce::RSAKey& key)
{
    const auto text = key.toString();
    RsaKeyParts parts;
    parts.exponent.parseString (text.upToFirstOccurrenceOf (",", false, false), 16);
    parts.modulus.parseString (text.fromFirstOccurrenceOf (",", false, false), 16);
    return parts;
}

bool acceptableFeedKey (const juce::RSAKey& key)
{
    if (! key.isValid())
        return false;

    const auto parts = keyParts (key);
    // getHighestBit counts from zero, so a 2048-bit modulus has highest bit 2047 and passes with
    // the added one.
    return parts.exponent == juce::BigInteger (feedKeyExponent) && ! parts.modulus.isNegative()
           && parts.modulus.getHighestBit() + 1 >= minimumModulusBits;
}

juce::BigInteger parseSignatureHex (const juce::String& text)
{
    juce::BigInteger value;
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-')
    {
        negative = true;
        ++p;
    }

    for (;;)
    {
        const auto c = p.getAndAdvance();
        if (c == 0)
            break;

        const int digit = juce::CharacterFunctions::getHexDigitValue (c);
        // Characters that are not hex digits are skipped, not refused; for example, "0a:ff" reads
        // as 0xaff.
        if (digit >= 0)
        {
            // Each digit shifts the value four bits before adding; for example, "ab" gives 0xa,
            // then 0xa * 16 + 0xb = 171.
            value <<= 4;
            value += digit;
        }
    }

    value.setNegative (negative);
    return value;
}

juce::String signedPayload (const juce::var& object)
{
    auto* source = object.getDynamicObject();
    if (source == nullptr)
        return {};

    auto* payload = new juce::DynamicObject();
    // The var holds the new object by reference count and keeps it alive while the payload is
    // built and written.
    const juce::var holder (payload);
    const auto& properties = source->getProperties();

    // Properties keep their stored order, and toSingleLineJson writes them in that order, so the
    // signed text depends on it.
    for (int i = 0; i < properties.size(); ++i)
        if (properties.getName (i).toString() != "sig")
            payload->setProperty (properties.getName (i), properties.getValueAt (i));

    return toSingleLineJson (holder);
}

juce::BigInteger payloadDigest (const juce::String& payload)
{
    const juce::SHA256 sha (payload.toRawUTF8(), payload.getNumBytesAsUTF8());
    juce::BigInteger value;
    value.loadFromMemoryBlock (sha.getRawData());
    return value;
}

bool verifySignature (const juce::var& object, const juce::RSAKey& key)
{
    const auto sigText = object.getProperty ("sig", {}).toString();
    if (sigText.isEmpty() || ! acceptableFeedKey (key))
        return false;

    auto value = parseSignatureHex (sigText);

    // RSAKey::applyToValue clears a value it cannot take (zero, negative) and, for a value at or
    // above the modulus, transforms it block by block; neither may ever match a digest.
    if (value.isZero() || value.isNegative() || value.compareAbsolute (keyParts (key).modulus) >= 0)
        return false;

    if (! key.applyToValue (value))
        return false;

    return value == payloadDigest (signedPayload (object));
}

juce::var verifySignedJson (const juce::String& text, const juce::RSAKey& key)
{
    // Checked before parsing: the parser's recursion would overflow the stack on deep nesting.
    if (! isJsonNestingWithin (text))
        return {};

    const auto parsed = juce::JSON::parse (text);

    // A text that parses to an array or a scalar is refused even when it carries a "sig".
    if (parsed.getDynamicObject() != nullptr && verifySignature (parsed, key))
        return parsed;

    return {};
}
}  // namespace tola::online
