/*
 * Builds the editor's main menu from a MainMenuContext of callbacks and shared objects. It holds
 * the update notice, preset rows, stored session switches and a UI size submenu. Sound and listen
 * rows are bound to parameters, followed by a MIDI learn submenu and the update and support rows.
 * A callback the context leaves empty becomes a disabled row, through row and call. Rows that act
 * on the editor are wrapped by whileOwnerExists, so a click after the owner is deleted does
 * nothing. Rows that need only copied values or settings run unwrapped.
 */
#include "MainMenu.h"

#include "HelpTexts.h"
#include "MenuRows.h"
#include "params/ParameterGesture.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <cmath>

namespace kelvor::ui
{
namespace
{
    namespace switches = tola::settings::switches;

    using tola::menuItem;
    using tola::tipLine;
    using tola::whileOwnerExists;
    using tola::withTip;

    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    juce::String onOff (bool on) { return on ? "ON" : "OFF"; }

    /** A row whose action may be missing: then it is shown disabled. */
    juce::PopupMenu::Item row (const juce::String& text, const juce::String& rightText, std::function<void()> action,
                               const juce::String& tip)
    {
        // An empty action greys the row instead of removing it.
        const bool enabled = action != nullptr;
        return withTip (menuItem (text, rightText, std::move (action), enabled, false), tip);
    }

    template <typename Operation, typename... Args>
    std::function<void()> call (const Operation& operation, Args... args)
    {
        // A missing operation gives an empty function, which row shows disabled. The arguments are
        // copied into the lambda when the menu is built, for example the update info or the delta
        // value to set.
        if (operation == nullptr)
            return {};

        return [operation, args...] { operation (args...); };
    }

    bool setting (const tola::settings::Switch& s) { return tola::settings::isOn (s); }

    void flipSetting (const tola::settings::Switch& s) { tola::settings::setOn (s, ! tola::settings::isOn (s)); }

    juce::String percent (float scale) { return juce::String (juce::roundToInt (scale * 100.0f)) + " %"; }

    //==============================================================================
    juce::PopupMenu scaleMenu (const MainMenuContext& context)
    {
        juce::PopupMenu menu;

        // Each offered step gets a row. The tick goes to the step within 0.001 of the current
        // scale, so a scale set freely with the corner grip, such as 1.1, ticks none.
        for (const auto step : context.scaleSteps)
        {
            auto action = context.chooseScale != nullptr
                              ? whileOwnerExists (context.owner, [choose = context.chooseScale, step] { choose (step); })
                              : std::function<void()>();
            const bool enabled = action != nullptr;
            menu.addItem (menuItem (percent (step), {}, std::move (action), enabled, std::abs (step - context.scale) < 0.001f));
        }

        return menu;
    }

    void addChoiceRow (juce::PopupMenu& menu, const MainMenuContext& context, const juce::String& text, const char* parameterId)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (context.state.getParameter (parameterId));
        // A parameter that is missing, or is not a choice, adds no row at all.
        if (choice == nullptr)
            return;

        juce::PopupMenu choices;
        tola::addChoiceRows (choices, *choice, "default");

        // The submenu row shows the current choice's name on its right.
        menu.addItem (withTip (menuItem (text, choices, choice->getCurrentChoiceName()), tola::parameterHelpTable (parameterId)));
    }

    void addSwitchRow (juce::PopupMenu& menu, const MainMenuContext& context, const juce::String& text, const char* parameterId)
    {
        auto* parameter = context.state.getParameter (parameterId);
        if (parameter == nullptr)
            return;

        // Sets the opposite of what the row showed, even when the value moved while the menu was open.
        const bool shownOn = parameter->getValue() >= 0.5f;
        // The same gesture helper as the control menu wraps the change, so a host sees one begin
        // and end around it.
        menu.addItem (withTip (menuItem (
                                   text, onOff (shownOn),
                                   [parameter, shownOn] { setAsOneGesture (*parameter, shownOn ? 0.0f : 1.0f); }, true, false),
                               tola::parameterHelpTable (parameterId)));
    }

    juce::String learnTargetLabel (const MainMenuContext& context, const juce::String& parameterId)
    {
        if (auto* parameter = context.state.getParameter (parameterId))
            return parameter->getName (32);

        // Falls back to the raw ID, so a mapping whose parameter is not in the state still gets a
        // label.
        return parameterId;
    }

