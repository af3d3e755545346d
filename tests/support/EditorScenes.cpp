/*
 * Drives the editor through the X server as a user would, with synthetic clicks and keys from
 * XTestInput, and judges the result from screen captures (brightness, selection colour, changed
 * pixels) and from the process's mapped top-level windows. The scenes that open overlays first
 * wait in waitForPanel, take the left margin's brightness as the clear reference, and use
 * panelMarginIsDimmed to see a glass overlay open or close. Every wait goes through settleUntil,
 * which pumps the caller's settle callback for at most 5 s. Scenes that check an outcome return an
 * empty string on success and a description of what was seen otherwise. PluginHome prepares the
 * home folder whose settings and presets the plug-in reads.
 */
#include "support/EditorScenes.h"

#include "support/X11Window.h"
#include "support/XRequestLog.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace vesk::test
{
namespace
{
    namespace fs = std::filesystem;

    using namespace spots;

    // Left of the list's and the quick start's glass panels, over the panel's lamps.
    constexpr int marginX = 10, marginY = 120, marginWidth = 60, marginHeight = 150;

    // Turns an editor-relative spot into a screen point by adding the editor's on-screen corner,
    // e.g. origin (100, 50) and nameBox (280, 19) give (380, 69).
    ScreenPoint at (ScreenPoint origin, ScreenPoint spot) { return { origin.x + spot.x, origin.y + spot.y }; }

    void click (XTestInput& input, ScreenPoint p, int button = 1) { input.click (p.x, p.y, button); }

    // Creates any missing parent folders first, then writes through a temporary stream, replacing
    // any file already there.
    void writeFile (const fs::path& file, const std::string& text)
    {
        fs::create_directories (file.parent_path());
        std::ofstream (file) << text;
    }
}  // namespace

// Gives each question the word PrintTo prints for it, so a parameterised test's output names the
// question.
const char* nameOf (EditorQuestion question)
{
    switch (question)
    {
        case EditorQuestion::message:
            return "message";
        case EditorQuestion::remove:
            return "delete";
        case EditorQuestion::rename:
            return "rename";
        case EditorQuestion::trash:
            return "trash";
    }
    return "";
}

// The same for the follow-ups of the tile's double click, each as one camel-case word.
const char* nameOf (AfterTileDoubleClick after)
{
    switch (after)
    {
        case AfterTileDoubleClick::knobElsewhere:
            return "aKnobElsewhere";
        case AfterTileDoubleClick::sameSpotLater:
            return "theSameSpotLater";
        case AfterTileDoubleClick::tileOfReopenedQuickStart:
            return "anotherTileOfTheReopenedQuickStart";
    }
    return "";
}

std::string playAfterTileDoubleClick (XTestInput& input, ScreenPoint origin, AfterTileDoubleClick after,
                                      const std::function<void()>& settle, const ParameterReader& parameters)
{
    // Fails at once when the editor never showed a steady picture; the margin brightness and
    // origin in the message show whether the window was found at all.
    if (! waitForPanel (origin, settle))
        return "the editor never settled (brightness " + std::to_string (panelMarginBrightness (origin)) + " at "
               + std::to_string (origin.x) + ", " + std::to_string (origin.y) + ")";

    // The start-up quick start is open here, so this is the dimmed level; the overlay counts as
    // closed once the margin exceeds dimmed / 0.8, e.g. a dimmed 40 must rise above 50, mirroring
    // panelMarginIsDimmed's 0.8 factor from the other side.
    const auto dimmed = panelMarginBrightness (origin);
    const auto closed = [&] { return panelMarginBrightness (origin) > dimmed / 0.8; };
    const auto tile = at (origin, firstTileOverAttack);
    input.doubleClick (tile.x, tile.y);
    if (! settleUntil (settle, closed))
        return "the tile's double click did not close the quick start";

    // A parameter counts as at its default within 1e-4 in the host's terms; the loaded preset must
    // have moved both ATTACK and SUSTAIN, so either one still at its default means the preset was
    // not loaded.
    const auto atDefault = [&] (const char* name)
    { return std::abs (parameters.value (name) - parameters.defaultValue (name)) < 1.0e-4; };
    if (atDefault ("Attack") || atDefault ("Sustain"))
        return "Kick In Punch was not loaded";

    switch (after)
    {
        case AfterTileDoubleClick::knobElsewhere:
        {
            // This double click comes at once, inside the double-click time of the tile's; it
            // passes only if it resets SUSTAIN rather than being taken as part of the tile's
            // gesture.
            const auto knob = at (origin, sustainKnob);
            input.doubleClick (knob.x, knob.y);
            return settleUntil (settle, [&] { return atDefault ("Sustain"); }) ? "" : "SUSTAIN was not reset";
        }
        case AfterTileDoubleClick::sameSpotLater:
        {
            // Just past the double-click time (400 ms) since the tile's second press.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (450);
            // Pumps the message loop throughout the wait, so the editor keeps handling events
            // instead of the thread blocking in one long sleep.
            while (std::chrono::steady_clock::now() < end)
            {
                settle();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            // The same spot now lies over ATTACK, since the quick start has closed; the double
            // click must act on the knob as a fresh one.
            input.doubleClick (tile.x, tile.y);
            return settleUntil (settle, [&] { return atDefault ("Attack"); }) ? "" : "ATTACK was not reset";
        }
        case AfterTileDoubleClick::tileOfReopenedQuickStart:
        {
            // Reference brightness with the quick start closed, because the checks below wait for
            // it to dim and then brighten again.
            const auto clear = panelMarginBrightness (origin);
            click (input, at (origin, logo));
            if (! settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); }))
                return "the logo did not reopen the quick start";
            // On the reopened quick start the second tile's double click must close it as the
            // first did; if the margin stays dimmed, the tile was only selected.
            const auto second = at (origin, secondTile);
            input.doubleClick (second.x, second.y);
            return settleUntil (settle, [&] { return ! panelMarginIsDimmed (origin, clear); })
                       ? ""
                       : "the second tile's double click only selected it";
        }
    }
    return "";
}

