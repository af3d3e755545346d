#include "platform/NumberText.h"

#include <limits>

namespace kelvor
{
juce::String withTameExponent (const juce::String& text)
{
    // Walk the number the way JUCE reads it: white space, a sign, digits with one point, then
    // the exponent marker, its sign and its digits. Only ASCII matters here, so bytes will do.
    const std::string bytes = text.toStdString();
    const auto isDigit = [&bytes] (size_t i) { return i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; };
    const auto isSign = [&bytes] (size_t i) { return i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+'); };

    size_t i = 0;

    while (i < bytes.size() && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r')))
        ++i;

    if (isSign (i))
        ++i;

    bool seenDigit = false;

    for (bool seenPoint = false; isDigit (i) || (i < bytes.size() && bytes[i] == '.' && ! seenPoint); ++i)
    {
        seenPoint = seenPoint || bytes[i] == '.';
        seenDigit = seenDigit || bytes[i] != '.';
    }

    // Without a digit JUCE reads 0 and never looks at an exponent.
    if (! seenDigit || i >= bytes.size() || (bytes[i] != 'e' && bytes[i] != 'E'))
        return text;

    if (isSign (++i))
        ++i;

    const size_t digitsStart = i;

    while (i < bytes.size() && bytes[i] == '0')
        ++i;

    const size_t significantStart = i;

    while (isDigit (i))
        ++i;

    if (i - significantStart <= 4)
        return text;

    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (digitsStart)) + "9999"
           + juce::String::fromUTF8 (bytes.data() + i, static_cast<int> (bytes.size() - i));
}

double numberFromText (const juce::String& text) { return withTameExponent (text).getDoubleValue(); }

float toSingle (double x)
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());

    if (x > largest)
        return std::numeric_limits<float>::infinity();

    if (x < -largest)
        return -std::numeric_limits<float>::infinity();

    return static_cast<float> (x);
}
}  // namespace kelvor
