#pragma once

#include "overlays/AboutInfo.h"
#include "services/UpdateChecker.h"

/** What this product's About card shows. */
namespace kelvor::ui
{
/** The product's texts, logos, addresses and callbacks; the editor adds checkForUpdates. */
tola::AboutInfo aboutInfo();

/** The update checker's state as the card shows it: state 2 with the version while a newer one
    is known, else 1 for a check that found none, 3 for a failed one, 0 before any. */
tola::AboutUpdate currentAboutUpdate (const tola::online::UpdateChecker& checker);
tola::AboutUpdate currentAboutUpdate();
}  // namespace kelvor::ui
