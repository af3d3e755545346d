/*
 * Provides fixed RSA key pairs for the feed tests, plus two helpers that sign the way a feed
 * publisher does. Each pair is parsed from its two texts the first time it is used and kept in a
 * function-local static. signatureFor builds the payload with signedPayload, digests it with
 * payloadDigest, applies the private key to that number and writes the result in hexadecimal.
 * signFeedText adds that signature as a last "sig" property to the JSON text, leaving the text's
 * own order and spacing untouched.
 */
#include "TestFeedKeys.h"

#include "services/SignedJson.h"

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    // TEST-ONLY key pairs, made once for these tests (exponent 65537, random primes) and published
    // with them: they sign nothing but test feeds. The product's own feed key is a build setting,
    // and its private half never enters this repository. Committed because making 2048-bit keys
    // with JUCE's BigInteger takes seconds in every test process.
    const char* const testKeyText[2] = {
        "10001,b056770fa9b905920cbcc45f5c9dc82c169ca32972e2ecb47ec3f757e6d0a6850328911cafc80ab33f3d5b0151"
        "9eb6c16d9a51485a29f9757e03aa6a3e2ed6aa4598581b4c978390473aab2232dd72a4cd2d21ecf3458a9d10164a322d"
        "ecbde9877b3d61c8df4b4f2a58abf2db615b9d22f316c5b7180854eb3b8768b7a27151ca3423652bd11075a717d5b20e"
        "a57109c6b138da91b486d2bf86c6e239db93f59242b6ea335162c3434a87b50968bce3a474bfc88b75392efb8ee6b3aa"
        "4d4ebcc8fa5b6b7e75cc010319a338f116ba17c20f74c1cc801d82da46281cff30d2a66bc61fd1291246ca9ddde1d54f"
        "07994566068b358224a6710945e4c209a711cf",
        "7b780f65a83124f55e75ce09f78f82d95bfbd142f46e6fcef1f3c4fc87611137913e965cbfb811c5f041c5b6e6af7ac7"
        "7536d83310eed2fcb17f5f938476c757f1e2f9ce2392f34bd29401bfb05dde280681d37f55d71b775e0c3d6765409eb9"
        "2563e556d28f86eba77aeeeadd310e34b883fd2df345a08fd525996a792a04ad55fdbd3aecb8afbf0a1d2e143c8f3c5e"
        "d443d02168f12fbebf2f59e1c0392abad45669a4d9e87e03d2785a102eb08f2b4efc77cf38bb8d44ef781ee339a78e5d"
        "cbe8ae6febea158c026a13e68c0741c5ffc5991b15111cc2986226dd6221c7e46a49660b5ddce5bc9cf52ece9cceb739"
        "11ef968b8424ef0f8c29f0c222faf401,b056770fa9b905920cbcc45f5c9dc82c169ca32972e2ecb47ec3f757e6d0a68"
        "50328911cafc80ab33f3d5b01519eb6c16d9a51485a29f9757e03aa6a3e2ed6aa4598581b4c978390473aab2232dd72a"
        "4cd2d21ecf3458a9d10164a322decbde9877b3d61c8df4b4f2a58abf2db615b9d22f316c5b7180854eb3b8768b7a2715"
        "1ca3423652bd11075a717d5b20ea57109c6b138da91b486d2bf86c6e239db93f59242b6ea335162c3434a87b50968bce"
        "3a474bfc88b75392efb8ee6b3aa4d4ebcc8fa5b6b7e75cc010319a338f116ba17c20f74c1cc801d82da46281cff30d2a"
        "66bc61fd1291246ca9ddde1d54f07994566068b358224a6710945e4c209a711cf"
    };

    // A second pair, whose signatures the test public key must reject.
    const char* const otherKeyText[2] = {
        "10001,b4ef3719aafcd29782e84b53e2c8ef0159df239d7735a860b3f8c8856733cd5b4d222410d1b3584c69b18a0ed2"
        "9a3921e6b79438680d28a0c2591973fa7b5d408ecbe8d8222654842c0bc1f6b7f963205f5b24eaf7da25fbccf4b91610"
        "69a36da44e8384407468fe517a2510700e34cdf70157adb2eaf89eaba5eed6744b05b62e72b5299ba176d7d25e469b74"
        "3521f5a0f41103b2905195d1250a0f272f704de3797654c799e404a8bbee008e3e5334e4275882842784899ab6af2d41"
        "e606071f5e7efa19d87f480074d666a37358bc03526918cf1a651dd15d240909029b71c96630e9d7249d5c4fc18ebdf6"
        "353c6180a707b5e08ed14e299efc5266bcd75d",
        "6a8461d5d499de889fe28d66271ecfc5e5d8bda8d82358ab0588b2d4067bb2abcb6f0bf872dbb861d3df573d7eb2986b"
        "e2ddb47eb892f6961d9442adca8a91cd8dc371a2bc0800bd8708acf9c83923284dbae4b30792ffc58b558f18f4349ca7"
        "d190ff4ffe7a09cd9ebddfd01b87e18257a60cae0fa4d114e84c599d1afd87b0498dc489ed79a2af943178507a36ae5b"
        "1ce8338168f43a93da17364e5ed763b87ad1ef88fcac8a5864bbe2710491a55ba2ecc630e6fa1d4c34cc7966dfc3a951"
        "63103069d945d064f5f9ec9500b0b043e9f2f2c006a30f0da17e40440159c9f97ec8664597048d068deaacd76f7fedd9"
        "96afd8e3eb71e30614d43fe07bb65f69,b4ef3719aafcd29782e84b53e2c8ef0159df239d7735a860b3f8c8856733cd5"
        "b4d222410d1b3584c69b18a0ed29a3921e6b79438680d28a0c2591973fa7b5d408ecbe8d8222654842c0bc1f6b7f9632"
        "05f5b24eaf7da25fbccf4b9161069a36da44e8384407468fe517a2510700e34cdf70157adb2eaf89eaba5eed6744b05b"
        "62e72b5299ba176d7d25e469b743521f5a0f41103b2905195d1250a0f272f704de3797654c799e404a8bbee008e3e533"
        "4e4275882842784899ab6af2d41e606071f5e7efa19d87f480074d666a37358bc03526918cf1a651dd15d240909029b7"
        "1c96630e9d7249d5c4fc18ebdf6353c6180a707b5e08ed14e299efc5266bcd75d"
    };

    // A shorter pair, for the checks that refuse short keys.
    const char* const shortKeyText[2] = {
        "10001,afce1cb164788cd7657eebbf401cababd881635fa4acb1f708c6a62924e0b04d32f6f17480b19a6c4624e90b85"
        "c4f234a70e2f02625946cb06a7e5d921f99b0928408d4a3172b0275ac9046d2f86f21c37ad99d1f6952213af4c6d7865"
        "b9c856204e5a730949cd5f0ea3c12ea4872ded72e34237a56ec813a8b5c7f601f93201",
        "2ac06387dbd7d8e014656decbf2979b1bb5f938bd19ed154328524290337c487b16a0dc377fc388235f889d76c7b3d2f"
        "02a4d757ac14ebbb396e20ddd17e426deb38d932816a8b0e3a08db92ff91c953e6b0bc6c5bb085c26df4eac9baa5d425"
        "61882aab7a104e5ac2ca67fe54caf63247902ea004b466c7443094bd3675eb45,afce1cb164788cd7657eebbf401caba"
        "bd881635fa4acb1f708c6a62924e0b04d32f6f17480b19a6c4624e90b85c4f234a70e2f02625946cb06a7e5d921f99b0"
        "928408d4a3172b0275ac9046d2f86f21c37ad99d1f6952213af4c6d7865b9c856204e5a730949cd5f0ea3c12ea4872de"
        "d72e34237a56ec813a8b5c7f601f93201"
    };

    // The first text becomes the public key and the second the private key, in FeedKeyPair's field
    // order.
    FeedKeyPair pairFrom (const char* const (&text)[2]) { return { juce::RSAKey (text[0]), juce::RSAKey (text[1]) }; }
}  // namespace

