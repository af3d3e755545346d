#include "x11/ShowingWatch.h"

#include "x11/X11WindowQueries.h"

namespace tola
{
ShowingWatch::ShowingWatch (juce::Component& toWatch, std::function<void (bool)> changed)
    : juce::ComponentMovementWatcher (&toWatch), watched (toWatch), onChange (std::move (changed)), showing (isOnScreen (toWatch))
{
    startTimer (250);
}

ShowingWatch::~ShowingWatch() = default;

void ShowingWatch::check()
{
    const auto now = isOnScreen (watched);

    if (now == showing)
        return;

    showing = now;

    if (onChange != nullptr)
        onChange (showing);
}

bool ShowingWatch::isOnScreen (juce::Component& c)
{
    if (! c.isShowing())
        return false;

    // A window gone with the host's is not seen: nothing may be drawn into it. One that cannot
    // be asked about counts as seen: painting on is the safe side.
    auto* peer = c.getPeer();
    return peer == nullptr || tola::isWindowViewable (*peer).value_or (true);
}
}  // namespace tola
