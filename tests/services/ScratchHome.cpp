/*
 * Points HOME at a fresh, uniquely named folder under the scratch directory for one test's
 * lifetime and restores HOME and XDG_CONFIG_HOME afterwards. Both are saved before they change.
 * Both constructor and destructor call DeletedAtShutdown::deleteAll, so objects that captured the
 * previous home are rebuilt against the current one. The free helpers read or write whole files
 * for tests.
 */
#include "ScratchHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk::test
{
namespace
{
    std::optional<std::string> getEnv (const char* name)
    {
        if (const char* v = std::getenv (name))
            return std::string (v);
        return std::nullopt;
    }

    void restoreEnv (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }
}  // namespace

ScratchHome::ScratchHome() : savedHome (getEnv ("HOME")), savedConfigHome (getEnv ("XDG_CONFIG_HOME"))
{
    home = juce::File (VESK_TEST_SCRATCH_DIR).getChildFile (juce::Uuid().toString());
    if (! home.createDirectory())
        ADD_FAILURE() << "cannot create " << home.getFullPathName();

    // Released before HOME changes, so anything made under the old home is recreated under the
    // scratch one.
    shutDownFramework();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
}

ScratchHome::~ScratchHome()
{
    // Released before the environment is restored and the folder is deleted, so nothing still open
    // points into the removed folder.
    shutDownFramework();
    restoreEnv ("HOME", savedHome);
    restoreEnv ("XDG_CONFIG_HOME", savedConfigHome);
    home.deleteRecursively();
}

void ScratchHome::setConfigHome (const juce::String& value) { ::setenv ("XDG_CONFIG_HOME", value.toRawUTF8(), 1); }

void ScratchHome::shutDownFramework() { juce::DeletedAtShutdown::deleteAll(); }

std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    // No line-ending conversion: the text is written as given.
    if (! file.replaceWithText (text, false, false, nullptr))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
}
}  // namespace vesk::test
