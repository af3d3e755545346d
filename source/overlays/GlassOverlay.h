#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tola
{
/** Halves the image (2 × 2 averages, odd last row or column dropped) while it is at least twice
    the target in both directions, then stretches it to the target when it is not there yet.
    Always returns a software ARGB image. */
juce::Image downscaleImage (const juce::Image& source, int targetWidth, int targetHeight);

/** One pass of a 9-pixel box blur (radius 4), along every row and then every column, on each
    byte channel in integer arithmetic; edge samples repeat. */
void boxBlurPass (juce::Image& image);

/** The modal glass container of the editor's overlays: a frozen, blurred and dimmed picture of
    the parent behind a rounded glass panel, with one content component centred on it and a
    round close key. Escape, a click outside the content and the close key ask the owner to
    close it through onClose; it never deletes itself.

    The owner constructs it, adds it over the parent, gives it bounds and keyboard focus, and
    deletes it when onClose fires. */
class GlassOverlay : public juce::Component
{
public:
    /** The round close key in the panel's top-right corner. */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();

    protected:
        void paintButton (juce::Graphics& g, bool over, bool down) override;
    };

    GlassOverlay (juce::Component& parent, std::unique_ptr<juce::Component> content, juce::Point<int> contentSize,
                  std::function<void()> onClose);
    ~GlassOverlay() override;

    /** A quarter-size, three times blurred snapshot of the parent; invalid for an empty parent. */
    static juce::Image makeBackdrop (juce::Component& parent);

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    const juce::Image& getBackdrop() const noexcept { return backdrop; }
    CloseButton& getCloseButton() noexcept { return closeButton; }

    /** Where the overlay paints only opaque pixels, whatever lies below it (in its own units):
        the glass panel away from its rounded edge, when the backdrop is opaque; else empty. */
    juce::Rectangle<float> getOpaqueArea() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** How many times the glass layer (shadow and backdrop) has been drawn; repaints of the
        content above it reuse the drawn layer. */
    int getLayerRenderCount() const noexcept { return layerRenders; }

private:
    void paintLayer (juce::Graphics& g) const;

    // The drawn glass layer at the last paint's pixel scale: JUCE 7 blurs a drop shadow anew on
    // every paint, and every hover repaint of the content would otherwise pay for it.
    juce::Image layer;
    float layerScale = 0.0f;
    int layerRenders = 0;

    juce::Image backdrop;
    bool backdropIsOpaque = false;
    std::unique_ptr<juce::Component> content;
    juce::Point<int> contentSize;
    juce::Rectangle<int> panelBounds;
    CloseButton closeButton;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassOverlay)
};
}  // namespace tola
