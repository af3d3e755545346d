#pragma once

#include "editor/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kelvor::ui
{
/** The embedded "ui_layout.json", parsed on first use (message thread) and kept for the life
    of the module; a void var when the asset is absent or unparsable. */
const juce::var& uiLayout();

/** uiLayout read into the panel's geometry, once per process. */
const PanelLayout& panelLayout();

/** The decoded panel image "stem_1x.ext" or "stem_2x.ext", decoded once per process and scale
    and shared by every panel. A missing or undecodable asset gives a null image, and is cached
    as null so that it is not looked for again. Safe on any thread but the audio thread: an
    image another thread is decoding is waited for (that image only), never decoded twice. */
juce::Image panelImage (const juce::String& stem, const juce::String& extension, bool hiRes);

/** A panel image by its file name ("knob_big_2x.png"), as panelImage. */
juce::Image panelImageNamed (const juce::String& fileName);

/** One frame of a film strip "stem_1x.png" or "stem_2x.png" whose `frames` frames are stacked
    from the top: the strip's rows (0, H * frame, width, H), H = height / frames. Film strips
    are stored in bands that decode on their own; this decodes (or waits for) only the bands
    that hold the frame, so that a paint never waits for a whole strip. A null image when the
    strip is missing or the frame lies outside it. Thread-safe as panelImage. */
juce::Image panelFilmStripFrame (const juce::String& stem, bool hiRes, int frame, int frames);

/** Moves the bands holding these frames of the film strip to the front of the background
    decoding (starting the strip's decoding when nothing asked for it yet), so that the frames a
    paint is about to draw are decoded in parallel. Frames already decoded are skipped. */
void prioritiseFilmStripFrames (const juce::String& stem, bool hiRes, int frames, const std::vector<int>& frameIndices);

/** Starts decoding these images (file names, as panelImageNamed) on background threads, so
    that a first paint finds them decoded or being decoded: whole images the largest first, then
    the film strips band by band. Names already cached, queued or being decoded are skipped. Message
    thread. */
void prefetchPanelImages (const std::vector<juce::String>& fileNames);

/** An image made from panel images (the panel's unchanging base at one pixel size, say), kept
    by key with them: made once and shared by every panel, the last few kept. A caller that
    finds it being made (on a background decoder, by makePanelImageInBackground) waits for it;
    otherwise `make` runs on the calling thread. `make` must be safe on any thread. */
juce::Image madePanelImage (const juce::String& key, const std::function<juce::Image()>& make);

/** Starts making such an image on a background decoder, unless it is kept or being made. */
void makePanelImageInBackground (const juce::String& key, std::function<juce::Image()> make);

//==============================================================================
// A paint on the screen never waits for another thread: it takes what is ready and repaints
// once the rest has landed. The 1x images are cheap enough to decode at once on the calling
// thread (once more, privately, when a background decoder is on one), so a 1x paint always
// gets the very images it asks for; a 2x paint shows the 1x image in place of a 2x image not
// yet decoded, and asks for that one in the background.

/** What a paint drew from a stand-in (or left out), to repaint once it has landed. */
struct AwaitedImage
{
    enum Kind
    {
        decodedImage,  // a panel image: name is its file name ("bg_2x.jpg")
        stripFrame,    // a film-strip frame: name is the strip's file name
        madeImage      // a made image: name is its key
    };

    Kind kind = decodedImage;
    juce::String name;
    int frame = 0, frames = 0;

    bool operator== (const AwaitedImage& other) const noexcept
    {
        return kind == other.kind && name == other.name && frame == other.frame && frames == other.frames;
    }
};

/** Whether a paint would now find that image decoded or made. Never waits. */
bool hasLanded (const AwaitedImage&);

/** An image as a paint that must not wait gets it. */
struct ImageWithoutWaiting
{
    juce::Image image;                     // null when the asset is missing
    std::optional<AwaitedImage> standsIn;  // for a stand-in: the image it stands in for
};

/** panelImage without waiting for another thread, as above. */
ImageWithoutWaiting panelImageWithoutWaiting (const juce::String& stem, const juce::String& extension, bool hiRes);

/** panelFilmStripFrame without waiting for another thread, as above. */
ImageWithoutWaiting panelFilmStripFrameWithoutWaiting (const juce::String& stem, bool hiRes, int frame, int frames);

/** madePanelImage without waiting for another thread: the kept image; else, when `make` is
    given, made here (and kept, unless another thread is making it meanwhile); else null. */
juce::Image madePanelImageWithoutWaiting (const juce::String& key, const std::function<juce::Image()>& make);

/** A copy of the images decoded so far, by file name ("knob_big_2x.png"), null ones included;
    a film strip is listed from the moment its first band is asked for. */
std::map<juce::String, juce::Image> panelImageCache();

/** The longest time, in milliseconds, that the message thread spent getting an image it did
    not have (waiting for it, or decoding or making it itself) since the last reset, and which
    image that was; for measuring. */
double longestImageWait();
juce::String longestImageWaitFor();
void resetImageWaitStatistics();

/** Stops the background decoding and forgets every decoded image; PanelImageKeeper calls it when
    the last processor lets go. Each decoder finishes the step under way (a band of a film strip,
    a whole image, or painting a made image without the images it had yet to wait for) and ends:
    a few milliseconds each here. Message thread. */
void clearPanelImageCache();

/** How many background decoder threads there are (or will be, once something is asked of them). */
int imageDecoderCount();

/** Lets a test hold the background decoders where a slow or descheduled thread would stand:
    `hold` is called on a decoder with the name of each image it has taken on (a file name, or
    a made image's key), before it decodes or makes it. Empty: no hold. */
void setDecoderHold (std::function<void (const juce::String& name)> hold);
}  // namespace kelvor::ui
