// The editor's glass overlays: the preset browser, the quick-start panel and the About card, one
// at a time.

#include "VeskEditor.h"

#include "SvgDrawable.h"
#include "UserManual.h"
#include "kit/WebPages.h"
#include "overlays/AboutCard.h"
#include "overlays/PresetBrowser.h"
#include "overlays/PresetMetaPlate.h"
#include "overlays/QuickStartPanel.h"
#include "platform/FactoryPresets.h"
#include "editor/PresetBrowserCallbacks.h"
#include "platform/PresetCatalogue.h"
#include "editor/QuickStartTiles.h"
#include "platform/UserPresetStore.h"
#include "processor/VeskProcessor.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace
{
// The view's logical size, and the largest share of it an overlay's content may take: at least
// 12 units free left and right and 6 above and below, and never more than this of its design size.
constexpr float viewWidth = 1000.0f, viewHeight = 369.0f;
constexpr float maxContentWidth = 976.0f, maxContentHeight = 357.0f, maxContentScale = 0.8228571f;

void giveFocusWhenShowing (juce::Component& component)
{
    if (component.isShowing())
        component.grabKeyboardFocus();
}
}  // namespace

//==============================================================================
void VeskEditor::openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> contentSize)
{
    closeOverlay();

    // The close key, Escape and an outside click all arrive inside the overlay's own handlers;
    // it is deleted once they have returned. The editor takes the keys back for undo and copy.
    auto onClose = [this]
    {
        closeLater (
            [] (VeskEditor& editor)
            {
                editor.closeOverlay();
                giveFocusWhenShowing (editor);
            });
    };

    overlay = std::make_unique<tola::GlassOverlay> (view, std::move (content), contentSize, std::move (onClose));
    view.addAndMakeVisible (*overlay);

    const auto e =
        juce::jmin (maxContentWidth / (float) contentSize.x, maxContentHeight / (float) contentSize.y, maxContentScale);
    overlay->setBounds (0, 0, juce::roundToInt (viewWidth / e), juce::roundToInt (viewHeight / e));
    overlay->setTransform (juce::AffineTransform::scale (e));
    overlay->toFront (false);
    coverUnderOverlay();
    giveFocusWhenShowing (*overlay);
}

void VeskEditor::coverUnderOverlay()
{
    // What the overlay's glass hides, one unit in from its edge in each space for rounding.
    view.covered = {};
    panel.setCoveredArea ({});

    if (overlay == nullptr || overlay->getOpaqueArea().isEmpty())
        return;

    view.covered = overlay->getOpaqueArea().transformedBy (overlay->getTransform()).reduced (1.0f);
    const auto topLeft = panel.getLocalPoint (&view, view.covered.getTopLeft());
    const auto bottomRight = panel.getLocalPoint (&view, view.covered.getBottomRight());
    panel.setCoveredArea (juce::Rectangle<float> (topLeft, bottomRight).reduced (1.0f));
}

void VeskEditor::closeOverlay()
{
    // Cleared first: focus changes while the content goes must not find it through these.
    browser = nullptr;
    aboutCard = nullptr;
    quickStart = nullptr;
    pendingCheckResult = nullptr;

    if (overlay != nullptr)
    {
        // The press that closed it, and the next press of the same double click, must not go
        // on into the panel or the bar that lay beneath it.
        if (tola::ClickShield::lastPressWasRecentIn (overlay->getScreenBounds()))
        {
            clickShield = std::make_unique<tola::ClickShield>();
            clickShield->setBounds (getLocalBounds());
            addAndMakeVisible (*clickShield);
        }

        view.removeChildComponent (overlay.get());
        overlay.reset();
    }

    coverUnderOverlay();
}

void VeskEditor::closeLater (std::function<void (VeskEditor&)> action)
{
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<VeskEditor> (this), action = std::move (action)]
        {
            if (safe != nullptr && action != nullptr)
                action (*safe);
        });
}

void VeskEditor::rebuildBrowser()
{
    if (browser != nullptr)
    {
        browser->rebuild();
        listedFilesVersion = kelvor::userPresetFilesVersion (processor.state);
    }
}

