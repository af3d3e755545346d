#include "SvgDrawable.h"

#include "EmbeddedAssets.h"

namespace kelvor::ui
{
std::unique_ptr<juce::Drawable> svgDrawable (const juce::String& fileName)
{
    const auto asset = tola::findEmbeddedAsset (fileName);
    if (! asset.exists())
        return {};

    // Only text can be SVG: an image or other binary asset is refused before it is read as text.
    if (! juce::CharPointer_UTF8::isValidString (asset.data, asset.size))
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (asset.data, asset.size));
    if (xml == nullptr)
        return {};

    return juce::Drawable::createFromSVG (*xml);
}
}  // namespace kelvor::ui
