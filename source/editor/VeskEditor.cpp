#include "VeskEditor.h"

#include "ControlMenu.h"
#include "kit/Dialogs.h"
#include "HelpTexts.h"
#include "kit/MenuShowing.h"
#include "PanelAssets.h"
#include "overlays/ProductColours.h"
#include "x11/X11WindowQueries.h"
#include "SvgDrawable.h"
#include "overlays/PresetBrowser.h"
#include "processor/ModuleThreads.h"
#include "processor/VeskProcessor.h"
#include "kit/GlassKit.h"
#include "params/ParameterGesture.h"
#include "services/MakerSite.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UpdateChecker.h"
#include "platform/FactoryPresets.h"
#include "platform/PresetCatalogue.h"

#include <cmath>

namespace
{
juce::String bankLabel (int bank)
{
    if (bank == kelvor::PresetBank::user)
        return "USER";
    if (bank == kelvor::PresetBank::file)
        return "FILE";
    return "FACTORY";
}
}  // namespace

//==============================================================================
kelvor::ui::PanelImageKeeper::PanelImageKeeper() { tola::module::addThreadStopper (&clearPanelImageCache); }

kelvor::ui::PanelImageKeeper::~PanelImageKeeper() { clearPanelImageCache(); }

//==============================================================================
VeskEditor::DisplayAreaLookup VeskEditor::displayUserArea =
    [] (const juce::Component& component) -> std::optional<juce::Rectangle<int>>
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display =
        component.isShowing() ? displays.getDisplayForRect (component.getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        return std::nullopt;

    return display->userArea;
};

bool VeskEditor::quickStartDue (bool atStartup, bool shown, bool seen) noexcept { return atStartup || ! (shown || seen); }

void VeskEditor::View::paint (juce::Graphics& g)
{
    if (onPaint != nullptr)
        onPaint();

    if (covered.contains (g.getClipBounds().toFloat()))
        return;

    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

//==============================================================================
VeskEditor::VeskEditor (VeskProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), processor (processorToUse),
      panel (processorToUse, [] (const juce::String& id) { return tola::parameterHelpTable (id); })
{
    // JUCE's VST3 wrapper on Linux makes and deletes the editor on the host's thread while it
    // holds the message manager's lock, before that thread becomes the message thread.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // The overlays' main keys and selected rows take the product's accent from the editor's look.
    menuLook.setColour (tola::glassAccentColourId, juce::Colour (kelvor::ui::colours::productAccent));

    setLookAndFeel (&menuLook);
    juce::LookAndFeel::setDefaultLookAndFeel (&menuLook);

    setTooltipsEnabled (tola::settings::isOn (tola::settings::switches::tooltips));

    topBar.setLogos (kelvor::ui::svgDrawable ("monogram-cream.svg"), kelvor::ui::svgDrawable ("wordmark-cream.svg"));
    topBar.repaint();

    saveFlows = std::make_unique<kelvor::ui::PresetSaveFlows> (
        kelvor::ui::PresetSaveFlows::Context { processor.platform, view, *this, &menuLook, [this] { rebuildBrowser(); } });

    fillCallbacks();

    panelHolder.addAndMakeVisible (panel);
    view.addAndMakeVisible (topBar);
    view.addAndMakeVisible (panelHolder);
    addAndMakeVisible (view);
    focusKeeper = std::make_unique<tola::FocusKeeper> (*this, [this] { return keyboardOwner(); });
    tola::setMenuScaleSource (view);  // every menu at the window's size, the panel's too

    auto& platform = processor.platform;
    platform.changeBroadcaster.addChangeListener (this);
    processor.undoManager.addChangeListener (this);
    platform.midiMap.addChangeListener (this);
    fillLinkCallbacks();

    setWantsKeyboardFocus (true);
    setResizable (true, true);
    layoutEditor();
    applyScale (platform.uiScale.load(), true);
    refreshTopBar();
    refreshMidiLabels();
    link.opened();  // the automatic update check, when it is due
    startTimer (33);

    // Once on the screen, the editor rests whenever it is not seen (the host hid its window).
    showingWatch = std::make_unique<tola::ShowingWatch> (*this, [this] (bool seen) { seenChanged (seen); });

    // A window the host shows again is exposed and painted before the watch's next look.
    view.onPaint = [this]
    {
        if (! showingWatch->isShowing())
            showingWatch->check();
    };

    namespace switches = tola::settings::switches;
    const bool due =
        quickStartDue (tola::settings::isOn (switches::quickStartAtStartup), tola::settings::isOn (switches::quickStartShown),
                       tola::settings::isOn (switches::quickStartSeen));

    // Shown once the window is on screen: hosts make editors they never show (Ardour makes one
    // and deletes it to learn whether there is an editor at all) or show them later.
    quickStartPending = due && ! kelvor::quickStartTiles().empty();
}

VeskEditor::~VeskEditor()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    view.onPaint = nullptr;
    showingWatch.reset();
    stopTimer();
    focusKeeper.reset();  // the overlays and fields go below: nothing is to follow them

    // Listening to the difference signal ends with the window, as one step the host records.
    if (auto* delta = processor.state.getParameter ("delta"); delta != nullptr && delta->getValue() >= 0.5f)
    {
        kelvor::setAsOneGesture (*delta, 0.0f);
    }

    auto& platform = processor.platform;
    platform.changeBroadcaster.removeChangeListener (this);
    processor.undoManager.removeChangeListener (this);
    platform.midiMap.removeChangeListener (this);

    // Open menus go before the components they act on and the look they are drawn with.
    menuLook.closeMenus();
    // Then every dialog opened over the editor or anything in it (the preset list's questions
    // too) closes unanswered now, before the look it is drawn with goes.
    tola::closeDialogsOf (*this);
    closeOverlay();
    clickShield.reset();
    saveFlows.reset();
    fileChooser.reset();

    if (tooltipWindow != nullptr)
    {
        tooltipWindow->setLookAndFeel (nullptr);
        tooltipWindow.reset();
    }

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &menuLook)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
}