namespace
{
    // How many pixels of an area differ clearly from a picture of it taken before.
    int changedPixels (const std::vector<std::uint32_t>& before, int x, int y, int width, int height)
    {
        // w and h receive the captured size, but only the pixel count is compared with the earlier
        // picture; a different count counts the whole area as changed.
        int w = 0, h = 0;
        const auto now = captureScreenArea (x, y, width, height, w, h);
        if (now.size() != before.size())
            return width * height;

        int changed = 0;
        // A pixel counts once when any of its three 8-bit channels moved by more than 40, e.g. red
        // 100 to 150 counts, while 100 to 130 on every channel does not.
        for (size_t i = 0; i < now.size(); ++i)
            for (int shift : { 0, 8, 16 })
                if (std::abs ((int) ((now[i] >> shift) & 0xFF) - (int) ((before[i] >> shift) & 0xFF)) > 40)
                {
                    ++changed;
                    break;
                }
        return changed;
    }

    bool openListWithSearch (XTestInput& input, ScreenPoint origin, const std::string& search,
                             const std::function<void()>& settle)
    {
        // Opens the list by the name box, clicks its search field and types the filter; twenty
        // settle calls give the filtered list time to draw before callers capture it.
        if (! nameBoxOpensTheList (input, origin, settle))
            return false;
        click (input, at (origin, listSearch));
        input.type (search);
        for (int i = 0; i < 20; ++i)
            settle();
        return true;
    }

    // The list's first row, from the name column on.
    constexpr int rowX = 300, rowY = 97, rowWidth = 500, rowHeight = 20;
}  // namespace

bool anArrivingPresetIsListed (XTestInput& input, ScreenPoint origin, const std::string& name,
                               const std::function<void()>& arrive, const std::function<void()>& settle)
{
    if (! openListWithSearch (input, origin, name, settle))
        return false;

    int w = 0, h = 0;
    // The row area is captured before arrive adds the file, so this is the picture without the
    // row; more than 50 clearly changed pixels afterwards means a row was drawn for it.
    const auto empty = captureScreenArea (origin.x + rowX, origin.y + rowY, rowWidth, rowHeight, w, h);
    arrive();
    return settleUntil (settle,
                        [&] { return changedPixels (empty, origin.x + rowX, origin.y + rowY, rowWidth, rowHeight) > 50; });
}

