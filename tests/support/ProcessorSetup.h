#pragma once

class VeskProcessor;

namespace vesk::test
{
/** Gives the processor a mono or stereo main bus and, when asked, an enabled stereo sidechain,
    then prepares it. Returns false when the processor refuses the layout.
    (Not setPlayConfigDetails: it disables every bus but the main ones.) */
bool prepareProcessor (VeskProcessor& processor, int mainChannels, bool sidechain, double sampleRate = 48000.0,
                       int blockSize = 512);
}  // namespace vesk::test
