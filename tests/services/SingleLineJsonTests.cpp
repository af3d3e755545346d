#include "services/SingleLineJson.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using tola::online::jsonNumberText;
using tola::online::toSingleLineJson;

std::string bytesOf (const juce::String& s) { return std::string (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

std::string singleLine (const juce::String& jsonText)
{
    const auto parsed = juce::JSON::parse (jsonText);
    EXPECT_FALSE (parsed.isVoid()) << jsonText;
    return bytesOf (toSingleLineJson (parsed));
}

TEST (SingleLineJson, StructureSeparatorsAndOrder)
{
    struct Case
    {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        { "{}", "{}" },
        { "[]", "[]" },
        { R"({ "z" : 1 , "a":2 })", R"({"z": 1, "a": 2})" },  // the text's order, not sorted
        { R"({"a": 1, "b": [true, false, null], "c": {"d": "x", "e": []}, "f": {}})",
          R"({"a": 1, "b": [true, false, null], "c": {"d": "x", "e": []}, "f": {}})" },
        { R"({"outer": {"inner": {"deep": [1, [2, [3, {}]]]}}, "n": null})",
          R"({"outer": {"inner": {"deep": [1, [2, [3, {}]]]}}, "n": null})" },
        { "[\n  1,\n  \"two\"\n]", R"([1, "two"])" },
        { R"({"a": 1, "a": 2})", R"({"a": 2})" },  // a repeated name keeps its first place
    };

    for (const auto& c : cases)
        EXPECT_EQ (singleLine (c.json), c.expected) << c.json;
}

TEST (SingleLineJson, EscapesControlCharactersAndWritesOtherCharactersAsUtf8)
{
    // Quote, backslash and the short escapes; other control characters (the bell among them)
    // as \u00XX in lower case; slash and DEL as they are; non-ASCII text as raw UTF-8, in names
    // too, characters beyond the basic plane included.
    juce::String text;
    for (const juce::juce_wchar c :
         { (juce::juce_wchar) '"', (juce::juce_wchar) '\\', (juce::juce_wchar) '/', (juce::juce_wchar) '\b',
           (juce::juce_wchar) '\f', (juce::juce_wchar) '\n', (juce::juce_wchar) '\r', (juce::juce_wchar) '\t',
           (juce::juce_wchar) 0x01, (juce::juce_wchar) 0x07, (juce::juce_wchar) 0x0b, (juce::juce_wchar) 0x1f,
           (juce::juce_wchar) 0x7f, (juce::juce_wchar) 0xe9, (juce::juce_wchar) 0x20ac, (juce::juce_wchar) 0x1d11e })
        text += juce::String::charToString (c);

    auto* object = new juce::DynamicObject();
    const juce::var holder (object);
    object->setProperty (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), text);

    EXPECT_EQ (bytesOf (toSingleLineJson (holder)), "{\"caf\xc3\xa9\": \"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u0007\\u000b\\u001f\x7f"
                                                    "\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\"}");

    // The same characters from the feed's escaped form, and raw UTF-8 in the feed text.
    EXPECT_EQ (singleLine (R"({"n": "\u00e9\u20ac \u0007"})"), "{\"n\": \"\xc3\xa9\xe2\x82\xac \\u0007\"}");
    EXPECT_EQ (singleLine (juce::String (juce::CharPointer_UTF8 ("{\"n\": \"\xf0\x9d\x84\x9e\"}"))),
               "{\"n\": \"\xf0\x9d\x84\x9e\"}");
}

TEST (SingleLineJson, NumbersAsJuce8WritesThemWithFifteenDecimals)
{
    struct Case
    {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        { 1.0, "1.0" },
        { -10.0, "-10.0" },
        { 0.5, "0.5" },
        { 0.1, "0.1" },
        { 1.01, "1.01" },
        { 0.0123, "0.0123" },
        { 0.1234567890123456789, "0.123456789012346" },  // rounded at the 15th decimal
        { 12.345678901234567, "12.345678901234567" },
        { 1234.5678, "1234.567800000000034" },  // 15 decimals show the binary value
        { 3.0000000000000004, "3.0" },
        { 2.5e-5, "0.000025" },
        { 0.00006, "0.00006" },
        { 1.0e-5, "1.0e-5" },
        { 0.000006, "6.0e-6" },
        { -3.7e-27, "-3.7e-27" },
        { 192000.0, "192000.0" },
        { 999999.5, "999999.5" },
        { 1234567.0, "1.234567e6" },
        { -12345678901234567.0, "-1.234567890123457e16" },
        { 1.0e40, "1.0e40" },
        { 0.0, "0.0" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (bytesOf (jsonNumberText (c.value)), c.expected) << c.value;
        EXPECT_EQ (bytesOf (toSingleLineJson (juce::var (c.value))), c.expected) << c.value;
    }

    EXPECT_EQ (bytesOf (toSingleLineJson (juce::var (std::numeric_limits<double>::infinity()))), "null");

    // Integers stay integers, 64-bit ones included; numbers in a feed keep their parsed kind.
    EXPECT_EQ (singleLine (R"({"i": 42, "n": -7, "big": 12345678901234, "d": 2.50, "e": 1e3, "f": 0.1234567890123456789})"),
               R"({"i": 42, "n": -7, "big": 12345678901234, "d": 2.5, "e": 1000.0, "f": 0.123456789012346})");
}

TEST (SingleLineJson, DiffersFromJuce7WhereJuce7IgnoresItsDecimalLimitOrEscapes)
{
    // Why the payload has its own writer: JUCE 7 writes these differently, and a signature
    // over JUCE 8's bytes would never verify.
    const juce::var manyDecimals (0.1234567890123456789);
    EXPECT_NE (juce::JSON::toString (manyDecimals, true, 15), toSingleLineJson (manyDecimals));

    const juce::var accented (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    EXPECT_EQ (juce::JSON::toString (accented, true, 15), "\"\\u00e9\"");
    EXPECT_EQ (bytesOf (toSingleLineJson (accented)), "\"\xc3\xa9\"");
}
}  // namespace
