/*
 * Checks signing and verification of the JSON update feed. signedPayload drops the top-level "sig"
 * and prints the rest on one line, and payloadDigest turns that text into a SHA-256 BigInteger.
 * verifySignedJson returns the parsed object only when the hex signature, under the public key,
 * gives back that digest. acceptableFeedKey refuses weak keys, and isJsonNestingWithin bounds
 * nesting before any parse. Keys and signing helpers come from TestFeedKeys, and a signed feed
 * carries its "sig" as the last property.
 */
#include "TestFeedKeys.h"
#include "services/JsonInputGuard.h"
#include "services/SignedJson.h"
#include "services/SingleLineJson.h"

#include <gtest/gtest.h>

namespace
{
using namespace tola::online;
using vesk::test::otherFeedKeys;
using vesk::test::signatureFor;
using vesk::test::signFeedText;
using vesk::test::testFeedKeys;

const char* const feedJson = R"({"product": "VESK", "latest": "1.1.0", "released": "2025-03-01", "critical": true,
 "download": {"win": "https://tola.example.com/dl/vesk-1.1.0.exe"},
 "notes": ["Faster Auto Set", "Caf\u00e9 \"quoted\" note"], "ratio": 0.123456789012346})";

bool verifies (const juce::String& text, const juce::RSAKey& key = testFeedKeys().publicKey)
{
    // Success is a var holding an object; any failure gives one without.
    return verifySignedJson (text, key).getDynamicObject() != nullptr;
}

// The feed text with one property's raw text (name and value as written) replaced.
juce::String withSig (const juce::String& feedText, const juce::String& newSigText)
{
    // Cuts at the last "sig" property and closes the object after it, so it expects "sig" to come
    // last in the text.
    const int at = feedText.lastIndexOf ("\"sig\": \"");
    return feedText.substring (0, at) + "\"sig\": \"" + newSigText + "\"}";
}

juce::String sigOf (const juce::String& feedText) { return juce::JSON::parse (feedText).getProperty ("sig", {}).toString(); }

TEST (SignedJson, PayloadIsTheObjectWithoutItsTopLevelSigOnOneLine)
{
    // Only the top-level, exact-case "sig" is dropped; the nested "sig" and "Sig" stay in the
    // payload.
    const auto object = juce::JSON::parse (R"({"b": 1, "sig": "00ff", "a": {"sig": "nested"}, "Sig": "other case"})");
    EXPECT_EQ (signedPayload (object), R"({"b": 1, "a": {"sig": "nested"}, "Sig": "other case"})");
    EXPECT_EQ (signedPayload (juce::JSON::parse (R"({"sig": "1"})")), "{}");
    // Anything but an object gives an empty payload.
    EXPECT_EQ (signedPayload (juce::JSON::parse ("[1, 2]")), "");
    EXPECT_EQ (signedPayload (juce::var (3)), "");

    // SHA-256 of "{}" is 44136fa3...1caaff8a; the digest reads it little-endian, so its first
    // byte is the number's least significant one.
    const auto digest = payloadDigest ("{}");
    EXPECT_EQ (digest.toString (16), "8affaa1cf660c010837ee71fc24ffb949e64e8f716ad46118a67b355a36f1344");
    // The digest is read as a non-negative number.
    EXPECT_FALSE (digest.isNegative());
}

TEST (SignedJson, AFeedSignedWithTheKeyVerifies)
{
    const auto& keys = testFeedKeys();
    // The test key itself must pass the strength check, or the verifications below would fail for
    // that reason alone.
    ASSERT_TRUE (acceptableFeedKey (keys.publicKey));

    const auto feed = signFeedText (feedJson, keys.privateKey);
    const auto result = verifySignedJson (feed, keys.publicKey);
    ASSERT_NE (result.getDynamicObject(), nullptr);
    EXPECT_EQ (result.getProperty ("latest", {}).toString(), "1.1.0");

    // An object with nothing but "sig" signs the payload {}.
    EXPECT_TRUE (verifies (signFeedText ("{}", keys.privateKey)));

    // Upper-case digits, and spaces or line breaks inside the hexadecimal text, are accepted.
    const auto sig = sigOf (feed);
    EXPECT_TRUE (verifies (withSig (feed, sig.toUpperCase())));
    // "\\n" and "\\r\\n" are JSON escapes, so the parsed signature text holds real line breaks as
    // well as spaces.
    EXPECT_TRUE (verifies (
        withSig (feed, "  " + sig.substring (0, 10) + " \\n" + sig.substring (10, 200) + "\\r\\n " + sig.substring (200))));
}

