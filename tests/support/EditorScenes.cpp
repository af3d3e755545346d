#include "support/EditorScenes.h"

#include "support/X11Window.h"

#include <chrono>
#include <cmath>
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

    ScreenPoint at (ScreenPoint origin, ScreenPoint spot) { return { origin.x + spot.x, origin.y + spot.y }; }

    void click (XTestInput& input, ScreenPoint p, int button = 1) { input.click (p.x, p.y, button); }

    void writeFile (const fs::path& file, const std::string& text)
    {
        fs::create_directories (file.parent_path());
        std::ofstream (file) << text;
    }
}  // namespace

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
    if (! waitForPanel (origin, settle))
        return "the editor never settled";

    const auto dimmed = panelMarginBrightness (origin);
    const auto closed = [&] { return panelMarginBrightness (origin) > dimmed / 0.8; };
    const auto tile = at (origin, firstTileOverAttack);
    input.doubleClick (tile.x, tile.y);
    if (! settleUntil (settle, closed))
        return "the tile's double click did not close the quick start";

    const auto atDefault = [&] (const char* name)
    { return std::abs (parameters.value (name) - parameters.defaultValue (name)) < 1.0e-4; };
    if (atDefault ("Attack") || atDefault ("Sustain"))
        return "Kick In Punch was not loaded";

    switch (after)
    {
        case AfterTileDoubleClick::knobElsewhere:
        {
            const auto knob = at (origin, sustainKnob);
            input.doubleClick (knob.x, knob.y);
            return settleUntil (settle, [&] { return atDefault ("Sustain"); }) ? "" : "SUSTAIN was not reset";
        }
        case AfterTileDoubleClick::sameSpotLater:
        {
            // Just past the double-click time (400 ms) since the tile's second press.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (450);
            while (std::chrono::steady_clock::now() < end)
            {
                settle();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            input.doubleClick (tile.x, tile.y);
            return settleUntil (settle, [&] { return atDefault ("Attack"); }) ? "" : "ATTACK was not reset";
        }
        case AfterTileDoubleClick::tileOfReopenedQuickStart:
        {
            const auto clear = panelMarginBrightness (origin);
            click (input, at (origin, logo));
            if (! settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); }))
                return "the logo did not reopen the quick start";
            const auto second = at (origin, secondTile);
            input.doubleClick (second.x, second.y);
            return settleUntil (settle, [&] { return ! panelMarginIsDimmed (origin, clear); })
                       ? ""
                       : "the second tile's double click only selected it";
        }
    }
    return "";
}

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
    std::random_device random;
    folder = (fs::path (parentFolder) / ("home-" + std::to_string (random()))).string();
    const auto vesk = fs::path (folder) / ".config" / "Tola DSP" / "VESK";
    writeFile (vesk / "settings.xml",
               std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n")
                   + "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n" + "  <VALUE name=\"presetKeepOpen\" val=\"1\"/>\n"
                   + (quickStartShown ? "  <VALUE name=\"quickStartShown\" val=\"1\"/>\n" : "") + "</PROPERTIES>\n");
    writeFile (vesk / "Presets" / "Mine.vesk", "<VESKPRESET name=\"Mine\"/>\n");
    ::setenv ("HOME", folder.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
}

PluginHome::~PluginHome()
{
    std::error_code ignored;
    fs::remove_all (folder, ignored);
}

std::string PluginHome::settingsText() const
{
    std::ifstream in (fs::path (folder) / ".config" / "Tola DSP" / "VESK" / "settings.xml");
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void PluginHome::blockTrash() const { writeFile (fs::path (folder) / ".local" / "share" / "Trash", "in the way\n"); }

bool waitForPanel (ScreenPoint origin, const std::function<void()>& settle)
{
    // Painted, and no longer changing: what was opened with it is drawn too.
    double last = -1.0;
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
    waitForPanel (origin, settle);
    const auto before = mappedTopLevelWindowsOfThisProcess();
    const auto clear = panelMarginBrightness (origin);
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
        input.key ("a", "ctrl");
        input.type ("CON");
        input.key ("Return");
        settleUntil (settle, aNewWindow);
        return;
    }

    click (input, at (origin, nameBox));
    settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); });
    click (input, at (origin, listSearch));
    input.type ("Mine");

    if (question == EditorQuestion::rename)
    {
        // The row's menu: Load, Add to favourites, Edit category / tags..., Rename...
        click (input, at (origin, listFirstRow), 3);
        settleUntil (settle, aNewWindow);
        const auto withMenu = mappedTopLevelWindowsOfThisProcess();
        for (int i = 0; i < 4; ++i)
            input.key ("Down");
        input.key ("Return");
        settleUntil (settle, [&] { return aNewWindow() && mappedTopLevelWindowsOfThisProcess() != withMenu; });
        return;
    }

    click (input, at (origin, listFirstRow));  // kept open: selects and loads it
    click (input, at (origin, listDeleteKey));
    settleUntil (settle, aNewWindow);

    if (question == EditorQuestion::trash)
    {
        // The question's first key, "Delete", holds the keyboard; the next question takes its place.
        const auto first = mappedTopLevelWindowsOfThisProcess();
        input.key ("Return");
        settleUntil (settle, [&] { return aNewWindow() && mappedTopLevelWindowsOfThisProcess() != first; });
    }
}

double meanBrightness (int x, int y, int width, int height)
{
    int w = 0, h = 0;
    const auto pixels = captureScreenArea (x, y, width, height, w, h);
    if (pixels.empty())
        return -1.0;

    double sum = 0.0;
    for (auto p : pixels)
        sum += ((p >> 16) & 0xFF) * 0.299 + ((p >> 8) & 0xFF) * 0.587 + (p & 0xFF) * 0.114;
    return sum / (double) pixels.size();
}

double panelMarginBrightness (ScreenPoint origin)
{
    return meanBrightness (origin.x + marginX, origin.y + marginY, marginWidth, marginHeight);
}

bool panelMarginIsDimmed (ScreenPoint origin, double clearBrightness)
{
    return panelMarginBrightness (origin) < 0.8 * clearBrightness;
}

bool nameBoxOpensTheList (XTestInput& input, ScreenPoint origin, const std::function<void()>& settle)
{
    if (! waitForPanel (origin, settle))
        return false;

    const auto clear = panelMarginBrightness (origin);
    click (input, at (origin, nameBox));
    return settleUntil (settle, [&] { return panelMarginIsDimmed (origin, clear); });
}
}  // namespace vesk::test