//==============================================================================
void VeskEditor::fillCallbacks()
{
    auto& platform = processor.platform;

    topBar.onPrev = [&platform] { platform.step (-1); };
    topBar.onNext = [&platform] { platform.step (+1); };
    topBar.onLoadDefault = [&platform] { platform.loadPreset (0, false); };
    topBar.onSave = [this] { savePresetInPlace(); };
    topBar.onSaveAs = [this] { showSaveAs(); };
    topBar.onUndo = [&platform] { platform.undo(); };
    topBar.onRedo = [&platform] { platform.redo(); };
    topBar.onSlot = [&platform] (int slot) { platform.selectSlot (juce::jlimit (0, 1, slot)); };
    topBar.onCopy = [this] { copySlot(); };
    topBar.onMenu = [this] { showMainMenu(); };
    topBar.onPresetName = [this] { showPresetBrowser (browser == nullptr); };
    topBar.onBadge = [this] { onStatusBadgeClicked(); };

    panel.onControlMenu = [this] (const juce::String& parameterId) { showControlMenu (parameterId); };
    panel.onLogoClick = [this] { showQuickStart (true); };
}

void VeskEditor::copySlot()
{
    processor.platform.copySlotToOther();
    topBar.showCopied();
}

//==============================================================================
void VeskEditor::layoutEditor()
{
    view.setBounds (0, 0, 1000, 369);
    topBar.setBounds (0, 0, 1000, 40);
    panelHolder.setBounds (0, 40, 1000, 329);
    panel.setBounds (0, 0, 1320, 420);

    // The panel's design rectangle from x 44 to 1276 (and from y 5 down) fills the holder; its
    // outer margins fall outside and are not shown.
    panel.setTransform (juce::AffineTransform::scale (1000.0f / 1232.0f).translated (-35.714287f, -4.0584416f));

    const juce::ScopedValueSetter<bool> applying (applyingScale, true);
    setResizeLimits (750, 277, 2000, 738);
    getConstrainer()->setFixedAspectRatio (1000.0 / 369.0);
}

