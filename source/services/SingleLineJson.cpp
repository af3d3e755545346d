/*
 * Writes a juce::var as JSON on one line. write walks the value recursively, writeString escapes
 * strings, and doubles go through jsonNumberText. jsonNumberText picks scientific or fixed form by
 * magnitude and trims the result with shortenFloatText. Array items and object members are
 * separated by ", ", and keys are followed by ": ". Void and non-finite doubles become null,
 * undefined becomes the bare word undefined, and an object that is not dynamic writes nothing.
 */
#include "services/SingleLineJson.h"

#include <cmath>

namespace tola::online
{
namespace
{
    constexpr int maxDecimalPlaces = 15;

    // Drops the trailing zeros of the fraction (keeping one digit after the point) and the '+' and
    // leading zeros of the exponent; an exponent of zero goes altogether.
    juce::String shortenFloatText (const juce::String& text)
    {
        const int e = text.indexOfAnyOf ("eE");
        auto mantissa = e < 0 ? text : text.substring (0, e);
        auto exponent = e < 0 ? juce::String() : text.substring (e + 1);

        if (const int point = mantissa.indexOfChar ('.'); point > 0)
        {
            int end = mantissa.length();
            // At least one digit stays after the point; for example, "3.000" stops at "3.0"
            // because end must stay above point + 2.
            while (end > point + 2 && mantissa[end - 1] == '0')
                --end;
            mantissa = mantissa.substring (0, end);
        }

        if (e < 0)
            return mantissa;

        const bool negative = exponent.startsWithChar ('-');
        auto digits = exponent.trimCharactersAtStart ("-+").trimCharactersAtStart ("0");

        // An exponent such as "+00" leaves no digits, so only the mantissa is returned.
        if (digits.isEmpty())
            return mantissa;

        // The original 'e' or 'E' is kept; for example, "1.500000000000000e+06" becomes "1.5e6",
        // and "e-07" keeps its sign as "e-7".
        return mantissa + text.substring (e, e + 1) + (negative ? "-" : "") + digits;
    }

    void writeString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        for (auto p = text.getCharPointer();;)
        {
            const auto c = p.getAndAdvance();

            switch (c)
            {
                case 0:
                    return;
                case '"':
                    out << "\\\"";
                    break;
                case '\\':
                    out << "\\\\";
                    break;
                case '\b':
                    out << "\\b";
                    break;
                case '\f':
                    out << "\\f";
                    break;
                case '\t':
                    out << "\\t";
                    break;
                case '\r':
                    out << "\\r";
                    break;
                case '\n':
                    out << "\\n";
                    break;

                default:
                    if (c < 0x20)
                        out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                    else
                        out << juce::String::charToString (c);
                    break;
            }
        }
    }

    void write (juce::MemoryOutputStream& out, const juce::var& v)
    {
        if (v.isString())
        {
            out << '"';
            writeString (out, v.toString());
            out << '"';
        }
        else if (v.isVoid())
        {
            out << "null";
        }
        else if (v.isUndefined())
        {
            out << "undefined";
        }
        else if (v.isBool())
        {
            out << (static_cast<bool> (v) ? "true" : "false");
        }
        else if (v.isDouble())
        {
            const auto d = static_cast<double> (v);
            // Infinity and NaN have no JSON form, so they are written as null.
            out << (std::isfinite (d) ? jsonNumberText (d) : juce::String ("null"));
        }
        else if (const auto* array = v.getArray())
        {
            out << '[';
            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out << ", ";
                write (out, array->getReference (i));
            }
            out << ']';
        }
        else if (v.isObject())
        {
            // Only dynamic objects have JSON text; anything else writes nothing, as in JUCE.
            if (auto* object = v.getDynamicObject())
            {
                const auto& properties = object->getProperties();
                out << '{';
                for (int i = 0; i < properties.size(); ++i)
                {
                    if (i > 0)
                        out << ", ";
                    out << '"';
                    // Keys are escaped the same way as string values.
                    writeString (out, properties.getName (i).toString());
                    out << "\": ";
                    write (out, properties.getValueAt (i));
                }
                out << '}';
            }
        }
        else
        {
            out << v.toString();  // integers
        }
    }
}  // namespace

juce::String jsonNumberText (double value)
{
    const auto magnitude = std::abs (value);

    // Zero also takes this branch, since its magnitude 0 is at most 1e-5, and it is written in
    // scientific form.
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortenFloatText (juce::String (value, maxDecimalPlaces, true));

    // A magnitude below 1e6 fits an int, so whole values print with one decimal; for example, 42.0
    // gives "42.0".
    if ((double) (int) value == value)
        return juce::String (value, 1);

    // Other values get 15 fixed decimals, then trailing zeros are trimmed; for example, 0.25
    // becomes "0.25".
    return shortenFloatText (juce::String (value, maxDecimalPlaces));
}

juce::String toSingleLineJson (const juce::var& value)
{
    juce::MemoryOutputStream out (1024);
    write (out, value);
    return out.toUTF8();
}
}  // namespace tola::online
