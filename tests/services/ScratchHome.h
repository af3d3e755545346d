#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace vesk::test
{
/** A fresh, empty home folder for one test, inside the build tree: HOME points at it and
    XDG_CONFIG_HOME is unset until a test sets it. The process-wide settings file is released
    (as at the framework's shutdown) on entry and on exit, so that it follows the scratch home
    and never touches a real user's files. Tests in parallel processes get separate folders. */
class ScratchHome
{
public:
    ScratchHome();
    ~ScratchHome();

    const juce::File& folder() const { return home; }

    /** Sets XDG_CONFIG_HOME (restored on exit). */
    static void setConfigHome (const juce::String& value);

    /** Releases the settings file the way the framework's shutdown does. */
    static void shutDownFramework();

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

private:
    juce::File home;
    std::optional<std::string> savedHome, savedConfigHome;
};

/** The whole file as bytes (no line-ending translation). */
std::string readBytes (const juce::File& file);

/** Writes text to a file, creating its folders. */
void writeText (const juce::File& file, const juce::String& text);
}  // namespace vesk::test
