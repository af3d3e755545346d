#pragma once

#include "support/EditorScenes.h"

#include <functional>
#include <ostream>
#include <string>

namespace vesk::test
{
/** The keys after each of the editor's desktop windows (a row's menu, a question, the file
    chooser, a message) closes, played through the real window of a module in a host: where the
    musician types next must be where the keys go, without a click first. No JUCE in here: the
    VST3 and the CLAP host tests each play these with their own host. */
enum class KeysAfter
{
    renameTyped,          // the list's "Rename preset": typing replaces the old name, Return renames the file
    renameEscaped,        // the same question, Escape: nothing renamed
    favouriteMenu,        // the row menu's "Add to favourites", then Escape closes the list
    hideMenu,             // a factory row's "Hide", then Escape closes the list
    hideClicked,          // the same row picked with a click
    deleteQuestion,       // the list's "Delete preset" answered with Escape, then Escape closes the list
    chooserThenUndo,      // MENU > "Load preset file...", a file typed and loaded, then Ctrl+Z undoes it
    chooserCancelled,     // the next preset, the chooser opened and cancelled with Escape, then Ctrl+Z
    badFileMessage,       // "Load preset file..." with a file that is no preset: the message closes with Escape
    badFileMessageReturn  // ... and with Return
};

const char* nameOf (KeysAfter scene);

inline void PrintTo (KeysAfter scene, std::ostream* os) { *os << nameOf (scene); }

/** Every scene, for a test's parameters. */
inline constexpr KeysAfter allKeysAfterScenes[] = { KeysAfter::renameTyped,     KeysAfter::renameEscaped,
                                                    KeysAfter::favouriteMenu,   KeysAfter::hideMenu,
                                                    KeysAfter::hideClicked,     KeysAfter::deleteQuestion,
                                                    KeysAfter::chooserThenUndo, KeysAfter::chooserCancelled,
                                                    KeysAfter::badFileMessage,  KeysAfter::badFileMessageReturn };

/** What the host lets a scene see of the module and do with it. */
struct ModuleInHost
{
    ScreenPoint origin;                       // the editor's top-left on the screen, at 100 %
    std::function<void()> settle;             // the host's loop for a moment
    std::function<std::string()> presetName;  // the preset name in the state the host stores
};

/** Plays the scene in an editor just opened with the home's settings (the list kept open) and
    says what went wrong, or nothing when the keys went where they belong. */
std::string playKeysAfter (XTestInput& input, const PluginHome& home, const ModuleInHost& module, KeysAfter scene);

/** Opens the preset list's questions again and again over an editor just opened (the list kept
    open, the user preset "Mine" selected): "Delete preset" from the footer's DELETE and "Rename
    preset" from the row menu, `tries` times each, each answered with Escape. Every one must open
    centred over the list, where the musician is looking; says where any opened elsewhere. */
std::string questionsOpenOverTheList (XTestInput& input, const ModuleInHost& module, int tries);
}  // namespace vesk::test