const FeedKeyPair& testFeedKeys()
{
    // Parsed once per process, on the first call; later calls return the same pair.
    static const auto keys = pairFrom (testKeyText);
    return keys;
}

const FeedKeyPair& otherFeedKeys()
{
    static const auto keys = pairFrom (otherKeyText);
    return keys;
}

const FeedKeyPair& shortFeedKeys()
{
    static const auto keys = pairFrom (shortKeyText);
    return keys;
}

juce::String signatureFor (const juce::var& object, const juce::RSAKey& privateKey)
{
    // The digest of the object's payload is held as a big integer, and applyToValue raises it to
    // the private exponent modulo the key's modulus, in place.
    auto value = tola::online::payloadDigest (tola::online::signedPayload (object));
    privateKey.applyToValue (value);
    // The signature text is that number written in base 16.
    return value.toString (16);
}

juce::String signFeedText (const juce::String& jsonObjectText, const juce::RSAKey& privateKey)
{
    // The text is parsed only to compute the signature; the returned feed keeps the original
    // spelling.
    const auto parsed = juce::JSON::parse (jsonObjectText);
    EXPECT_NE (parsed.getDynamicObject(), nullptr) << jsonObjectText;

    // Trailing whitespace is trimmed so the closing brace is the last character; dropping it
    // leaves the object open for one more property.
    const auto text = jsonObjectText.trimEnd();
    EXPECT_TRUE (text.endsWithChar ('}'));
    const auto inner = text.dropLastCharacters (1);
    // An object with no properties gets no comma: "{}" becomes {"sig": "…"}, while {"a": 1}
    // becomes {"a": 1, "sig": "…"}.
    const bool empty = inner.trim() == "{";

    // The signature covers the parsed object before "sig" is added to the text.
    return inner + (empty ? "" : ", ") + "\"sig\": \"" + signatureFor (parsed, privateKey) + "\"}";
}
}  // namespace vesk::test
