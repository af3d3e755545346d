#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

namespace vesk::test
{
/** An RSA key pair made for tests only, as a feed publisher would hold it. */
struct FeedKeyPair
{
    juce::RSAKey publicKey, privateKey;
};

/** Two 2048-bit pairs and a 1024-bit one (too short for a feed key), all with the exponent
    65537: test keys, committed with the tests. */
const FeedKeyPair& testFeedKeys();
const FeedKeyPair& otherFeedKeys();
const FeedKeyPair& shortFeedKeys();

/** The signature of an object as the publisher makes it: the private key applied to the digest
    of the object's payload, in hexadecimal. */
juce::String signatureFor (const juce::var& object, const juce::RSAKey& privateKey);

/** A feed text as published: the JSON text as written, with "sig" added as its last property. */
juce::String signFeedText (const juce::String& jsonObjectText, const juce::RSAKey& privateKey);
}  // namespace vesk::test