TEST (SignedJson, AnyChangedCharacterOfTheFeedFailsIt)
{
    const auto feed = signFeedText (feedJson, testFeedKeys().privateKey);
    ASSERT_TRUE (verifies (feed));

    // Every letter and digit of the text, the signature's own included, changed in turn. (The
    // feed's number has no digits beyond a double's precision: those would not reach the
    // payload, which holds the number, not its text.)
    int changed = 0;
    for (int i = 0; i < feed.length(); ++i)
    {
        const auto c = feed[i];
        if (! juce::CharacterFunctions::isLetterOrDigit (c))
            continue;

        // Each character gets a different letter or digit: z, Z and 9 step back, because c + 1
        // would leave the class.
        const juce::juce_wchar other = c == 'z' ? 'y' : c == 'Z' ? 'Y' : c == '9' ? '8' : (juce::juce_wchar) (c + 1);
        const auto altered = feed.substring (0, i) + juce::String::charToString (other) + feed.substring (i + 1);
        EXPECT_FALSE (verifies (altered)) << "position " << i << " in " << altered;
        ++changed;
    }
    // More than 600 changed positions shows that the loop covered the whole feed, signature
    // included.
    EXPECT_GT (changed, 600);

    // Added white space between tokens is no change of the payload; an added property is.
    EXPECT_TRUE (verifies (feed.replace (", \"latest\"", " ,\n\t\"latest\"")));
    EXPECT_FALSE (verifies (feed.replace ("{\"product\"", "{\"extra\": 0, \"product\"")));
}

TEST (SignedJson, ReorderedPropertiesFail)
{
    const auto& keys = testFeedKeys();
    const auto feed = signFeedText (R"({"product": "VESK", "latest": "1.1.0"})", keys.privateKey);
    ASSERT_TRUE (verifies (feed));

    // The same signature over the same properties in swapped order: the payload's order is part of
    // what is signed.
    const auto swapped = R"({"latest": "1.1.0", "product": "VESK", "sig": ")" + sigOf (feed) + "\"}";
    EXPECT_FALSE (verifies (swapped));
}

TEST (SignedJson, OnlyTheRightKeyVerifies)
{
    const auto feed = signFeedText (feedJson, testFeedKeys().privateKey);

    EXPECT_FALSE (verifies (feed, otherFeedKeys().publicKey));
    EXPECT_FALSE (verifies (signFeedText (feedJson, otherFeedKeys().privateKey)));
    EXPECT_FALSE (verifies (feed, juce::RSAKey()));  // no key built in
}

TEST (SignedJson, WeakKeysAreRefusedEvenForMatchingSignatures)
{
    // A small modulus and a small exponent: JUCE's own createKeyPair gives both.
    juce::RSAKey smallPublic, smallPrivate;
    // A 512-bit pair from JUCE's generator.
    juce::RSAKey::createKeyPair (smallPublic, smallPrivate, 512, nullptr, 0);
    const auto small = signFeedText (feedJson, smallPrivate);

    const auto& small65537 = vesk::test::shortFeedKeys();
    const auto exponent65537ButShort = signFeedText (feedJson, small65537.privateKey);

    // The signatures themselves match: the raw transform gives the digest back.
    for (const auto& [text, publicKey] :
         { std::pair { small, smallPublic }, std::pair { exponent65537ButShort, small65537.publicKey } })
    {
        // Applying the public key to the signature gives the digest back, so the refusal below
        // comes from the key check alone.
        auto value = parseSignatureHex (sigOf (text));
        publicKey.applyToValue (value);
        EXPECT_EQ (value, payloadDigest (signedPayload (juce::JSON::parse (text))));

        EXPECT_FALSE (acceptableFeedKey (publicKey));
        EXPECT_FALSE (verifies (text, publicKey));
    }

    // 2048 bits with an exponent other than 65537.
    const auto parts = keyParts (testFeedKeys().publicKey);
    // In JUCE's "exponent,modulus" hex form, "3" is exponent 3 and "10001" is 65537; only the
    // latter passes, on the same modulus.
    EXPECT_FALSE (acceptableFeedKey (juce::RSAKey ("3," + parts.modulus.toString (16))));
    EXPECT_TRUE (acceptableFeedKey (juce::RSAKey ("10001," + parts.modulus.toString (16))));
}

TEST (SignedJson, SignaturesOutsideTheKeysRangeAreRejectedBeforeTheKeyIsApplied)
{
    const auto& keys = testFeedKeys();
    const auto feed = signFeedText (feedJson, keys.privateKey);
    const auto sig = sigOf (feed);
    const auto modulus = keyParts (keys.publicKey).modulus;

    auto plusModulus = parseSignatureHex (sig);
    plusModulus += modulus;  // the same residue, so the raw transform alone would still match

    struct Case
    {
        juce::String sigText;
        const char* why;
    };
    // Every case is outside the range from 1 to just below the modulus, including text that parses
    // to zero.
    const Case cases[] = {
        { "", "empty" },
        { "0", "zero" },
        { "0000", "zero with leading zeros" },
        { "xyz", "no digit at all reads zero" },
        { "-" + sig, "negative" },
        { modulus.toString (16), "the modulus" },
        { plusModulus.toString (16), "signature plus the modulus" },
        { sig + sig, "longer than the modulus" },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (verifies (withSig (feed, c.sigText))) << c.why;

    // The unaltered signature still verifies, so the failures above come from the signature text
    // alone.
    EXPECT_TRUE (verifies (withSig (feed, sig)));
}

TEST (SignedJson, SigInAnotherCaseIsNoSignature)
{
    const auto& keys = testFeedKeys();
    const auto payload = juce::JSON::parse (R"({"product": "VESK"})");
    const auto sig = signatureFor (payload, keys.privateKey);

    // A signature under "Sig" or "SIG" is ignored, so the object has no signature.
    EXPECT_FALSE (verifies (R"({"product": "VESK", "Sig": ")" + sig + "\"}"));
    EXPECT_FALSE (verifies (R"({"product": "VESK", "SIG": ")" + sig + "\"}"));
    EXPECT_FALSE (verifies (R"({"Sig": ")" + signatureFor (juce::JSON::parse ("{}"), keys.privateKey) + "\"}"));

    // With both, the other-case property is part of the signed payload.
    const auto both = signFeedText (R"({"product": "VESK", "Sig": "anything"})", keys.privateKey);
    // "Sig" is an ordinary property here, inside the payload, so changing its value breaks the
    // signature.
    EXPECT_TRUE (verifies (both));
    EXPECT_FALSE (verifies (both.replace ("\"anything\"", "\"something\"")));
}

