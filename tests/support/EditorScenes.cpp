#include "support/EditorScenes.h"

#include "support/X11Window.h"
#include "support/XRequestLog.h"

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

void PluginHome::addPreset (const std::string& name) const
{
    writeFile (fs::path (folder) / ".config" / "Tola DSP" / "VESK" / "Presets" / (name + ".vesk"),
               "<VESKPRESET name=\"" + name + "\"/>\n");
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

//==============================================================================
namespace
{
    /** One screen capture, read by column and row. */
    struct Capture
    {
        explicit Capture (ScreenArea a) : area (a) { pixels = captureScreenArea (a.x, a.y, a.width, a.height, width, height); }

        int red (int x, int y) const { return (int) ((at (x, y) >> 16) & 0xFF); }
        int green (int x, int y) const { return (int) ((at (x, y) >> 8) & 0xFF); }
        int blue (int x, int y) const { return (int) (at (x, y) & 0xFF); }
        double brightness (int x, int y) const { return red (x, y) * 0.299 + green (x, y) * 0.587 + blue (x, y) * 0.114; }

        /** The amber of a selection, opaque or at half strength. */
        bool isSelection (int x, int y) const { return red (x, y) > 110 && red (x, y) - blue (x, y) > 50; }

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
        return ScreenPoint { origin.x + (int) std::lround ((x * panelScale - panelLeft) * scale),
                             origin.y + (int) std::lround ((y * panelScale + panelTop) * scale) };
    };

    waitForPanel (origin, settle);
    const auto knob = toScreen (knobX, knobY);
    input.holdKey ("Control_L", true);
    click (input, knob);
    input.holdKey ("Control_L", false);
    for (int i = 0; i < 20; ++i)
        settle();

    const auto topLeft = toScreen (knobX - 40.0, knobY - 11.0), bottomRight = toScreen (knobX + 40.0, knobY + 11.0);
    return { topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y };
}

std::string selectionCoversItsGlyphs (XTestInput& input, ScreenArea box, const std::function<void()>& settle)
{
    // Inside the box's border.
    const auto inset = std::max (2, box.height / 8);
    const ScreenArea inside { box.x + inset, box.y + inset, box.width - 2 * inset, box.height - 2 * inset };

    // Selected, over more than one blink of a caret (half a second on, half off).
    std::vector<Capture> selected;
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

    input.key ("End");
    for (int i = 0; i < 20; ++i)
        settle();
    const Capture plain (inside);

    if (plain.pixels.empty())
        return "the screen could not be read";

    // The glyphs' columns: light ink on the box's dark ground.
    int left = plain.width, right = -1;
    for (int x = 0; x < plain.width; ++x)
        for (int y = 0; y < plain.height; ++y)
            if (plain.brightness (x, y) > 120.0)
                left = std::min (left, x), right = std::max (right, x);

    if (right < 0)
        return "no text in the box once unselected";

    std::string seen;
    for (const auto& shot : selected)
    {
        if (shot.pixels.size() != plain.pixels.size())
            return "the screen could not be read";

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
    settleUntil (settle, [&] { return mappedTopLevelWindowsOfThisProcess().size() == before.size() + 1; });
    for (int i = 0; i < 3; ++i)
        input.key ("Down");
    input.key ("Return");
    settleUntil (settle, [&] { return mappedTopLevelWindowsOfThisProcess().size() == before.size(); });
    waitForPanel (origin, settle);
}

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
    waitForPanel (origin, settle);
    input.key ("End");

    XImagePutLog log;
    if (! log.isValid())
        return "the X server records no requests";

    input.type ("a");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    while (std::chrono::steady_clock::now() < end)
    {
        settle();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // In the window's own pixels: the editor's window has its top-left at the editor's.
    const auto field = plateNameField ({ 0, 0 });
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
    for (int x = std::max (left, right - 8); x <= right; ++x)
        for (int y = top; y < lowLine; ++y)
            if (shot.brightness (x, y) > 80.0)
                return "the name ends in a tall glyph, not an ellipsis (ink " + std::to_string (y - top)
                       + " px below the text's top, " + std::to_string (right - x) + " px from its end)";

    return {};
}
}  // namespace vesk::test