std::string hidingKeepsTheTileLine (XTestInput& input, ScreenPoint origin, const std::function<void()>& settle)
{
    if (! waitForPanel (origin, settle))
        return "the editor never settled";

    // Margin brightness with no overlay, the reference for every open and close check below.
    const auto clear = panelMarginBrightness (origin);
    // The first tile's lower half: its description's last line and its settings line.
    const int x = origin.x + 112, y = origin.y + 150, width = 170, height = 32;
    int w = 0, h = 0;

    // Opens the quick start by its logo, then runs twenty more settle calls so the tile's text is
    // fully drawn before it is captured or compared.
    const auto showTile = [&]
    {
        click (input, at (origin, logo));
        const bool shown = settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); });
        for (int i = 0; i < 20; ++i)
            settle();
        return shown;
    };
    // Closes the open overlay by clicking the editor at (40, 200), outside the glass panels, and
    // waits for the margin to brighten again.
    const auto closeOverlay = [&]
    {
        input.click (origin.x + 40, origin.y + 200);  // beside the glass
        return settleUntil (settle, [&] { return ! panelMarginIsDimmed (origin, clear); });
    };

    if (! showTile())
        return "the logo did not open the quick start";
    // The tile's lower half before hiding, compared at the end with the same area after reopening.
    const auto before = captureScreenArea (x, y, width, height, w, h);
    if (! closeOverlay())
        return "the quick start did not close";

    // The row's menu: Load, Add to favourites, Hide.
    if (! openListWithSearch (input, origin, "Kick In Punch", settle))
        return "the list did not open";
    // The row menu is a top-level window of its own, so it shows as the process's mapped window
    // count rising above this value and then returning to it.
    const auto windows = countMappedTopLevelWindowsOfThisProcess();
    // Button 3, a right click on the first filtered row, opens that row's menu.
    click (input, at (origin, listFirstRow), 3);
    if (! settleUntil (settle, [&] { return countMappedTopLevelWindowsOfThisProcess() > windows; }))
        return "the row menu did not open";
    // Picks the menu entry by keyboard: three Down presses from the menu's starting highlight,
    // then Return.
    for (int i = 0; i < 3; ++i)
        input.key ("Down");
    input.key ("Return");
    if (! settleUntil (settle, [&] { return countMappedTopLevelWindowsOfThisProcess() == windows; }))
        return "the row menu did not close";
    if (! closeOverlay())
        return "the list did not close";

    if (! showTile())
        return "the logo did not reopen the quick start";
    // With fewer than 20 clearly changed pixels the tile counts as the same; otherwise the count
    // goes into the message.
    const auto changed = changedPixels (before, x, y, width, height);
    return changed < 20 ? "" : "the tile changed (" + std::to_string (changed) + " pixels)";
}

