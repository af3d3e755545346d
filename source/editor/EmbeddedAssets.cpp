/*
 * Finds an asset by its source file name in the embedded resource list. It returns that resource's
 * bytes, or an empty asset when no name matches or the lookup gives null.
 */
#include "EmbeddedAssets.h"

#include "kit/BinaryData.h"

namespace tola
{
EmbeddedAsset findEmbeddedAsset (const juce::String& fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName == juce::String::fromUTF8 (BinaryData::originalFilenames[i]))
        {
            EmbeddedAsset asset;
            asset.data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], asset.size);

            if (asset.data == nullptr)
                asset.size = 0;

            return asset;
        }
    }

    return {};
}
}  // namespace tola
