#include "support/KeysAfterDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vesk::test
{
namespace
{
    namespace fs = std::filesystem;

    // MENU's key in the top bar, at 100 %.
    constexpr ScreenPoint menuKey { 973, 19 }, nextKey { 434, 19 };

    // The preset list's glass panel in the editor at 100 %, as it shows on the screen.
    constexpr struct
    {
        int x, y, width, height;
    } listArea { 125, 6, 749, 356 };

    // Taller than a tip's one line at 100 %, lower than any menu or question.
    constexpr int tipHeightLimit = 48;

    /** A scene on its way: the module, the user's preset folder, and what the screen showed
        before anything opened. */
    struct Play
    {
        XTestInput& input;
        const ModuleInHost& module;
        fs::path presets;
        double clear = 0.0;
        std::vector<unsigned long> editorOnly;
        std::vector<unsigned long> withChooser;

        void click (ScreenPoint spot, int button = 1)
        {
            input.click (module.origin.x + spot.x, module.origin.y + spot.y, button);
        }

        bool waitFor (const std::function<bool()>& done) const { return settleUntil (module.settle, done); }

        /** A little longer: what arrives after a window closed (focus events, posted calls) has run. */
        void pause (int milliseconds) const
        {
            for (int waited = 0; waited < milliseconds; waited += 10)
            {
                module.settle();
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        /** The editor's desktop windows open beside it: menus, questions, the chooser. A tip's
            window (one line, lower than any of those) comes and goes with the pointer, and is
            not counted. */
        std::vector<unsigned long> added() const
        {
            std::vector<unsigned long> windows;
            for (const auto& w : mappedTopLevelWindowAreasOfThisProcess())
                if (w.height >= tipHeightLimit && std::find (editorOnly.begin(), editorOnly.end(), w.id) == editorOnly.end())
                    windows.push_back (w.id);
            return windows;
        }

        size_t windowsAdded() const { return added().size(); }

        bool listOpen() const { return panelMarginIsDimmed (module.origin, clear); }

        bool exists (const std::string& preset) const { return fs::exists (presets / (preset + ".vesk")); }

        /** The list open, a search typed into it, and the first row's menu open. */
        std::string rowMenuOf (const std::string& search)
        {
            click (spots::nameBox);
            if (! waitFor ([this] { return listOpen(); }))
                return "the list did not open";
            click (spots::listSearch);
            input.type (search);
            click (spots::listFirstRow, 3);
            if (! waitFor ([this] { return windowsAdded() == 1; }))
                return "the row menu did not open";
            pause (300);  // as a hand waits to see it
            return {};
        }

        /** Picks the row `downs` below the top of the open menu with the keys. */
        std::string pickWithKeys (int downs)
        {
            for (int i = 0; i < downs; ++i)
                input.key ("Down");
            input.key ("Return");
            if (! waitFor ([this] { return windowsAdded() == 0; }))
                return "the menu did not close";
            pause (200);
            return {};
        }

        /** After the desktop window closed: Escape goes to the list, which closes. */
        std::string escapeClosesTheList()
        {
            if (! listOpen())
                return "the list closed with the window";
            input.key ("Escape");
            if (! waitFor ([this] { return ! listOpen(); }))
                return "Escape did not reach the list";
            return {};
        }

        /** MENU > "Load preset file...", and the chooser on the screen. */
        std::string openChooser()
        {
            click (menuKey);
            if (! waitFor ([this] { return windowsAdded() == 1; }))
                return "the main menu did not open";
            pause (300);
            const auto menu = added();
            input.key ("Down");  // "Init preset"
            input.key ("Down");  // "Load preset file..."
            input.key ("Return");
            if (! waitFor ([&] { return windowsAdded() == 1 && added() != menu; }))
                return "the file chooser did not open";
            pause (500);  // it reads its folder
            withChooser = added();
            return {};
        }

        /** The same, then the file's path typed into the chooser and Return. */
        std::string loadThroughChooser (const fs::path& file)
        {
            if (auto fault = openChooser(); ! fault.empty())
                return fault;
            input.type (file.string());
            input.key ("Return");  // the chooser goes to the file's folder and picks the file
            pause (300);
            input.key ("Return");  // Open
            return {};
        }
    };

    void writeFile (const fs::path& file, const std::string& text)
    {
        fs::create_directories (file.parent_path());
        std::ofstream (file) << text;
    }
}  // namespace

const char* nameOf (KeysAfter scene)
{
    switch (scene)
    {
        case KeysAfter::renameTyped:
            return "RenameTyped";
        case KeysAfter::renameEscaped:
            return "RenameEscaped";
        case KeysAfter::favouriteMenu:
            return "FavouriteFromTheRowMenu";
        case KeysAfter::hideMenu:
            return "HideFromTheRowMenu";
        case KeysAfter::hideClicked:
            return "HideClickedInTheRowMenu";
        case KeysAfter::deleteQuestion:
            return "DeleteQuestionEscaped";
        case KeysAfter::chooserThenUndo:
            return "FileChooserThenUndo";
        case KeysAfter::chooserCancelled:
            return "FileChooserCancelledThenUndo";
        case KeysAfter::badFileMessage:
            return "NotAPresetMessageEscaped";
        case KeysAfter::badFileMessageReturn:
            return "NotAPresetMessageReturned";
    }
    return "";
}

std::string playKeysAfter (XTestInput& input, const PluginHome& home, const ModuleInHost& module, KeysAfter scene)
{
    Play play { input, module, fs::path (home.path()) / ".config" / "Tola DSP" / "VESK" / "Presets" };

    if (! waitForPanel (module.origin, module.settle))
        return "the editor is not on the screen at " + std::to_string (module.origin.x) + ", " + std::to_string (module.origin.y)
               + " (its margin's brightness " + std::to_string (panelMarginBrightness (module.origin)) + ")";

    play.clear = panelMarginBrightness (module.origin);
    play.editorOnly = mappedTopLevelWindowsOfThisProcess();

    switch (scene)
    {
        case KeysAfter::renameTyped:
        case KeysAfter::renameEscaped:
        {
            openQuestion (input, module.origin, EditorQuestion::rename, module.settle);
            if (play.windowsAdded() != 1)
                return "the question did not open";
            play.pause (200);

            // The old name is selected: what is typed takes its place.
            input.type ("Renamed");

            if (scene == KeysAfter::renameEscaped)
            {
                input.key ("Escape");
                if (! play.waitFor ([&] { return play.windowsAdded() == 0; }))
                    return "Escape did not close the question";
                play.pause (200);
                return play.exists ("Mine") && ! play.exists ("Renamed") ? "" : "Escape renamed the preset";
            }

            input.key ("Return");
            if (! play.waitFor ([&] { return play.exists ("Renamed") && ! play.exists ("Mine"); }))
                return play.exists ("Mine") ? "the preset kept its name (the typing went nowhere)"
                                            : "the preset was renamed, not to what was typed";
            return play.waitFor ([&] { return play.windowsAdded() == 0; }) ? "" : "the question stayed open";
        }

        case KeysAfter::hideClicked:
        {
            // "Hide" is the factory row menu's last row: a click just above the menu's bottom edge.
            if (auto fault = play.rowMenuOf ("snare top"); ! fault.empty())
                return fault;
            const auto menus = play.added();
            auto areas = mappedTopLevelWindowAreasOfThisProcess();
            areas.erase (std::remove_if (areas.begin(), areas.end(),
                                         [&] (const MappedWindow& w)
                                         { return std::find (menus.begin(), menus.end(), w.id) == menus.end(); }),
                         areas.end());
            if (areas.size() != 1)
                return "the row menu is not on the screen";
            // Held a moment, as a hand does: a menu looks at the button on a timer of its own.
            const auto& menu = areas.front();
            input.moveTo (menu.x + menu.width / 2, menu.y + menu.height - 18);
            play.pause (100);
            input.press();
            play.pause (200);
            input.release();
            if (! play.waitFor ([&] { return play.windowsAdded() == 0; }))
                return "the menu did not close";
            play.pause (200);
            return play.escapeClosesTheList();
        }

        case KeysAfter::favouriteMenu:
        case KeysAfter::hideMenu:
        {
            // "Mine" (a user preset): Load, Add to favourites. "Snare Top Crack" (a factory
            // preset): Load, Add to favourites, Hide.
            const bool hide = scene == KeysAfter::hideMenu;
            if (auto fault = play.rowMenuOf (hide ? "snare top" : "Mine"); ! fault.empty())
                return fault;
            if (auto fault = play.pickWithKeys (hide ? 3 : 2); ! fault.empty())
                return fault;
            return play.escapeClosesTheList();
        }

        case KeysAfter::deleteQuestion:
        {
            openQuestion (input, module.origin, EditorQuestion::remove, module.settle);
            if (play.windowsAdded() != 1)
                return "the question did not open";
            play.pause (200);
            input.key ("Escape");
            if (! play.waitFor ([&] { return play.windowsAdded() == 0; }))
                return "Escape did not answer the question";
            play.pause (200);
            if (! play.exists ("Mine"))
                return "Escape deleted the preset";
            return play.escapeClosesTheList();
        }

        case KeysAfter::chooserThenUndo:
        {
            const auto before = module.presetName();
            const auto file = fs::path (home.path()) / "Shared" / "From A Friend.vesk";
            writeFile (file, "<VESKPRESET presetName=\"From A Friend\" attack=\"7\" sustain=\"-4\"/>\n");

            if (auto fault = play.loadThroughChooser (file); ! fault.empty())
                return fault;
            if (! play.waitFor ([&] { return module.presetName() == "From A Friend"; }))
                return "the chooser did not load the file typed into it (preset: " + module.presetName() + ")";
            if (! play.waitFor ([&] { return play.windowsAdded() == 0; }))
                return "the chooser stayed open";
            play.pause (200);

            input.key ("z", "ctrl");
            if (! play.waitFor ([&] { return module.presetName() == before; }))
                return "Ctrl+Z did not undo the load (preset: " + module.presetName() + ")";
            return {};
        }

        case KeysAfter::chooserCancelled:
        {
            const auto before = module.presetName();
            play.click (nextKey);
            if (! play.waitFor ([&] { return module.presetName() != before; }))
                return "the next preset did not load";
            const auto next = module.presetName();

            if (auto fault = play.openChooser(); ! fault.empty())
                return fault;
            input.key ("Escape");
            if (! play.waitFor ([&] { return play.windowsAdded() == 0; }))
                return "Escape did not cancel the chooser";
            play.pause (200);

            input.key ("z", "ctrl");
            if (! play.waitFor ([&] { return module.presetName() == before; }))
                return "Ctrl+Z did not undo the step to " + next + " (preset: " + module.presetName() + ")";
            return {};
        }

        case KeysAfter::badFileMessage:
        case KeysAfter::badFileMessageReturn:
        {
            const auto file = fs::path (home.path()) / "Shared" / "Not A Preset.vesk";
            writeFile (file, "a note, not a preset\n");

            if (auto fault = play.loadThroughChooser (file); ! fault.empty())
                return fault;

            // The chooser goes and the message takes its place.
            if (! play.waitFor ([&] { return play.windowsAdded() == 1 && play.added() != play.withChooser; }))
                return "no message";
            play.pause (200);
            input.key (scene == KeysAfter::badFileMessage ? "Escape" : "Return");
            if (! play.waitFor ([&] { return play.windowsAdded() == 0; }))
                return "the message did not close with its key";
            return {};
        }
    }
    return "no such scene";
}

std::string questionsOpenOverTheList (XTestInput& input, const ModuleInHost& module, int tries)
{
    Play play { input, module, {} };

    if (! waitForPanel (module.origin, module.settle))
        return "the editor is not on the screen";

    play.clear = panelMarginBrightness (module.origin);
    play.editorOnly = mappedTopLevelWindowsOfThisProcess();

    play.click (spots::nameBox);
    if (! play.waitFor ([&] { return play.listOpen(); }))
        return "the list did not open";
    play.click (spots::listSearch);
    input.type ("Mine");
    play.click (spots::listFirstRow);  // kept open: selects and loads it
    play.pause (300);

    // The list's glass panel at 100 %: a question belongs with its centre over the list's
    // middle, whatever its own size.
    const ScreenPoint listCentre { module.origin.x + listArea.x + listArea.width / 2,
                                   module.origin.y + listArea.y + listArea.height / 2 };
    constexpr int slack = 40;

    std::string faults;

    for (int i = 0; i < tries * 2; ++i)
    {
        const bool rename = i % 2 == 1;

        if (rename)
        {
            play.click (spots::listFirstRow, 3);
            if (! play.waitFor ([&] { return play.windowsAdded() == 1; }))
                return "the row menu did not open";
            play.pause (200);
            const auto menu = play.added();
            for (int down = 0; down < 4; ++down)  // Load, Add to favourites, Edit category / tags..., Rename...
                input.key ("Down");
            input.key ("Return");
            if (! play.waitFor ([&] { return play.windowsAdded() == 1 && play.added() != menu; }))
                return "the rename question did not open";
        }
        else
        {
            // The hand rests on the key a moment, long enough for its tip to show, then clicks.
            input.moveTo (module.origin.x + spots::listDeleteKey.x, module.origin.y + spots::listDeleteKey.y);
            play.pause (1000);
            play.click (spots::listDeleteKey);
            if (! play.waitFor ([&] { return play.windowsAdded() == 1; }))
                return "the delete question did not open";
        }

        // As a hand waits to see it: a window manager has placed it by then.
        play.pause (300);

        const auto question = play.added();
        for (const auto& w : mappedTopLevelWindowAreasOfThisProcess())
        {
            if (question.empty() || w.id != question.front())
                continue;

            const int dx = w.x + w.width / 2 - listCentre.x, dy = w.y + w.height / 2 - listCentre.y;
            if (std::abs (dx) > slack || std::abs (dy) > slack)
                faults += std::string (rename ? "rename" : "delete") + " try " + std::to_string (i / 2 + 1) + ": "
                          + std::to_string (w.width) + "x" + std::to_string (w.height) + " at " + std::to_string (w.x) + ","
                          + std::to_string (w.y) + " (the list's centre " + std::to_string (listCentre.x) + ","
                          + std::to_string (listCentre.y) + "); ";
        }

        input.key ("Escape");
        if (! play.waitFor ([&] { return play.windowsAdded() == 0; }))
            return faults + "Escape did not close the question";
        play.pause (200);

        if (! play.listOpen())
            return faults + "the list closed with the question";
    }

    return faults;
}
}  // namespace vesk::test