// The condition is tested before any settle, so one already true returns at once; otherwise each
// round runs settle and sleeps 10 ms until it holds or 5 s have passed.
bool settleUntil (const std::function<void()>& settle, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        settle();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

PluginHome::PluginHome (const std::string& parentFolder, bool quickStartShown)
{
    // Each home is a folder named "home-" plus a number from random_device under the parent, so
    // test processes sharing a parent get separate homes.
    std::random_device random;
    folder = (fs::path (parentFolder) / ("home-" + std::to_string (random()))).string();
    const auto vesk = fs::path (folder) / ".config" / "Tola DSP" / "VESK";
    // The settings turn off the update check and keep the preset list open; quickStartShown is
    // written only when asked for, so leaving it out lets the start-up quick start appear.
    writeFile (vesk / "settings.xml",
               std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n")
                   + "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n" + "  <VALUE name=\"presetKeepOpen\" val=\"1\"/>\n"
                   + (quickStartShown ? "  <VALUE name=\"quickStartShown\" val=\"1\"/>\n" : "") + "</PROPERTIES>\n");
    // One user preset, "Mine", which openQuestion searches for; HOME is then replaced for the
    // whole process and XDG_CONFIG_HOME removed, so the XDG default of $HOME/.config leads into
    // this folder.
    writeFile (vesk / "Presets" / "Mine.vesk", "<VESKPRESET name=\"Mine\"/>\n");
    ::setenv ("HOME", folder.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
}

PluginHome::~PluginHome()
{
    // remove_all with an error_code reports failure through it instead of throwing, so the
    // destructor never throws.
    std::error_code ignored;
    fs::remove_all (folder, ignored);
}

std::string PluginHome::settingsText() const
{
    // Reads the whole settings file as the plug-in left it; a missing file gives an empty string.
    std::ifstream in (fs::path (folder) / ".config" / "Tola DSP" / "VESK" / "settings.xml");
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void PluginHome::addPreset (const std::string& name) const
{
    // A minimal preset file of that name, in the same Presets folder as "Mine".
    writeFile (fs::path (folder) / ".config" / "Tola DSP" / "VESK" / "Presets" / (name + ".vesk"),
               "<VESKPRESET name=\"" + name + "\"/>\n");
}

void PluginHome::putPresetInTrash (const std::string& name) const
{
    // Places the file in the trash's files folder under this home, the same layout
    // restorePresetFromTrash moves it back from.
    writeFile (fs::path (folder) / ".local" / "share" / "Trash" / "files" / (name + ".vesk"),
               "<VESKPRESET name=\"" + name + "\"/>\n");
}

bool PluginHome::restorePresetFromTrash (const std::string& name) const
{
    const auto from = fs::path (folder) / ".local" / "share" / "Trash" / "files" / (name + ".vesk");
    const auto to = fs::path (folder) / ".config" / "Tola DSP" / "VESK" / "Presets" / (name + ".vesk");
    // std::rename within one file system moves the directory entry, so the file keeps its contents
    // and modification time; true on success.
    return std::rename (from.c_str(), to.c_str()) == 0;
}

// A plain file at the Trash path means no Trash/files folder can be created under it.
void PluginHome::blockTrash() const { writeFile (fs::path (folder) / ".local" / "share" / "Trash", "in the way\n"); }

bool waitForPanel (ScreenPoint origin, const std::function<void()>& settle)
{
    // Painted, and no longer changing: what was opened with it is drawn too.
    double last = -1.0;
    // last starts at -1, so the first check is never steady; a later one is when the margin is
    // brighter than 15 and moved less than 0.5 since the last check, e.g. 62.1 then 62.4 passes,
    // 40.0 then 62.4 does not; five settle calls per check space the readings apart.
    return settleUntil (settle,
                        [&]
                        {
                            const auto now = panelMarginBrightness (origin);
                            const bool steady = now > 15.0 && std::abs (now - last) < 0.5;
                            last = now;
                            for (int i = 0; i < 5; ++i)
                                settle();
                            return steady;
                        });
}

void openQuestion (XTestInput& input, ScreenPoint origin, EditorQuestion question, const std::function<void()>& settle)
{
    // Its result is ignored: each step below still runs, and every wait gives up after 5 s.
    waitForPanel (origin, settle);
    const auto before = mappedTopLevelWindowsOfThisProcess();
    const auto clear = panelMarginBrightness (origin);
    // Compares counts, not sets: true whenever exactly one more top-level window is mapped than
    // before the scene began.
    const auto aNewWindow = [&before]
    {
        const auto now = mappedTopLevelWindowsOfThisProcess();
        return now.size() == before.size() + 1;
    };

    if (question == EditorQuestion::message)
    {
        // SAVE AS opens the information plate over the panel, its name field focused.
        click (input, at (origin, saveAsKey));
        settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); });
        // Ctrl+A selects the name field's text so the typed name replaces it; Return then asks to
        // save, and the message box appears as the one new window.
        input.key ("a", "ctrl");
        input.type ("CON");
        input.key ("Return");
        settleUntil (settle, aNewWindow);
        return;
    }

    // The other three questions start from the list opened by the name box and filtered to "Mine".
    click (input, at (origin, nameBox));
    settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); });
    click (input, at (origin, listSearch));
    input.type ("Mine");

    if (question == EditorQuestion::rename)
    {
        // The row's menu: Load, Add to favourites, Edit category / tags..., Rename...
        click (input, at (origin, listFirstRow), 3);
        // The menu is the one extra window; its set is kept so the wait below can tell the rename
        // question from it.
        settleUntil (settle, aNewWindow);
        const auto withMenu = mappedTopLevelWindowsOfThisProcess();
        // Four Down presses, then Return, pick the row menu's rename entry.
        for (int i = 0; i < 4; ++i)
            input.key ("Down");
        input.key ("Return");
        // Choosing closes the menu and opens the question, so the count stays one above the start;
        // only the changed set of windows shows the switch.
        settleUntil (settle, [&] { return aNewWindow() && mappedTopLevelWindowsOfThisProcess() != withMenu; });
        return;
    }

    click (input, at (origin, listFirstRow));  // kept open: selects and loads it
    // The delete key asks its question in a new window.
    click (input, at (origin, listDeleteKey));
    settleUntil (settle, aNewWindow);

    if (question == EditorQuestion::trash)
    {
        // The question's first key, "Delete", holds the keyboard; the next question takes its place.
        const auto first = mappedTopLevelWindowsOfThisProcess();
        // Return presses the focused "Delete"; the next question replaces the first, so again the
        // count stays the same and the set changes.
        input.key ("Return");
        settleUntil (settle, [&] { return aNewWindow() && mappedTopLevelWindowsOfThisProcess() != first; });
    }
}