TEST (SignedJson, NonObjectsAndMalformedTextFail)
{
    const auto& keys = testFeedKeys();
    const auto sig = signatureFor (juce::JSON::parse ("{}"), keys.privateKey);

    // Empty text, non-JSON, an array, a number, an unclosed object and a numeric sig must all
    // fail.
    for (const auto& text : { juce::String(), juce::String ("not json"), juce::String ("[{\"sig\": \"" + sig + "\"}]"),
                              juce::String ("42"), juce::String ("{\"sig\": \"" + sig + "\""), juce::String ("{\"sig\": 0}") })
        EXPECT_FALSE (verifies (text)) << text;
}
TEST (JsonInputGuard, NestingIsCountedAsTheParserReadsIt)
{
    // Builds depth nested arrays around optional inner text.
    const auto nested = [] (int depth, const juce::String& inner = {})
    { return juce::String::repeatedString ("[", depth) + inner + juce::String::repeatedString ("]", depth); };

    struct Case
    {
        const char* what;
        juce::String text;
        bool within;
    };
    // With the limit at 32: sixteen arrays plus sixteen objects pass, seventeen objects fail.
    // Brackets in either kind of string, with escapes honoured, are text. Closed levels do not add
    // up, a stray closer does not lower the depth, and an unclosed string makes the rest text.
    const Case cases[] = {
        { "a feed", feedJson, true },
        { "32 levels", nested (32), true },
        { "33 levels", nested (33), false },
        { "objects count as well",
          nested (16, juce::String::repeatedString ("{\"a\": ", 16) + "1" + juce::String::repeatedString ("}", 16)), true },
        { "objects past the limit",
          nested (16, juce::String::repeatedString ("{\"a\": ", 17) + "1" + juce::String::repeatedString ("}", 17)), false },
        { "levels closed again do not add up", juce::String::repeatedString (nested (30) + ",", 100), true },
        { "brackets in strings are text", "[\"" + juce::String::repeatedString ("[{", 100) + "\"]", true },
        { "an escaped quote does not end a string", R"(["\"[[[[", 1])", true },
        { "brackets in single-quoted strings are text", "['" + juce::String::repeatedString ("[", 100) + "']", true },
        // The parser takes '"' inside a single-quoted string as text, so must the guard.
        { "a double quote inside single quotes", "['\"', " + nested (100) + "]", false },
        { "a single quote inside double quotes", "[\"'\", " + nested (100) + "]", false },
        { "60,000 unclosed levels", juce::String::repeatedString ("[", 60000), false },
        { "a stray closing bracket does not buy depth", "]]]]" + nested (33), false },
        { "an unclosed string ends the text", "[\"" + juce::String::repeatedString ("[", 100), true },
        { "empty", {}, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tola::isJsonNestingWithin (c.text), c.within) << c.what;

    EXPECT_EQ (tola::maxJsonNesting, 32);
}

TEST (SignedJson, ASignedFeedNestedTooDeeplyIsRefusedUnparsed)
{
    const auto& keys = testFeedKeys();
    const auto deep = [] (int depth)
    {
        // The outer object is one level, so deep (n) nests n levels in all.
        return R"({"product": "VESK", "extra": )" + juce::String::repeatedString ("[", depth - 1)
               + juce::String::repeatedString ("]", depth - 1) + "}";
    };

    // Exactly at the limit the signed feed verifies; one level more fails even with a valid
    // signature.
    EXPECT_TRUE (verifies (signFeedText (deep (32), keys.privateKey)));
    EXPECT_FALSE (verifies (signFeedText (deep (33), keys.privateKey)));

    // Far past any stack: refused before the parser sees it, whatever follows.
    EXPECT_FALSE (verifies (juce::String::repeatedString ("[", 60000)));
    // An unclosed run of 60000 levels must be refused before the parser reaches it.
    EXPECT_FALSE (verifies ("{\"sig\": \"00\", \"a\": " + juce::String::repeatedString ("{\"a\": ", 60000)));
}
}  // namespace
