#pragma once

#include "ToolKey.h"

#include <deque>
#include <functional>
#include <memory>

namespace tola
{
/** The 40-pixel strip across the top of the editor: the logos, the eleven tool keys, the
    preset name box with its bank label and the update badge. It knows nothing of the
    platform: the owner fills the callbacks and pushes the texts and states in. */
class TopBar : public juce::Component, public juce::TooltipClient
{
public:
    explicit TopBar (const juce::String& productName);
    ~TopBar() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String getTooltip() override;

    //==========================================================================
    void setPresetLabel (const juce::String& name, const juce::String& bankLabel);
    void setBadgeText (const juce::String& text);
    void setSlotState (int slot, const juce::String& copyLabel);
    void setUndoRedoEnabled (bool undo, bool redo);
    void setLogos (std::unique_ptr<juce::Drawable> monogram, std::unique_ptr<juce::Drawable> wordmark);

    /** "COPIED" on the copy key, and a 900 ms timer that puts its label back; a second copy
        within the 900 ms does not lengthen the first one's flash. */
    void showCopied();

    juce::Button& getMenuKey() noexcept { return menuKey; }

    juce::Rectangle<float> badgeBounds() const;
    /** The preset name box: painted, hit and repainted as this one area. */
    static juce::Rectangle<float> nameBoxArea() noexcept { return { 141.9f, 6.5f, 276.0f, 26.0f }; }
    static juce::Font badgeFont();

    const juce::String& getPresetName() const noexcept { return presetName; }
    const juce::String& getBankText() const noexcept { return bankText; }
    const juce::String& getBadgeText() const noexcept { return badgeText; }
    const juce::String& getCopyText() const noexcept { return copyText; }
    int getActiveSlot() const noexcept { return activeSlot; }
    bool isNameHovered() const noexcept { return nameHover; }

    //==========================================================================
    std::function<void()> onPrev, onNext, onLoadDefault, onSave, onSaveAs, onUndo, onRedo, onCopy, onMenu, onPresetName, onBadge;
    std::function<void (int)> onSlot;  // 0 = A, 1 = B

private:
    /** One timer per flash, all run by one juce::Timer that goes with the bar (JUCE's
        callAfterDelay leaves behind a timer that is never freed when the plug-in is unloaded
        before it fires). Each calls `fired` when its time is up, in the order they were started. */
    class FlashTimers final : private juce::Timer
    {
    public:
        explicit FlashTimers (std::function<void()> onFired) : fired (std::move (onFired)) {}
        ~FlashTimers() override { stopTimer(); }
        void start (int milliseconds);

    private:
        void timerCallback() override;
        std::function<void()> fired;
        std::deque<juce::uint32> due;  // on the millisecond counter, earliest first
    };

    FlashTimers copiedTimers;
    juce::String productName;
    juce::String presetName { "Default" };
    juce::String bankText { "FACTORY" };
    juce::String badgeText;
    juce::String copyText;
    int activeSlot = 0;
    bool nameHover = false;
    std::unique_ptr<juce::Drawable> monogram;
    std::unique_ptr<juce::Drawable> wordmark;
    juce::Image sheenImage;
    float sheenScale = 0.0f;

public:
    parts::ToolKey prevKey { "prev", 0 }, nextKey { "next", 0 }, defaultKey { "default", 0 }, saveKey { "SAVE", 0 },
        saveAsKey { "SAVE AS", 0 }, undoKey { "undo", 0 }, redoKey { "redo", 0 }, slotAKey { "A", 1 }, slotBKey { "B", 1 },
        copyKey { "A > B", 0 }, menuKey { "menu", 0 };

private:
    void updateHover (juce::Point<float> position);
    void repaintNameBox();
    void paintSheen (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};
}  // namespace tola