    juce::PopupMenu midiMenu (const MainMenuContext& context)
    {
        auto* map = &context.midiMap;
        auto& owner = context.owner;
        const auto armed = map->learningParamId();

        juce::PopupMenu learn;

        // Only ranged, automatable parameters are offered. Each row shows its CC when mapped, and
        // the armed one is ticked.
        for (auto* p : context.processor.getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (parameter == nullptr || ! parameter->isAutomatable())
                continue;

            const auto id = parameter->getParameterID();
            const int cc = map->ccForParam (id);
            learn.addItem (menuItem (parameter->getName (32), cc >= 0 ? "CC " + juce::String (cc) : juce::String(),
                                     whileOwnerExists (owner, [map, id] { map->startLearn (id); }), true, id == armed));
        }

        juce::PopupMenu menu;
        menu.addItem (withTip (menuItem ("Learn", learn, {}),
                               tipLine ("LEARN", "pick a control, then move a knob or fader on your MIDI controller")));

        // armed is empty when no learn is running, and then no cancel row appears.
        if (armed.isNotEmpty())
            menu.addItem (menuItem ("Cancel learn", learnTargetLabel (context, armed),
                                    whileOwnerExists (owner, [map] { map->cancelLearn(); }), true, false));

        menu.addSeparator();

        // Taken once, so the empty notice, the forget rows and the enabled state of Clear all
        // agree.
        const auto mappings = map->mappings();

        if (mappings.empty())
            menu.addItem (menuItem ("No mappings yet", "Right-click a control", nullptr, false, false));

        for (const auto& mapping : mappings)
        {
            const auto id = mapping.paramId;
            menu.addItem (withTip (menuItem ("Forget CC " + juce::String (mapping.cc) + "  " + learnTargetLabel (context, id), {},
                                             whileOwnerExists (owner, [map, id] { map->forgetParam (id); }), true, false),
                                   tipLine ("FORGET", "removes this controller from the control")));
        }

        menu.addSeparator();
        menu.addItem (
            menuItem ("Clear all", {}, whileOwnerExists (owner, [map] { map->clearAll(); }), ! mappings.empty(), false));
        return menu;
    }
}  // namespace

//==============================================================================
void openOwnFolder (const juce::File& folder, const std::function<bool (const juce::File&)>& open)
{
    // A default-constructed File means no folder is known, so nothing is created or opened.
    if (folder == juce::File())
        return;

    // The folder is created first, so one that does not exist yet can still be opened. If creation
    // fails, the isDirectory check prevents the open.
    folder.createDirectory();

    if (folder.isDirectory() && open != nullptr)
        open (folder);
}

