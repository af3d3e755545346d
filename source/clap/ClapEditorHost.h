#pragma once

#include <clap/ext/gui.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace tola::clap
{
/** The processor's editor embedded in a host's X11 window (CLAP's gui extension).

    The editor sits in a plain container component that JUCE attaches to the host's window as
    a child; the container follows the editor's size and asks the host to resize when the
    editor changes its own size. Sizes towards the host are physical pixels (X11): the
    editor's logical size times the host's scale when the host gave one (set_scale), else
    times the window's own scale factor. Called on JUCE's message thread, or with it held by
    the message manager's lock (the host's main thread while the module's own thread runs
    JUCE's messages). */
class ClapEditorHost final : private juce::ComponentListener
{
public:
    ClapEditorHost (juce::AudioProcessor& processor, const clap_host_t& host);
    ~ClapEditorHost() override;

    /** Embedded X11 windows only, and only when the processor has an editor. */
    static bool isApiSupported (const juce::AudioProcessor& processor, const char* api, bool isFloating);

    /** Makes the editor; false when the processor does not make one. */
    bool create();

    bool getSize (std::uint32_t& width, std::uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (std::uint32_t& width, std::uint32_t& height) const;
    bool setSize (std::uint32_t width, std::uint32_t height);
    bool setParent (const clap_window_t& window);

    /** The host's scale (physical pixels per logical pixel), which then takes the place of the
        scale JUCE finds for the window. False, changing nothing, for a value that is not a
        positive finite number up to 16. */
    bool setScale (double hostScale);

    /** A fixed aspect ratio as the smallest whole numbers that give it (1000 / 369 stays so). */
    static std::pair<std::uint32_t, std::uint32_t> aspectRatioTerms (double ratio);
    bool show();
    bool hide();

    ClapEditorHost (const ClapEditorHost&) = delete;
    ClapEditorHost& operator= (const ClapEditorHost&) = delete;

private:
    class Container;

    double scale() const;
    double windowScale() const;
    void applyHostScale();
    juce::Rectangle<int> constrainedEditorSize (double width, double height) const;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::AudioProcessor& processor;
    const clap_host_t& host;
    const clap_host_gui_t* hostGui = nullptr;
    std::unique_ptr<Container> container;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
    std::optional<double> hostScale;
};
}  // namespace tola::clap
