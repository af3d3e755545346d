#pragma once

#include "kit/ClickShield.h"
#include "EditorScale.h"
#include "x11/FocusKeeper.h"
#include "kit/MenuLook.h"
#include "overlays/GlassOverlay.h"
#include "PresetSaveFlows.h"
#include "x11/ShowingWatch.h"
#include "kit/TooltipLook.h"
#include "TopBar.h"
#include "VeskPanel.h"
#include "overlays/AboutInfo.h"
#include "services/EditorLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

class VeskProcessor;

namespace tola
{
class AboutCard;
class PresetBrowser;
}  // namespace tola

namespace kelvor::ui
{
class QuickStartPanel;

/** The processors' hold on the panel images their editors share, held through a
    juce::SharedResourcePointer by each processor for its whole life (declared with the editor, so
    that the editor's header is all a processor includes of it). While any holds it, the images
    decoded for one editor are kept for the next; when the last lets go, the background decoders
    stop (waiting for a decode under way) and every image is forgotten, so that a plug-in left
    loaded but unused holds neither images nor threads. It also tells the module how to stop the
    decoders should the host exit with instances alive. */
class PanelImageKeeper
{
public:
    PanelImageKeeper();
    ~PanelImageKeeper();

    PanelImageKeeper (const PanelImageKeeper&) = delete;
    PanelImageKeeper& operator= (const PanelImageKeeper&) = delete;
};
}  // namespace kelvor::ui

/** The plug-in's window: a 1000 x 369 content view (the top bar over a window onto the image
    panel) scaled as a whole between 0.75 and 2. It keeps the bar and the panel's MIDI labels in
    step with the platform, turns their callbacks into platform operations and handles the undo,
    redo and copy keys. Message thread only. */
class VeskEditor : public juce::AudioProcessorEditor, public juce::ChangeListener, public juce::Timer
{
public:
    explicit VeskEditor (VeskProcessor&);
    ~VeskEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    //==========================================================================
    /** Shows the content at that scale (0 or less: 1; else clamped to 0.75 .. 2); with
        fitToDisplay, a scale above 1 that does not fit the display steps down. Does not store
        the scale: a window shrunk to fit keeps the user's choice for the next opening. */
    void applyScale (float newScale, bool fitToDisplay);

    /** Shows or hides tooltips; the caller stores the setting. */
    void setTooltipsEnabled (bool on);

    void refreshTopBar();
    void refreshMidiLabels();
    void onStatusBadgeClicked();

    //==========================================================================
    // Overlays (one at a time, in a glass overlay over the whole view), saving and menus.

    /** Opens the preset browser, or closes it; nothing when it already is as asked. */
    void showPresetBrowser (bool open);

    /** Opens the quick-start panel (nothing without quick-start tiles), or closes it. */
    void showQuickStart (bool open);

    /** Opens the About card; nothing when it is open already. */
    void showAbout();

    /** Deletes the open overlay, if any, with its content. */
    void closeOverlay();

    /** Reads the open preset browser's list afresh; after preset changes the editor makes. */
    void rebuildBrowser();

    /** Rebuilds the open preset browser when user preset files came, went or changed since it
        last listed them, whoever changed them. */
    void listNewUserPresetFiles();

    void savePresetInPlace();
    void showSaveAs();
    void showMainMenu();
    void showControlMenu (const juce::String& parameterId);

    /** The MENU key's menu, built afresh from the current state. */
    juce::PopupMenu buildMainMenu();

    /** The About card's info with its check wired to this editor's link: the card's answer
        arrives once, through the link. */
    tola::AboutInfo aboutCardInfo();

