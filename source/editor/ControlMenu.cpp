/*
 * Builds and shows the right-click menu of a panel control. buildControlMenu finds the parameter
 * in the state and adds rows in order: a header with its name, value rows chosen by the
 * parameter's type, and MIDI learn rows read from the shared MidiLearnMap. An optional greyed help
 * row comes last. showControlMenu opens the result at the pointer unless hasRows finds only
 * separators. Rows that reach the map or the value editor go through whileOwnerExists, so a click
 * after the owner is deleted does nothing. Value rows capture the raw parameter pointer and set it
 * through setAsOneGesture.
 */
#include "ControlMenu.h"

#include "editor/MenuRows.h"
#include "kit/MenuShowing.h"
#include "params/ParameterGesture.h"

namespace kelvor::ui
{
namespace
{
    using tola::whileOwnerExists;

    void addValueRows (juce::PopupMenu& menu, const ControlMenuContext& context, juce::RangedAudioParameter& parameter,
                       const juce::String& parameterId)
    {
        auto* p = &parameter;

        // Choice and bool parameters get rows of their own. Every other ranged type falls to the
        // last branch, which offers a default row and a typed value.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            tola::addChoiceRows (menu, *choice);
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        {
            // The normalised value picks the tick: 0.5 or below ticks Off and above 0.5 ticks On,
            // so exactly 0.5 reads Off.
            const auto v = p->getValue();
            menu.addItem (tola::menuItem (
                "Off", {}, [p] { setAsOneGesture (*p, 0.0f); }, true, v <= 0.5f));
            menu.addItem (tola::menuItem (
                "On", {}, [p] { setAsOneGesture (*p, 1.0f); }, true, v > 0.5f));
        }
        else
        {
            // The default is normalised, and getText turns it into the label's text, capped at 24
            // characters.
            const auto defaultValue = p->getDefaultValue();
            menu.addItem (tola::menuItem (
                "Default (" + p->getText (defaultValue, 24) + ")", "Dbl-click",
                [p, defaultValue] { setAsOneGesture (*p, defaultValue); }, true, false));

            // A copy of the callback is taken, so the row does not depend on the context object
            // still existing when it is clicked.
            auto showEditor = context.showValueEditor;
            menu.addItem (tola::menuItem (juce::String (juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6")), {},
                                          whileOwnerExists (context.owner,
                                                            [showEditor, parameterId]
                                                            {
                                                                // The check runs at click time. With no editor
                                                                // callback the row still shows enabled, but it does
                                                                // nothing.
                                                                if (showEditor != nullptr)
                                                                    showEditor (parameterId);
                                                            }),
                                          true, false));
        }
    }

    void addLearnRows (juce::PopupMenu& menu, const ControlMenuContext& context, const juce::String& parameterId)
    {
        auto* map = &context.midiMap;
        // A negative cc means no controller is mapped. That value picks the learn label and
        // decides whether a Clear row appears.
        const auto cc = map->ccForParam (parameterId);

        // Only while this very parameter is armed does the learn row become a cancel row. Learning
        // armed on another parameter still lets this one start learning.
        if (map->learningParamId() == parameterId)
        {
            menu.addItem (tola::menuItem ("Cancel MIDI learn", {},
                                          whileOwnerExists (context.owner, [map] { map->cancelLearn(); }), true, false));
        }
        else
        {
            const auto text = cc < 0 ? juce::String ("MIDI learn") : "MIDI learn (now CC " + juce::String (cc) + ")";
            menu.addItem (tola::menuItem (
                text, {}, whileOwnerExists (context.owner, [map, parameterId] { map->startLearn (parameterId); }), true, false));
        }

        // For example, with CC 7 mapped the menu shows "MIDI learn (now CC 7)" and then "Clear
        // MIDI (CC 7)".
        if (cc >= 0)
            menu.addItem (tola::menuItem (
                "Clear MIDI (CC " + juce::String (cc) + ")", {},
                whileOwnerExists (context.owner, [map, parameterId] { map->forgetParam (parameterId); }), true, false));
    }
}  // namespace

juce::PopupMenu buildControlMenu (const ControlMenuContext& context, const juce::String& parameterId)
{
    juce::PopupMenu menu;
    auto* parameter = context.state.getParameter (parameterId);

    // An unknown ID yields an empty menu, which showControlMenu then declines to open.
    if (parameter == nullptr)
        return menu;

    menu.addSectionHeader (parameter->getName (40));
    addValueRows (menu, context, *parameter, parameterId);
    menu.addSeparator();
    addLearnRows (menu, context, parameterId);

    // A missing help callback and an empty help string both leave out the separator and the help
    // row.
    const auto help = context.helpLine != nullptr ? context.helpLine (parameterId) : juce::String();

    if (help.isNotEmpty())
    {
        menu.addSeparator();
        // A null action and a disabled state show the help text greyed, and it cannot be chosen.
        menu.addItem (tola::menuItem (help, {}, nullptr, false, false));
    }

    return menu;
}

bool hasRows (const juce::PopupMenu& menu)
{
    // Only separators are skipped, so section headers count as rows. A menu built for an existing
    // parameter always passes because of its header.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;

    return false;
}

void showControlMenu (juce::PopupMenu menu, juce::LookAndFeel& look, juce::Component& panel)
{
    if (! hasRows (menu))
        return;

    // Placed against the panel, then moved to open at the pointer.
    tola::showMenu (std::move (menu), look, juce::PopupMenu::Options().withTargetComponent (&panel).withMousePosition());
}
}  // namespace kelvor::ui