//==============================================================================
void VeskEditor::showPresetBrowser (bool open)
{
    if (! open)
    {
        if (browser != nullptr)
            closeOverlay();
        return;
    }

    if (browser != nullptr)
        return;

    using Item = tola::PresetBrowser::Item;

    auto callbacks = kelvor::ui::presetCallbacks (processor);
    auto& platform = processor.platform;

    callbacks.load = [&platform] (const Item& item)
    {
        if (item.source != 0)
        {
            // userPresetFile gives no file for a name that would leave the preset folder.
            if (item.name.isNotEmpty())
                if (const auto file = kelvor::userPresetFile (item.name); file != juce::File())
                    platform.loadFile (file);
            return;
        }

        platform.loadPreset (kelvor::factoryIndex (item.name), true);
    };
    callbacks.editMeta = [this] (const Item& item) { saveFlows->showEditMeta (item.name); };
    callbacks.saveAs = [this] { showSaveAs(); };
    // The list handles Escape itself, before the glass would: it gives the keys back as well.
    callbacks.close = [this]
    {
        closeLater (
            [] (VeskEditor& editor)
            {
                if (editor.browser == nullptr)
                    return;

                editor.closeOverlay();
                giveFocusWhenShowing (editor);
            });
    };
    callbacks.keepOpen = [] { return tola::settings::isOn (tola::settings::switches::presetKeepOpen); };
    callbacks.setKeepOpen = [] (bool keep) { tola::settings::setOn (tola::settings::switches::presetKeepOpen, keep); };

    auto content = std::make_unique<tola::PresetBrowser> (std::move (callbacks));
    auto* made = content.get();
    openOverlay (std::move (content), { 1180, 560 });
    browser = made;
    listedFilesVersion = kelvor::userPresetFilesVersion (processor.state);
    giveFocusWhenShowing (*browser);
}

void VeskEditor::showQuickStart (bool open)
{
    if (! open)
    {
        if (quickStart != nullptr)
            closeOverlay();
        return;
    }

    if (quickStart != nullptr || kelvor::quickStartTiles().empty())
        return;

    auto& platform = processor.platform;
    // The tiles show factory presets only: no user preset file needs reading. A tile keeps its
    // settings line when its preset is hidden from the list and the steps.
    auto tiles = kelvor::ui::quickStartPanelTiles (kelvor::factoryCatalogue (processor.state, kelvor::HiddenPresets::all));
    const auto initial = kelvor::ui::quickStartInitialTile (tiles, platform.currentName());

    kelvor::ui::QuickStartPanel::Callbacks callbacks;
    callbacks.pick = [&platform] (const juce::String& name) { platform.loadPreset (kelvor::factoryIndex (name), true); };
    callbacks.browseAll = [this]
    {
        closeLater (
            [] (VeskEditor& editor)
            {
                editor.closeOverlay();
                editor.showPresetBrowser (true);
            });
    };
    callbacks.close = [this]
    {
        closeLater (
            [] (VeskEditor& editor)
            {
                if (editor.quickStart == nullptr)
                    return;

                editor.closeOverlay();
                giveFocusWhenShowing (editor);
            });
    };
    kelvor::ui::useStartupSetting (callbacks);

    auto content = std::make_unique<kelvor::ui::QuickStartPanel> (std::move (tiles), initial, std::move (callbacks),
                                                                  kelvor::ui::svgDrawable ("wordmark-cream.svg"));
    auto* made = content.get();
    openOverlay (std::move (content), { 1100, 470 });
    quickStart = made;
    kelvor::ui::markQuickStartShown();
    giveFocusWhenShowing (*quickStart);
}

void VeskEditor::showAbout()
{
    if (aboutCard != nullptr)
        return;

    // The card leaves the keys with the glass around it.
    auto content = std::make_unique<tola::AboutCard> (aboutCardInfo());
    content->openUrl = [] (const juce::String& url) { tola::openWebPage (url, kelvor::ui::runOpener); };
    auto* made = content.get();
    openOverlay (std::move (content), { 960, 420 });
    aboutCard = made;
}

tola::FocusKeeper::Owner VeskEditor::keyboardOwner()
{
    // Topmost first: the plate lies over everything, an overlay over the panel and its value box.
    for (int i = view.getNumChildComponents(); --i >= 0;)
        if (auto* plate = dynamic_cast<tola::PresetMetaPlate*> (view.getChildComponent (i));
            plate != nullptr && plate->isVisible())
            return { plate, &plate->firstField() };

    if (overlay != nullptr)
    {
        auto* content = overlay->getContent();
        return { overlay.get(), content != nullptr && content->getWantsKeyboardFocus() ? content : overlay.get() };
    }

    if (auto* box = panel.getValueEditor())
        return { box, box };

    return { this, this };
}