    //==========================================================================
    float getScale() const noexcept { return scale; }
    tola::TopBar& getTopBar() noexcept { return topBar; }
    kelvor::ui::VeskPanel& getPanel() noexcept { return panel; }
    juce::Component& getView() noexcept { return view; }
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    /** Whether the editor is seen; while it is not (a host hiding its window keeps the editor),
        the editor's and the panel's timers and the tooltip window rest, and nothing repaints.
        checkShowing looks again at once (the watch also does every 250 ms). */
    bool isSeen() const noexcept { return showingWatch != nullptr && showingWatch->isShowing(); }
    bool isResting() const noexcept { return resting; }
    void checkShowing();
    juce::LookAndFeel& getMenuLook() noexcept { return menuLook; }
    bool hasOverlay() const noexcept { return overlay != nullptr; }
    tola::GlassOverlay* getOverlay() const noexcept { return overlay.get(); }
    tola::PresetBrowser* getBrowser() const noexcept { return browser; }
    tola::ClickShield* getClickShield() const noexcept { return clickShield.get(); }
    kelvor::ui::QuickStartPanel* getQuickStart() const noexcept { return quickStart; }
    kelvor::ui::PresetSaveFlows& getSaveFlows() noexcept { return *saveFlows; }
    tola::online::EditorLink& getLink() noexcept { return link; }

    /** The free area (without task bars) of the display the component is on, or of the main
        display when it is not showing; nothing when the desktop knows no display. Replaceable
        so that tests can give the editor a display of their choosing. */
    using DisplayAreaLookup = std::function<std::optional<juce::Rectangle<int>> (const juce::Component&)>;
    static DisplayAreaLookup displayUserArea;

    /** Whether the quick-start panel opens by itself with the editor. */
    static bool quickStartDue (bool atStartup, bool shown, bool seen) noexcept;

    /** The content view: opaque, filled with the window background of its look. */
    class View : public juce::Component
    {
    public:
        View() { setOpaque (true); }
        void paint (juce::Graphics&) override;

        /** The part (in view units) an open overlay's opaque glass hides: nothing painted below
            it shows, so a repaint wholly inside it paints nothing below the overlay. */
        juce::Rectangle<float> covered;

        /** Called first on every paint (every repaint of the editor paints the view). */
        std::function<void()> onPaint;
    };

private:
    VeskProcessor& processor;
    tola::MenuLook menuLook;  // also the process's default look while this editor is the newest
    tola::TooltipLook tooltipLook;
    tola::online::EditorLink link;  // to the update checker: badge, update alert, check answers
    View view;
    tola::TopBar topBar { "VESK" };
    kelvor::ui::VeskPanel panel;
    juce::Component panelHolder;
    std::unique_ptr<tola::GlassOverlay> overlay;
    std::unique_ptr<tola::ClickShield> clickShield;     // over everything, after a click closed the overlay
    tola::PresetBrowser* browser = nullptr;             // the overlay's content while it is the preset browser
    tola::AboutCard* aboutCard = nullptr;               // ... while it is the About card
    kelvor::ui::QuickStartPanel* quickStart = nullptr;  // ... while it is the quick-start panel
    std::function<void (const juce::String&)> pendingCheckResult;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<tola::ShowingWatch> showingWatch;  // made last: it calls back at once
    bool resting = false;                              // seen once, not seen now: timers and repaints stopped
    bool tooltipsWhenSeen = false;                     // the tooltip window to make again when seen again
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<kelvor::ui::PresetSaveFlows> saveFlows;  // SAVE, SAVE AS and the preset files
    float scale = 1.0f;
    bool applyingScale = false;
    bool shownOnce = false;
    bool quickStartPending = false;  // the start-up quick start waits for the window to be on screen
    int tickCount = 0;
    std::uint64_t listedFilesVersion = 0;            // the user preset files as the open browser last listed them
    std::unique_ptr<tola::FocusKeeper> focusKeeper;  // last: it asks the members above where the keys go

    void layoutEditor();
    void fillCallbacks();
    void fillLinkCallbacks();
    void showUpdateAlertFor (const tola::online::UpdateInfo& info);
    void copySlot();
    void showStartupQuickStartWhenOnScreen();

    void seenChanged (bool seen);
    /** Where the keys belong now: the information plate, the open overlay, the value box, or
        else the editor itself. */
    tola::FocusKeeper::Owner keyboardOwner();

    void openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> contentSize);
    void coverUnderOverlay();
    void closeLater (std::function<void (VeskEditor&)> action);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskEditor)
};
