#include "kit/ImageMemory.h"

#if JUCE_LINUX
#include <sys/mman.h>
#endif

#include <cstdint>

namespace tola::imagememory
{
namespace
{
    constexpr std::uintptr_t pageSize = 4096, hugePageSize = 2 << 20;

#if JUCE_LINUX && ! defined(MADV_POPULATE_WRITE)
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it, which is fine
#endif

    // The whole blocks of `block` bytes inside [data, data + bytes).
    bool innerRange (void* data, size_t bytes, std::uintptr_t block, std::uintptr_t& start, std::uintptr_t& end) noexcept
    {
        const auto begin = reinterpret_cast<std::uintptr_t> (data);
        start = (begin + block - 1) & ~(block - 1);
        end = (begin + bytes) & ~(block - 1);
        return data != nullptr && end > start;
    }
}  // namespace

void adviseHugePages ([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) noexcept
{
#if JUCE_LINUX && defined(MADV_HUGEPAGE)
    std::uintptr_t start = 0, end = 0;

    if (innerRange (data, bytes, hugePageSize, start, end))
        madvise (reinterpret_cast<void*> (start), end - start, MADV_HUGEPAGE);
#endif
}

void populate ([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) noexcept
{
#if JUCE_LINUX
    std::uintptr_t start = 0, end = 0;

    if (innerRange (data, bytes, pageSize, start, end))
        madvise (reinterpret_cast<void*> (start), end - start, MADV_POPULATE_WRITE);
#endif
}

void prepare (juce::Image& image) noexcept
{
    if (! image.isValid())
        return;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    const auto bytes = (size_t) data.lineStride * (size_t) data.height;

    // Small images live in the allocator's heap, among other objects: leave their pages alone.
    if (bytes < hugePageSize)
        return;

    adviseHugePages (data.data, bytes);
    populate (data.data, bytes);
}
}  // namespace tola::imagememory

namespace tola
{
juce::Image toSoftwareArgb (const juce::Image& source)
{
    if (source.getFormat() != juce::Image::RGB)
        return juce::SoftwareImageType().convert (source.convertedToFormat (juce::Image::ARGB));

    // Drawn onto cleared pixels: each comes out as the source's colour at full alpha, as
    // JUCE's conversion gives it.
    juce::Image copy (juce::Image::ARGB, source.getWidth(), source.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (copy);
    g.drawImageAt (source, 0, 0);
    return copy;
}
}  // namespace tola