double meanBrightness (int x, int y, int width, int height)
{
    int w = 0, h = 0;
    const auto pixels = captureScreenArea (x, y, width, height, w, h);
    // An empty capture gives -1, below any real brightness.
    if (pixels.empty())
        return -1.0;

    double sum = 0.0;
    for (auto p : pixels)
        sum += ((p >> 16) & 0xFF) * 0.299 + ((p >> 8) & 0xFF) * 0.587 + (p & 0xFF) * 0.114;
    return sum / (double) pixels.size();
}

double panelMarginBrightness (ScreenPoint origin)
{
    // A 60 x 150 area at (10, 120) from the editor's corner, left of the overlays' glass panels.
    return meanBrightness (origin.x + marginX, origin.y + marginY, marginWidth, marginHeight);
}

bool panelMarginIsDimmed (ScreenPoint origin, double clearBrightness)
{
    // Dimmed means below 80 % of the clear reading, e.g. a clear 60 needs less than 48.
    return panelMarginBrightness (origin) < 0.8 * clearBrightness;
}

bool nameBoxOpensTheList (XTestInput& input, ScreenPoint origin, const std::function<void()>& settle)
{
    if (! waitForPanel (origin, settle))
        return false;

    // The reference is taken after the picture settles and before the click, so the dimming is
    // measured against this editor's own undimmed margin.
    const auto clear = panelMarginBrightness (origin);
    click (input, at (origin, nameBox));
    return settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); });
}

//==============================================================================
namespace
{
    /** One screen capture, read by column and row. */
    struct Capture
    {
        // Takes the picture on construction; width and height receive the captured size, which
        // at() uses as the row length.
        explicit Capture (ScreenArea a) : area (a) { pixels = captureScreenArea (a.x, a.y, a.width, a.height, width, height); }

        // Each pixel packs red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
        int red (int x, int y) const { return (int) ((at (x, y) >> 16) & 0xFF); }
        int green (int x, int y) const { return (int) ((at (x, y) >> 8) & 0xFF); }
        int blue (int x, int y) const { return (int) (at (x, y) & 0xFF); }
        double brightness (int x, int y) const { return red (x, y) * 0.299 + green (x, y) * 0.587 + blue (x, y) * 0.114; }

        /** The amber of a selection, opaque or at half strength. */
        bool isSelection (int x, int y) const { return red (x, y) > 110 && red (x, y) - blue (x, y) > 50; }

        // Row-major lookup: pixel (x, y), counted from the capture's corner, sits at y * width +
        // x.
        std::uint32_t at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }

        ScreenArea area;
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
    };

    // The panel's design rectangle on the editor at 100 %: a scale of 1000 / 1232 from x 44 and
    // y 5 of the design, below the 40 px top bar.
    constexpr double panelScale = 1000.0 / 1232.0, panelLeft = 35.714287, panelTop = 40.0 - 4.0584416;
}  // namespace

