#include "Typefaces.h"

#include "BinaryData.h"
#include "FallbackTypeface.h"

#include <array>

namespace tola
{
namespace
{
    struct FontFile
    {
        const char* data = nullptr;
        int size = 0;
    };

    FontFile fontFileNamed (const juce::String& fileName)
    {
        for (int i = 0; i < BinaryData::namedResourceListSizeFonts; ++i)
        {
            const auto* resourceName = BinaryData::namedResourceListFonts[i];
            const auto* original = BinaryData::getNamedResourceOriginalFilenameFonts (resourceName);

            if (original == nullptr || fileName != juce::String::fromUTF8 (original))
                continue;

            FontFile file;
            file.data = BinaryData::getNamedResourceFonts (resourceName, file.size);
            return file.data != nullptr && file.size > 0 ? file : FontFile {};
        }

        return {};
    }

    /** An embedded face that draws the characters it lacks from installed faces. */
    juce::Typeface::Ptr faceWithFallback (const juce::String& fileName)
    {
        const auto file = fontFileNamed (fileName);
        return withFallback (typefaceFromBinaryData (fileName), file.data, (size_t) file.size);
    }
} // namespace

juce::Typeface::Ptr typefaceFromBinaryData (const juce::String& fileName)
{
    if (const auto file = fontFileNamed (fileName); file.data != nullptr)
        return juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size);

    return {};
}

juce::Typeface::Ptr typefaceAt (int index)
{
    // Function-local static: C++ makes its one-time creation thread-safe.
    static const std::array<juce::Typeface::Ptr, numTypefaces> faces {
        faceWithFallback ("BarlowCondensed-Regular.ttf"),
        faceWithFallback ("BarlowCondensed-SemiBold.ttf"),
        faceWithFallback ("BarlowCondensed-Bold.ttf"),
        faceWithFallback ("BarlowCondensed-Black.ttf"),
        faceWithFallback ("Barlow-Regular.ttf"),
        faceWithFallback ("Barlow-SemiBold.ttf"),
        faceWithFallback ("Barlow-Bold.ttf"),
    };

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
