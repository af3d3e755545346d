#include "editor/PanelAssets.h"

#include "editor/EmbeddedAssets.h"

namespace kelvor::ui
{
const juce::var& uiLayout()
{
    static const juce::var layout = []
    {
        const auto asset = tola::findEmbeddedAsset ("ui_layout.json");
        return asset.exists() ? juce::JSON::parse (juce::String::fromUTF8 (asset.data, asset.size)) : juce::var();
    }();

    return layout;
}

const PanelLayout& panelLayout()
{
    static const PanelLayout layout = PanelLayout::read (uiLayout());
    return layout;
}

std::map<juce::String, juce::Image>& panelImageCache()
{
    static std::map<juce::String, juce::Image> cache;
    return cache;
}

juce::Image panelImage (const juce::String& stem, const juce::String& extension, bool hiRes)
{
    const auto key = stem + (hiRes ? "_2x." : "_1x.") + extension;
    auto& cache = panelImageCache();

    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    juce::Image image;
    const auto asset = tola::findEmbeddedAsset (key);

    // Asks each of JUCE's image formats in turn whether it reads the bytes.
    if (asset.exists() && asset.size > 4)
        image = juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size);

    cache.emplace (key, image);
    return image;
}

void clearPanelImageCache()
{
    panelImageCache().clear();
}
} // namespace kelvor::ui