void VeskEditor::applyScale (float newScale, bool fitToDisplay)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    using kelvor::ui::EditorScale;

    auto s = EditorScale::sanitise (newScale);

    if (fitToDisplay && s > 1.0f)
    {
        // No display known to the desktop: a common full-HD screen less a task bar.
        const auto area = displayUserArea (*this).value_or (juce::Rectangle<int> (0, 0, 1920, 1040));
        s = EditorScale::fitToArea (s, area.getWidth(), area.getHeight());
    }

    scale = s;
    view.setTransform (juce::AffineTransform::scale (s));

    // The panel's images and unchanging base at the chosen size get ready in the background while
    // the window takes its new size (not on every step of a drag of the corner, which would make
    // a base for each size passed).
    const auto* display = isShowing() ? juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds())
                                      : juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    panel.prepareForScale (s * (1000.0f / 1232.0f) * (display != nullptr ? (float) display->scale : 1.0f));

    const juce::ScopedValueSetter<bool> applying (applyingScale, true);
    setBounds (getX(), getY(), juce::roundToInt (EditorScale::baseWidth * s), juce::roundToInt (EditorScale::baseHeight * s));
    view.repaint();
}

void VeskEditor::resized()
{
    if (getWidth() <= 0)
        return;

    const auto s = (float) getWidth() / (float) kelvor::ui::EditorScale::baseWidth;
    view.setTransform (juce::AffineTransform::scale (s));

    if (clickShield != nullptr)
        clickShield->setBounds (getLocalBounds());

    // A resize by the host or by the corner is the user's choice of size, kept with the project.
    if (! applyingScale && std::abs (s - scale) > 0.0001f)
    {
        scale = s;
        processor.platform.setUiScale (s);
    }
}

void VeskEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    if (getPeer() != nullptr)
        tola::confineWindowRequests();

    if (! shownOnce && getPeer() != nullptr)
    {
        shownOnce = true;

        // Fitted once more on the display the window actually opened on.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<VeskEditor> (this)]
            {
                if (safe != nullptr && safe->isShowing())
                    safe->applyScale (safe->scale, true);
            });
    }

    // The CLAP window needs no scale override of its own here: JUCE 7's peers on Linux have
    // none to set (JUCE 8 added one for Windows hosts that scale CLAP windows themselves).
}

void VeskEditor::checkShowing()
{
    if (showingWatch != nullptr)
        showingWatch->check();
}

void VeskEditor::seenChanged (bool seen)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (seen == ! resting)
        return;

    resting = ! seen;
    panel.setTicking (seen);

    if (resting)
    {
        stopTimer();
        tooltipsWhenSeen = tooltipWindow != nullptr;
        setTooltipsEnabled (false);

        // Hosts that close a plug-in's window by hiding it: the file dialog closes with it,
        // unanswered, rather than stay on the screen for a window nobody sees.
        saveFlows->closeFileDialog();
        return;
    }

    if (tooltipsWhenSeen)
        setTooltipsEnabled (true);

    // What changed meanwhile is shown at once, the meters start again at rest.
    refreshTopBar();
    refreshMidiLabels();
    repaint();
    startTimer (33);
}

void VeskEditor::showStartupQuickStartWhenOnScreen()
{
    if (! quickStartPending)
        return;

    // An overlay opened in the meantime wins.
    if (overlay != nullptr)
    {
        quickStartPending = false;
        return;
    }

    auto* peer = getPeer();
    if (peer == nullptr || ! isShowing() || ! tola::isWindowViewable (*peer).value_or (false))
        return;

    quickStartPending = false;
    showQuickStart (true);
}

void VeskEditor::paint (juce::Graphics& g)
{
    if (view.covered.transformedBy (view.getTransform()).contains (g.getClipBounds().toFloat()))
        return;

    const auto id = juce::ResizableWindow::backgroundColourId;
    g.fillAll (menuLook.isColourSpecified (id) ? menuLook.findColour (id) : juce::Colour (0xFF000000));
}

