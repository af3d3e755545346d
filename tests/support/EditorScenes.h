#pragma once

#include "support/XTestInput.h"

#include <functional>
#include <ostream>
#include <string>

namespace vesk::test
{
/** Scenes played on VESK's editor through the real window, the same in every host test: where
    its keys lie at 100 % and the clicks and keys that open each of its questions. Positions
    are the editor's own pixels from its top-left corner, which lies at `origin` on screen.
    No JUCE in here: the host tests and the CLAP tests each link a framework build of their own. */
struct ScreenPoint
{
    int x = 0, y = 0;
};

/** Where a hand finds the editor's parts at 100 %: the top bar's keys, a spot of the panel away
    from every control, and the preset list as its overlay places it (the list's own pixels
    scaled by 0.6375 from the glass panel's corner at 194, 9). */
namespace spots
{
    constexpr ScreenPoint nameBox { 280, 19 }, saveAsKey { 555, 19 }, panel { 700, 80 };
    constexpr ScreenPoint listSearch { 433, 54 }, listFirstRow { 506, 107 }, listDeleteKey { 664, 342 };
    constexpr ScreenPoint plateDescription { 500, 256 };  // SAVE AS's plate: the description field

    // The quick start (its own pixels scaled by 0.76 into the view): its first tile ("Kick In
    // Punch") where it lies over the ATTACK knob, its second tile; the knobs; the printed logo.
    constexpr ScreenPoint firstTileOverAttack { 266, 150 }, secondTile { 398, 139 };
    constexpr ScreenPoint attackKnob { 266, 179 }, sustainKnob { 584, 179 }, logo { 98, 97 };
}  // namespace spots

/** What follows the double click on the quick start's first tile that loaded "Kick In Punch"
    and closed the panel. */
enum class AfterTileDoubleClick
{
    knobElsewhere,            // at once, a double click on the SUSTAIN knob: it goes back to 0 dB
    sameSpotLater,            // past the double-click time, one at the same spot: ATTACK to 0 dB
    tileOfReopenedQuickStart  // the quick start reopened by its logo, a double click on its second tile
};

const char* nameOf (AfterTileDoubleClick after);

inline void PrintTo (AfterTileDoubleClick after, std::ostream* os) { *os << nameOf (after); }

/** A parameter's value in the host's own terms, by its name ("Attack", "Sustain"), and its
    default in the same terms. */
struct ParameterReader
{
    std::function<double (const std::string&name)> value, defaultValue;
};

/** With the preset list open (kept open) over an editor at 100 % and showing the search for
    `name`, runs `arrive`, which puts a preset file of that name into the preset folder behind
    the editor's back, and tells whether the list then shows a row for it within 5 s. */
bool anArrivingPresetIsListed (XTestInput& input, ScreenPoint origin, const std::string& name,
                               const std::function<void()>& arrive, const std::function<void()>& settle);

/** Hides "Kick In Punch" through the preset list's row menu on an editor at 100 % and compares
    the quick start's first tile, its settings line included, before and after. Empty when it
    looks the same; otherwise what went wrong. */
std::string hidingKeepsTheTileLine (XTestInput& input, ScreenPoint origin, const std::function<void()>& settle);

/** Plays the double click on the start-up quick start's first tile and what follows it, on an
    editor at 100 % whose top-left is at origin. Empty when what followed reached what lay
    there; otherwise what went wrong. */
std::string playAfterTileDoubleClick (XTestInput& input, ScreenPoint origin, AfterTileDoubleClick after,
                                      const std::function<void()>& settle, const ParameterReader& parameters);

/** The questions the editor can leave open when the host closes its window. */
enum class EditorQuestion
{
    message,  // the editor's own message box (a preset name no file can have)
    remove,   // the preset list's "Delete preset"
    rename,   // the preset list's "Rename preset"
    trash     // the preset list's question after the trash refused the preset
};

const char* nameOf (EditorQuestion question);

inline void PrintTo (EditorQuestion question, std::ostream* os) { *os << nameOf (question); }

/** A plug-in home folder for one test process: HOME points at it from now on (call before
    the module is loaded). Holds VESK's settings (no update check, the quick start already
    shown unless asked otherwise, the preset list kept open) and the user preset "Mine". */
class PluginHome
{
public:
    PluginHome (const std::string& parentFolder, bool quickStartShown = true);
    ~PluginHome();

