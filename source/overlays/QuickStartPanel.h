#pragma once

#include "kit/GlassKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kelvor::ui
{
/** The first thing a new user sees: a grid of large tiles, one per recommended factory preset.
    Choosing a tile loads it and closes the panel; BROWSE ALL opens the full browser instead; a
    toggle decides whether the panel opens with the editor. All preset logic is the editor's,
    through the callbacks. Message thread. */
class QuickStartPanel : public juce::Component
{
public:
    struct Tile
    {
        juce::String title;        // upper-cased by the editor
        juce::String description;  // one or two lines about the sound
        juce::String summary;      // the preset's main settings on one line
        juce::String presetName;   // the factory preset the tile loads
    };

    /** An empty member is skipped. */
    struct Callbacks
    {
        std::function<void (const juce::String& presetName)> pick;
        std::function<void()> browseAll;
        std::function<void()> close;  // right after pick
        std::function<bool()> showAtStartup;
        std::function<void (bool)> setShowAtStartup;
    };

    /** The start-up toggle's tick box. */
    class Check : public juce::LookAndFeel_V4
    {
    public:
        void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                          bool isEnabled, bool highlighted, bool down) override;
    };

    QuickStartPanel (std::vector<Tile> tiles, int initialIndex, Callbacks callbacks, std::unique_ptr<juce::Drawable> logo);
    ~QuickStartPanel() override;

    /** Loads the selected tile's preset, then asks to close. */
    void choose();

    /** The tile under a point, or -1. */
    int tileAt (juce::Point<int> point) const;
    juce::Rectangle<int> tileBounds (int index) const;

    int getSelectedIndex() const noexcept { return selectedIndex; }
    const std::vector<Tile>& getTiles() const noexcept { return tiles; }
    int columns() const noexcept;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    int tileWidth() const noexcept;

    std::vector<Tile> tiles;
    int selectedIndex = 0;
    Callbacks callbacks;
    std::unique_ptr<juce::Drawable> logo;
    tola::GlassButton browseAllKey { "BROWSE ALL" };
    tola::GlassButton startKey { "START", true };
    juce::ToggleButton showAtStartupToggle { "Show at start-up" };
    Check check;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickStartPanel)
};
}  // namespace kelvor::ui