//==============================================================================
void VeskEditor::timerCallback()
{
    ++tickCount;

    if (clickShield != nullptr && clickShield->isSpent())
        clickShield.reset();

    showStartupQuickStartWhenOnScreen();

    if (tickCount % 8 == 0)
    {
        refreshTopBar();
        listNewUserPresetFiles();
    }
}

void VeskEditor::listNewUserPresetFiles()
{
    // Files reach the preset folder behind the editor's back too: copied or moved in by a file
    // manager, put back from the trash, saved by another instance.
    if (browser == nullptr)
        return;

    if (const auto version = kelvor::userPresetFilesVersion (processor.state); version != listedFilesVersion)
    {
        listedFilesVersion = version;
        browser->rebuild();
    }
}

void VeskEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Nobody sees it: the bar, the labels and the list are brought up to date on waking.
    if (resting)
        return;

    if (source == &processor.platform.midiMap)
    {
        refreshMidiLabels();
        return;
    }

    refreshTopBar();

    // Whatever the platform did to the presets, the list only repaints its marks; it is read
    // afresh only after the editor's own preset changes (rebuildBrowser).
    if (source == &processor.platform.changeBroadcaster && browser != nullptr)
        browser->repaint();
}

void VeskEditor::refreshMidiLabels()
{
    const auto& map = processor.platform.midiMap;
    std::vector<kelvor::ui::VeskPanel::MidiLabel> labels;
    for (const auto& m : map.mappings())
        labels.push_back ({ m.cc, m.paramId });

    panel.setMidiLabels (map.learningParamId(), std::move (labels));
}

void VeskEditor::refreshTopBar()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    auto& platform = processor.platform;
    topBar.setPresetLabel (platform.currentName(), bankLabel (platform.currentBank()));
    topBar.setUndoRedoEnabled (platform.canUndo(), platform.canRedo());
    topBar.setSlotState (platform.activeSlot(), platform.copyLabel());

    topBar.setBadgeText (tola::online::updateBadgeText (tola::online::UpdateChecker::instance()));
}

void VeskEditor::onStatusBadgeClicked()
{
    if (! topBar.getBadgeText().startsWith ("UPDATE"))
        return;

    showUpdateAlertFor (tola::online::UpdateChecker::instance().info());
}

void VeskEditor::savePresetInPlace() { saveFlows->savePresetInPlace(); }

void VeskEditor::showSaveAs() { saveFlows->showSaveAs(); }

void VeskEditor::showControlMenu (const juce::String& parameterId)
{
    const kelvor::ui::ControlMenuContext context { processor.state, processor.platform.midiMap, *this,
                                                   [] (const juce::String& id) { return tola::parameterHelpTable (id); },
                                                   [this] (const juce::String& id) { panel.showValueEditor (id); } };

    kelvor::ui::showControlMenu (kelvor::ui::buildControlMenu (context, parameterId), menuLook, panel);
}

//==============================================================================
void VeskEditor::focusOfChildComponentChanged (FocusChangeType)
{
    if (focusKeeper != nullptr)
        focusKeeper->windowFocusChanged();
}

bool VeskEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown())
        return false;

    auto& platform = processor.platform;
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    if (code == 'Z')
    {
        if (mods.isShiftDown())
            platform.redo();
        else
            platform.undo();
        return true;
    }

    if (code == 'Y' && ! mods.isShiftDown())
    {
        platform.redo();
        return true;
    }

    if (code == 'C' && mods.isShiftDown())
    {
        copySlot();
        return true;
    }

    return false;
}

void VeskEditor::setTooltipsEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (on && tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tola::tooltipDelayMs);
        tooltipWindow->setLookAndFeel (&tooltipLook);
        tooltipWindow->setAlwaysOnTop (true);
    }
    else if (! on && tooltipWindow != nullptr)
    {
        tooltipWindow->setLookAndFeel (nullptr);
        tooltipWindow.reset();
    }
}