    const std::string& path() const noexcept { return folder; }
    std::string settingsText() const;

    /** A file where the trash folder would go: moving a file to the trash fails. */
    void blockTrash() const;

    /** One more user preset of that name. */
    void addPreset (const std::string& name) const;

    /** A preset file of that name in the trash, as deleting it left it there. */
    void putPresetInTrash (const std::string& name) const;

    /** Puts it back the way a file manager's restore does: renamed into the preset folder from
        the trash on the same file system (its time and contents as they were). */
    bool restorePresetFromTrash (const std::string& name) const;

private:
    std::string folder;
};

/** Waits until the editor is on the screen and its picture has settled; false after 5 s without. */
bool waitForPanel (ScreenPoint origin, const std::function<void()>& settle);

/** Opens the question over the editor at 100 % whose top-left is at origin; settle runs the
    host's message loop for a moment. */
void openQuestion (XTestInput& input, ScreenPoint origin, EditorQuestion question, const std::function<void()>& settle);

/** Runs the host's message loop until the condition holds; false after 5 s without. */
bool settleUntil (const std::function<void()>& settle, const std::function<bool()>& done);

/** Mean brightness (0..255) of a screen area. */
double meanBrightness (int x, int y, int width, int height);

/** Clicks the preset name box and tells whether the preset list opened: the panel beside it
    dims under the list's glass. */
bool nameBoxOpensTheList (XTestInput& input, ScreenPoint origin, const std::function<void()>& settle);

/** Whether a glass overlay covers the editor now: its left margin is darker than `clear`. */
bool panelMarginIsDimmed (ScreenPoint origin, double clearBrightness);

/** An area of the screen, in its pixels. */
struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** Opens the value box over ATTACK (Ctrl+click on the knob) in the editor shown at `scale`
    (1 for 100 %) whose top-left is at origin, and returns where the box lies. */
ScreenArea openValueBox (XTestInput& input, ScreenPoint origin, double scale, const std::function<void()>& settle);

/** Looks at the value box just opened, its text all selected, over a few blinks of the caret,
    then presses End and looks at the same text unselected: every column of the text's glyphs
    must show the selection's colour behind it. Empty when it does, else what was seen. */
std::string selectionCoversItsGlyphs (XTestInput& input, ScreenArea box, const std::function<void()>& settle);

/** Opens the preset information plate in edit mode ("Edit category / tags..." from the row
    menu of the first preset the list finds for `search`) over the editor at 100 %. */
void openEditPlate (XTestInput& input, ScreenPoint origin, const std::string& search, const std::function<void()>& settle);

/** A user preset's name too long for the plate's NAME field, ending in tall capitals. */
inline constexpr const char* longPresetName = "Zebra Overlong Room Kick With A Wide Stereo TAIL";

/** The plate's NAME field at 100 % (its well, in screen pixels). */
ScreenArea plateNameField (ScreenPoint origin);

/** Opens SAVE AS's plate over the editor at 100 % (its NAME field takes the keys), types a
    character there and looks at what the editor's window put on the screen for it: only the
    field's area. Empty when so, else what was put. */
std::string typingRepaintsOnlyTheNameField (XTestInput& input, ScreenPoint origin, const std::function<void()>& settle);

/** Looks at a name too long for the plate's read-only NAME field: its start must show from the
    field's left padding, its end as an ellipsis (ink low in the line only). Empty when so, else
    what was seen. */
std::string longNameShowsItsStart (ScreenArea field);

/** The brightness of the editor's left margin (beside any overlay's glass panel). */
double panelMarginBrightness (ScreenPoint origin);
}  // namespace vesk::test
