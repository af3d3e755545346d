#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tola
{
/** Largest state either module reads. A state of ours is about 1 KB; the limit leaves room for
    a long MIDI map and entries of later versions, and keeps reading any state a matter of
    milliseconds. */
inline constexpr std::size_t maxStateBytes = 1 << 20;

/** The XML inside a plug-in state's bytes, as the framework's AudioProcessor::getXmlFromBinary
    reads it (at least 9 bytes, the marker "VC2!", a length that is not 0 and has its top bit
    clear, at most the bytes there are, the text ending at a zero byte), or nullptr. Every state
    a host hands either module goes through here before any JUCE parser sees it, so no bytes
    can hang, crash or stall the host:
    - more than maxStateBytes is refused unread;
    - the text must be valid UTF-8 and safe for JUCE's parser (isSafeForXmlParser), which also
      bounds its time by its size;
    - it must end like a whole document (with '>'): JUCE's parser accepts a root element cut
      off inside its attributes, which would restore a state with every value missing;
    - no element may repeat an attribute name, also not through a "base64:" form that the
      framework decodes to the same name: not well-formed XML, and a value tree keeps both, so
      that a value could be found through one and read through the other. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, std::size_t sizeInBytes);
}  // namespace tola