juce::PopupMenu buildMainMenu (const MainMenuContext& context)
{
    auto& owner = context.owner;
    juce::PopupMenu menu;

    // The update row appears only while the checker reports a newer version. The version info is
    // copied into the action when the menu is built.
    if (context.checker.isUpdateAvailable())
    {
        const auto info = context.checker.info();
        menu.addItem (row ("Update available: " + info.latest + ellipsis, {},
                           whileOwnerExists (owner, call (context.showUpdateAlert, info)),
                           tipLine ("UPDATE", "what is new, and the download link")));
    }

    menu.addItem (row ("Init preset", {}, whileOwnerExists (owner, context.loadInitPreset),
                       tipLine ("INIT", "every musical control back to its default (the session settings stay)")));
    menu.addItem (row ("Load preset file" + ellipsis, {}, whileOwnerExists (owner, context.loadPresetFile),
                       tipLine ("LOAD FILE", "opens a .vesk preset file from anywhere")));
    menu.addItem (row ("Save preset file" + ellipsis, {}, whileOwnerExists (owner, context.savePresetFile),
                       tipLine ("SAVE FILE", "saves the current settings as a .vesk file to share")));
    // The folder rows capture copies of the folder and the open callback, so they need no editor
    // and are not owner-guarded.
    menu.addItem (row (
        "Open presets folder", {}, [folder = context.presetFolder, open = context.openFolder] { openOwnFolder (folder, open); },
        tipLine ("PRESETS FOLDER", "opens the folder with your user presets")));

    // The right text shows the stored switch. The action flips the stored value at click time,
    // then rebuilds the browser when a callback was given.
    menu.addItem (row ("Show hidden presets", onOff (setting (switches::showHiddenPresets)),
                       whileOwnerExists (owner,
                                         [rebuild = context.rebuildBrowser]
                                         {
                                             flipSetting (switches::showHiddenPresets);
                                             if (rebuild != nullptr)
                                                 rebuild();
                                         }),
                       tipLine ("HIDDEN PRESETS", "show the factory presets you hid (right-click a preset > Hide)")));
    menu.addItem (
        row ("Keep preset list open", onOff (setting (switches::presetKeepOpen)),
             whileOwnerExists (owner, [] { flipSetting (switches::presetKeepOpen); }),
             tipLine ("KEEP OPEN", "on: a click in the preset list loads the preset and the list stays open (audition); "
                                   "off: a click loads it and closes the list")));
    menu.addSeparator();

    menu.addItem (
        withTip (menuItem ("UI size", scaleMenu (context), percent (context.scale)),
                 tipLine ("UI SIZE", "window size from 75 to 200 % (100 % by default); the corner grip resizes freely")));

    // With no callback the action stays empty and the row is disabled. Otherwise the stored switch
    // is flipped first, and the new stored value is passed on.
    auto tooltips = context.setTooltipsEnabled;
    menu.addItem (row ("Tooltips", onOff (setting (switches::tooltips)),
                       whileOwnerExists (owner,
                                         tooltips == nullptr ? std::function<void()>()
                                                             : [tooltips] {
                                                                   flipSetting (switches::tooltips);
                                                                   tooltips (setting (switches::tooltips));
                                                               }),
                       tipLine ("TOOLTIPS", "show or hide these help balloons")));
    menu.addSeparator();

    menu.addSectionHeader ("SOUND");
    addChoiceRow (menu, context, "Stereo", "stmode");
    addChoiceRow (menu, context, "Speed", "speed");
    addChoiceRow (menu, context, "Band", "band");
    addSwitchRow (menu, context, "Clip", "clip");
    addSwitchRow (menu, context, "Auto gain", "autoGain");
    addSwitchRow (menu, context, "External sidechain", "extSc");
    menu.addSeparator();

    menu.addSectionHeader ("LISTEN");
    // Delta is read from the raw atomic and changed through setDelta, not through addSwitchRow. A
    // missing parameter reads as off, so the row then offers to turn it on.
    const auto* delta = context.state.getRawParameterValue ("delta");
    const bool deltaShownOn = delta != nullptr && delta->load() >= 0.5f;
    menu.addItem (row ("Delta", onOff (deltaShownOn), whileOwnerExists (owner, call (context.setDelta, ! deltaShownOn)),
                       tola::parameterHelpTable ("delta")));
    menu.addSeparator();

    // The submenu's right text counts mappings, for example "3 CC", and is empty when there are
    // none.
    const auto learned = context.midiMap.mappings().size();
    menu.addItem (withTip (
        menuItem ("MIDI learn", midiMenu (context), learned > 0 ? juce::String ((int) learned) + " CC" : juce::String()),
        tipLine ("MIDI", "learn a controller for a control, forget one, or clear them all (right-click a control too)")));
    menu.addSeparator();

    // The switch is read and written through the online service at click time. The lambda captures
    // nothing, so it is not owner-guarded.
    menu.addItem (row (
        "Check for updates", onOff (tola::online::getCheckForUpdates()),
        [] { tola::online::setCheckForUpdates (! tola::online::getCheckForUpdates()); },
        tipLine ("UPDATES", "once a day at most, when the plug-in opens; a plain request, no personal data")));
    menu.addItem (row ("Check now", {}, whileOwnerExists (owner, context.checkNow),
                       tipLine ("CHECK NOW", "look for a newer version right away")));
    menu.addSeparator();

    menu.addItem (row ("User manual", {}, context.openManual, tipLine ("MANUAL", "opens the PDF user manual")));

    std::function<void()> copyInfo;
    // Both callbacks are required. The support text is built at click time, so it reflects the
    // state at that moment, not at menu build.
    if (context.supportInfo != nullptr && context.copyToClipboard != nullptr)
        copyInfo = [info = context.supportInfo, copy = context.copyToClipboard] { copy (info()); };

    menu.addItem (
        row ("Copy system info", {}, whileOwnerExists (owner, copyInfo),
             tipLine ("SYSTEM INFO",
                      "copies version, format, host, OS, sample rate, buffer and latency for support (no personal data)")));
    menu.addItem (row (
        "Open log folder", {}, [folder = context.logFolder, open = context.openFolder] { openOwnFolder (folder, open); },
        tipLine ("LOG FOLDER", "vesk.log: what the plug-in did (load, sample rate, errors); attach it to a support e-mail")));
    // JucePlugin_VersionString is the plug-in version macro JUCE generates from the project
    // settings.
    menu.addItem (row ("About VESK", juce::String ("v") + JucePlugin_VersionString, whileOwnerExists (owner, context.showAbout),
                       tipLine ("ABOUT", "version, build, credits and the user manual")));

    return menu;
}
}  // namespace kelvor::ui
