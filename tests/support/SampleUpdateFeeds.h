#pragma once

// Update records as the alert meets them, for its tests and its screenshots.

#include "services/UpdateChecker.h"

namespace vesk::test
{
/** Two short notes, as a small release has. */
inline tola::online::UpdateInfo shortUpdateFeed()
{
    tola::online::UpdateInfo info;
    info.latest = "1.1.0";
    info.released = "2026-11-30";
    info.notes = { "Faster Auto Set", "Fixes" };
    return info;
}

/** Eight notes of ordinary length, as a larger release has. */
inline tola::online::UpdateInfo longUpdateFeed()
{
    auto info = shortUpdateFeed();
    info.notes = { "Auto Set recognises room mics and overheads more reliably",
                   "Sidechain input: the external key now follows the focus band when Listen is on",
                   "Faster Auto Set",
                   "The preset browser keeps its search while it stays open",
                   "Fixed a click when switching A/B during playback at 96 kHz and above in some hosts",
                   "Lower CPU use with the Bite saturation on",
                   "New factory presets for room mics, overheads and hand percussion",
                   "Fixes" };
    return info;
}
}  // namespace vesk::test