ScreenArea openValueBox (XTestInput& input, ScreenPoint origin, double scale, const std::function<void()>& settle)
{
    // ATTACK's knob centre and the 80 x 22 box centred on it, in the panel's design.
    constexpr double knobX = 372.0, knobY = 177.0;
    const auto toScreen = [&] (double x, double y)
    {
        // Maps design coordinates to screen: scaled by 1000 / 1232, shifted by the panel's
        // offsets, then by the editor's scale; at scale 1 the knob's 372, 177 becomes 266, 180
        // from origin.
        return ScreenPoint { origin.x + (int) std::lround ((x * panelScale - panelLeft) * scale),
                             origin.y + (int) std::lround ((y * panelScale + panelTop) * scale) };
    };

    waitForPanel (origin, settle);
    const auto knob = toScreen (knobX, knobY);
    // Control_L is held only for the click, which makes it a Ctrl+click; twenty settle calls then
    // let the box appear.
    input.holdKey ("Control_L", true);
    click (input, knob);
    input.holdKey ("Control_L", false);
    for (int i = 0; i < 20; ++i)
        settle();

    // At scale 1 the 80 x 22 design box maps to corners (234, 171) and (299, 189), a 65 x 18 area.
    const auto topLeft = toScreen (knobX - 40.0, knobY - 11.0), bottomRight = toScreen (knobX + 40.0, knobY + 11.0);
    return { topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y };
}

std::string selectionCoversItsGlyphs (XTestInput& input, ScreenArea box, const std::function<void()>& settle)
{
    // Inside the box's border.
    const auto inset = std::max (2, box.height / 8);
    // The inset is an eighth of the box's height but at least 2 px, e.g. 2 for a height of 18 and
    // 5 for 40.
    const ScreenArea inside { box.x + inset, box.y + inset, box.width - 2 * inset, box.height - 2 * inset };

    // Selected, over more than one blink of a caret (half a second on, half off).
    std::vector<Capture> selected;
    // Five captures 250 ms apart span both halves of the caret's one-second blink, so at least one
    // picture falls in each phase.
    for (int i = 0; i < 5; ++i)
    {
        selected.emplace_back (inside);
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds (250);
        while (std::chrono::steady_clock::now() < next)
        {
            settle();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    // End moves the caret to the text's end and clears the selection, giving the same text without
    // the selection colour.
    input.key ("End");
    for (int i = 0; i < 20; ++i)
        settle();
    const Capture plain (inside);

    if (plain.pixels.empty())
        return "the screen could not be read";

    // The glyphs' columns: light ink on the box's dark ground.
    int left = plain.width, right = -1;
    // Any pixel brighter than 120 marks its column as ink; left and right end at the outermost ink
    // columns, so gaps between glyphs are checked too.
    for (int x = 0; x < plain.width; ++x)
        for (int y = 0; y < plain.height; ++y)
            if (plain.brightness (x, y) > 120.0)
                left = std::min (left, x), right = std::max (right, x);

    if (right < 0)
        return "no text in the box once unselected";

    std::string seen;
    for (const auto& shot : selected)
    {
        // A picture of another size cannot be compared column by column with the unselected one.
        if (shot.pixels.size() != plain.pixels.size())
            return "the screen could not be read";

        // Each selected picture must show selection colour somewhere in every column from left to
        // right; the first bare column ends the check with its offset, e.g. "glyph column 3 of
        // 40".
        for (int x = left; x <= right; ++x)
        {
            bool behind = false;
            for (int y = 0; y < shot.height && ! behind; ++y)
                behind = shot.isSelection (x, y);

            if (! behind)
            {
                seen = "glyph column " + std::to_string (x - left) + " of " + std::to_string (right - left + 1)
                       + " (from the text's left) has no selection behind it";
                return seen;
            }
        }
    }
    // Empty when every picture passed.
    return seen;
}

void openEditPlate (XTestInput& input, ScreenPoint origin, const std::string& search, const std::function<void()>& settle)
{
    waitForPanel (origin, settle);
    const auto clear = panelMarginBrightness (origin);
    click (input, at (origin, nameBox));
    settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); });
    click (input, at (origin, listSearch));
    input.type (search);

    // The row's menu: Load, Add to favourites, Edit category / tags..., Rename...
    const auto before = mappedTopLevelWindowsOfThisProcess();
    click (input, at (origin, listFirstRow), 3);
    // Waits by count only: the menu adds one window, and choosing its entry brings the count back,
    // after which waitForPanel lets the plate finish drawing.
    settleUntil (settle, [&] { return mappedTopLevelWindowsOfThisProcess().size() == before.size() + 1; });
    // Three Down presses, then Return, pick the menu's entry.
    for (int i = 0; i < 3; ++i)
        input.key ("Down");
    input.key ("Return");
    settleUntil (settle, [&] { return mappedTopLevelWindowsOfThisProcess().size() == before.size(); });
    waitForPanel (origin, settle);
}

