#include "services/UserFolders.h"

#include "services/XmlInputGuard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tola
{
namespace
{
    /** A folder, or why there is none (a system error number). */
    struct FolderOrProblem
    {
        juce::File folder;
        int problem = 0;
    };

    /** A path from the environment or the user database, when it is absolute; an empty or
        relative one counts as not given. JUCE reads its bytes as UTF-8 and would name another
        folder for any other text (or, for an empty one, the root). */
    std::optional<FolderOrProblem> absoluteFolder (const char* path)
    {
        if (path == nullptr || path[0] != '/')
            return std::nullopt;

        if (! isValidUtf8 (path, std::strlen (path)))
            return FolderOrProblem { {}, EILSEQ };

        return FolderOrProblem { juce::File (juce::CharPointer_UTF8 (path)), 0 };
    }

    /** The account's home from the user database; it does not change while the process lives,
        and a lookup may go over the network, so it is looked up once. */
    const FolderOrProblem& accountHome()
    {
        static const FolderOrProblem home = []
        {
            std::vector<char> buffer (16384);
            passwd entry {};
            passwd* found = nullptr;
            int result = 0;

            while ((result = ::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
                   && buffer.size() < (1u << 20))
                buffer.resize (buffer.size() * 2);

            if (result != 0 || found == nullptr)
                return FolderOrProblem { {}, ENOENT };

            return absoluteFolder (found->pw_dir).value_or (FolderOrProblem { {}, ENOENT });
        }();

        return home;
    }

    FolderOrProblem home()
    {
        if (auto fromEnvironment = absoluteFolder (std::getenv ("HOME")))
            return *fromEnvironment;

        return accountHome();
    }

    FolderOrProblem config()
    {
        // JUCE 7 looks for XDG_CONFIG_HOME only in user-dirs.dirs; the XDG standard sets it in
        // the environment.
        if (auto fromEnvironment = absoluteFolder (std::getenv ("XDG_CONFIG_HOME")))
            return *fromEnvironment;

        auto folder = home();

        if (folder.problem == 0)
            folder.folder = folder.folder.getChildFile (".config");

        return folder;
    }
}  // namespace

juce::File userHomeFolder() { return home().folder; }

juce::File userConfigFolder() { return config().folder; }

int userConfigFolderProblem() { return config().problem; }
}  // namespace tola
