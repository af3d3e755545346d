#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

/** JSON objects that carry their own RSA signature in the property "sig": the raw RSA transform
    (no padding) of the SHA-256 digest of the object's other properties, written on one line. */
namespace tola::online
{
/** Parses the text; returns the object when it is a JSON object whose "sig" verifies with the
    key, else a void var. A text nested deeper than maxJsonNesting is refused unparsed. */
juce::var verifySignedJson (const juce::String& text, const juce::RSAKey& key);

/** True when the object's "sig" is a valid signature of its payload under the key. Rejected
    without applying the key: a key that acceptableFeedKey refuses, and a "sig" that is empty,
    zero, negative or not below the key's modulus. */
bool verifySignature (const juce::var& object, const juce::RSAKey& key);

/** The signed text: the object without its top-level "sig" (exact case) on one line, as
    toSingleLineJson writes it; empty when the var is not an object. */
juce::String signedPayload (const juce::var& object);

/** The SHA-256 digest of the payload's UTF-8 bytes as a little-endian number. */
juce::BigInteger payloadDigest (const juce::String& payload);

/** A feed key must be a public key with the exponent 65537 and a modulus of at least 2048 bits. */
bool acceptableFeedKey (const juce::RSAKey& key);

/** The exponent and the modulus of a key (the framework keeps them private). */
struct RsaKeyParts
{
    juce::BigInteger exponent, modulus;
};
RsaKeyParts keyParts (const juce::RSAKey& key);

/** Parses "sig" text as base 16: leading white space skipped, a leading '-' makes the number
    negative, hexadecimal digits append, every other character is skipped. */
juce::BigInteger parseSignatureHex (const juce::String& text);
}  // namespace tola::online
