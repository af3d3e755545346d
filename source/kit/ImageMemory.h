#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace tola
{
/** Prepares the memory of a large image before its pixels are written for the first time.

    The first write to each 4 KiB page of fresh memory traps into the kernel; on virtual
    machines that trap costs tens of microseconds, so a 54 MB film strip pays hundreds of
    milliseconds before any pixel is decoded. Asking for huge pages makes it one trap per 2 MiB,
    and populating maps a range in one call. Both are requests the system may ignore (other
    systems, older kernels, small ranges): the memory works the same either way. */
namespace imagememory
{
    /** Asks for huge pages over the whole 2 MiB blocks of [data, data + bytes). Cheap: maps nothing. */
    void adviseHugePages (void* data, size_t bytes) noexcept;

    /** Maps the pages of [data, data + bytes) for writing now, in one call. */
    void populate (void* data, size_t bytes) noexcept;

    /** Both of the above for all pixels of an image that is about to be filled. */
    void prepare (juce::Image& image) noexcept;
}  // namespace imagememory

/** The image as a software ARGB image with every byte of it written: the image itself when it is
    one already. JUCE's own conversion of an image without alpha (convertedToFormat) leaves the
    new image's memory uncleared and blends into it, so its arithmetic reads bytes never written
    (the values come out right, but a memory checker rightly objects). */
juce::Image toSoftwareArgb (const juce::Image& source);
}  // namespace tola