// The well starts 210 + 34 = 244 units across and 18 + 81 = 99 down; at 1000 / 900 and 369 / 332
// px per unit that is 271 and 110 px, and 250 x 30 units become 278 x 33 px.
ScreenArea plateNameField (ScreenPoint origin)
{
    // The plate lays out in units of 0.9 px over the editor's 1000 x 369 (900 x 332 units, the
    // 480 x 296 plate centred at 210, 18); its NAME well is 250 x 30 units from 34, 81 in it.
    return { origin.x + 271, origin.y + 110, 278, 33 };
}

std::string typingRepaintsOnlyTheNameField (XTestInput& input, ScreenPoint origin, const std::function<void()>& settle)
{
    waitForPanel (origin, settle);
    const auto clear = panelMarginBrightness (origin);
    click (input, at (origin, saveAsKey));
    settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); });
    // After the plate dims the margin, the second wait lets its picture stop changing, so drawing
    // from its opening stays out of the log; End puts the caret past the existing name.
    waitForPanel (origin, settle);
    input.key ("End");

    // Recording of image puts starts only now, after the plate and caret have settled, so the log
    // holds what was drawn for the typed key.
    XImagePutLog log;
    if (! log.isValid())
        return "the X server records no requests";

    input.type ("a");
    // 300 ms of pumped settle calls give the editor time to repaint for the key before recording
    // stops.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    while (std::chrono::steady_clock::now() < end)
    {
        settle();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // In the window's own pixels: the editor's window has its top-left at the editor's.
    const auto field = plateNameField ({ 0, 0 });
    // Each recorded put must lie within the field grown by 4 px on every side; each one that does
    // not is listed with its size and position.
    const auto puts = log.stop();
    if (puts.empty())
        return "nothing was drawn for the key";

    std::string seen;
    for (const auto& p : puts)
        if (p.x < field.x - 4 || p.y < field.y - 4 || p.x + p.width > field.x + field.width + 4
            || p.y + p.height > field.y + field.height + 4)
            seen += (seen.empty() ? "drawn outside the field: " : ", ") + std::to_string (p.width) + " x "
                    + std::to_string (p.height) + " at " + std::to_string (p.x) + ", " + std::to_string (p.y);
    return seen;
}

std::string longNameShowsItsStart (ScreenArea field)
{
    // Inside the well's rounded border.
    const ScreenArea inside { field.x + 2, field.y + 3, field.width - 4, field.height - 6 };
    const Capture shot (inside);
    if (shot.pixels.empty())
        return "the screen could not be read";

    // Pixels brighter than 80 count as ink; left, right, top and bottom close around all of it.
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int x = 0; x < shot.width; ++x)
        for (int y = 0; y < shot.height; ++y)
            if (shot.brightness (x, y) > 80.0)
                left = std::min (left, x), right = std::max (right, x), top = std::min (top, y), bottom = std::max (bottom, y);

    if (right < 0)
        return "no name in the field";

    // The text starts after the field's padding of 10 units (11 px), not cut at its edge.
    if (left < 6)
        return "the name's ink starts " + std::to_string (left) + " px from the field's edge: its start is scrolled away";

    // The last few pixels of ink are the ellipsis: dots, low in the line.
    const auto lowLine = top + (bottom - top) * 6 / 10;
    // The last nine ink columns, right - 8 to right, may carry ink only from lowLine down; any ink
    // above it means the name ends in a full-height glyph.
    for (int x = std::max (left, right - 8); x <= right; ++x)
        for (int y = top; y < lowLine; ++y)
            if (shot.brightness (x, y) > 80.0)
                return "the name ends in a tall glyph, not an ellipsis (ink " + std::to_string (y - top)
                       + " px below the text's top, " + std::to_string (right - x) + " px from its end)";

    // Empty when both the start and the ellipsis checks pass.
    return {};
}
}  // namespace vesk::test
