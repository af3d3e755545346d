#include "Typefaces.h"

#include "BinaryData.h"

#include <array>
#include <atomic>

namespace tola
{
juce::Typeface::Ptr typefaceFromBinaryData (const juce::String& fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSizeFonts; ++i)
    {
        const auto* resourceName = BinaryData::namedResourceListFonts[i];
        const auto* original = BinaryData::getNamedResourceOriginalFilenameFonts (resourceName);

        if (original == nullptr || fileName != juce::String::fromUTF8 (original))
            continue;

        int size = 0;

        if (const auto* data = BinaryData::getNamedResourceFonts (resourceName, size); data != nullptr && size > 0)
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

        return {};
    }

    return {};
}

namespace
{
std::atomic<bool> made { false };
} // namespace

bool typefacesMade() noexcept { return made.load(); }

juce::Typeface::Ptr typefaceAt (int index)
{
    // Function-local static: C++ makes its one-time creation thread-safe.
    static const std::array<juce::Typeface::Ptr, numTypefaces> faces = []
    {
        std::array<juce::Typeface::Ptr, numTypefaces> f {
            typefaceFromBinaryData ("BarlowCondensed-Regular.ttf"),
            typefaceFromBinaryData ("BarlowCondensed-SemiBold.ttf"),
            typefaceFromBinaryData ("BarlowCondensed-Bold.ttf"),
            typefaceFromBinaryData ("BarlowCondensed-Black.ttf"),
            typefaceFromBinaryData ("Barlow-Regular.ttf"),
            typefaceFromBinaryData ("Barlow-SemiBold.ttf"),
            typefaceFromBinaryData ("Barlow-Bold.ttf"),
        };
        made = true;
        return f;
    }();

    return faces[(size_t) index];
}

juce::Font makeFont (int index, float size, float tracking)
{
    // JUCE 7 has no FontOptions: a font of the typeface with its point height set gives the
    // same pixel height (size * (ascent + descent) of the face) as the options would.
    auto face = typefaceAt (index);
    auto font = (face != nullptr ? juce::Font (face) : juce::Font()).withPointHeight (size);

    if (tracking == 0.0f)
        return font;

    // JUCE's extra kerning is in units of the font height; this makes it tracking * size pixels.
    const auto height = font.getHeight();

    if (height > 0.0f)
        font.setExtraKerningFactor (size * tracking / height);

    return font;
}
} // namespace tola
