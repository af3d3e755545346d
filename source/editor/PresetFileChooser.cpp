#include "PresetFileChooser.h"

#include "kit/CoveredAreaRepaint.h"
#include "kit/Dialogs.h"
#include "kit/FallbackTypeface.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#if JUCE_LINUX
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kelvor::ui
{
namespace
{
    /** A file of /proc, whole (its size reads as 0, so JUCE's readers stop early). */
    std::string procFile (const juce::String& path)
    {
        std::ifstream in (path.toStdString(), std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    /** This process's child processes (their ids), as /proc lists them. */
    std::set<int> childProcesses()
    {
        std::set<int> children;
#if JUCE_LINUX
        const auto self = static_cast<int> (::getpid());

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();

            if (pid <= 0)
                continue;

            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const auto stat = procFile ("/proc/" + juce::String (pid) + "/stat");
            const auto afterName = stat.rfind (')');

            if (afterName == std::string::npos)
                continue;

            std::istringstream fields (stat.substr (afterName + 1));
            std::string state;
            int parent = 0;

            if (fields >> state >> parent && parent == self)
                children.insert (pid);
        }
#endif
        return children;
    }

    /** True for the process of a zenity or kdialog file dialog (or a script standing in for one). */
    bool isFileDialogProcess (int pid)
    {
        const auto path = "/proc/" + juce::String (pid) + "/cmdline";
        const auto ours = procFile ("/proc/self/cmdline");
        auto arguments = procFile (path);

        // Just forked, the child runs this program until it starts the dialog's, a moment later
        // (and while it starts it, it has no arguments to show).
        for (int i = 0; i < 200 && (arguments.empty() || arguments == ours); ++i)
        {
            juce::Thread::sleep (1);
            arguments = procFile (path);
        }

        // The arguments, each ended by a NUL.
        std::istringstream words (arguments);

        for (std::string word; std::getline (words, word, '\0');)
            if (word == "--file-selection" || word == "--getopenfilename" || word == "--getsavefilename")
                return true;

        return false;
    }

    /** Waits, briefly, for ended processes to be gone, so that none is left behind as a zombie
        for the host's lifetime. A process killed a moment ago ends within microseconds. */
    void waitForEnded (const std::vector<int>& processes)
    {
#if JUCE_LINUX
        for (const auto pid : processes)
        {
            for (int i = 0; i < 100; ++i)
            {
                int status = 0;
                const auto waited = ::waitpid (pid, &status, WNOHANG);

                if (waited != 0)
                    break;  // gone (or not ours to wait for)

                juce::Thread::sleep (1);
            }
        }
#else
        juce::ignoreUnused (processes);
#endif
    }

    juce::TextEditor* firstTextBox (juce::Component& component)
    {
        if (auto* box = dynamic_cast<juce::TextEditor*> (&component))
            return box;

        for (auto* child : component.getChildren())
            if (auto* box = firstTextBox (*child))
                return box;

        return nullptr;
    }

    void useFallbackFonts (juce::Component& component)
    {
        if (auto* box = dynamic_cast<juce::TextEditor*> (&component))
        {
            box->setFont (tola::withFallback (box->getFont()));
            box->applyFontToAllText (box->getFont());
        }

        for (auto* child : component.getChildren())
            useFallbackFonts (*child);
    }
}  // namespace

SystemPresetFileChooser::SystemPresetFileChooser (juce::LookAndFeel* lookToUse, bool systemDialogWhenPresent)
    : look (lookToUse), systemDialog (systemDialogWhenPresent)
{
}

SystemPresetFileChooser::~SystemPresetFileChooser() { cancel(); }

void SystemPresetFileChooser::chooseFileToSave (const juce::String& title, const juce::File& startFile,
                                                const juce::String& pattern, Result onResult)
{
    launch (title, startFile, pattern,
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            std::move (onResult));
}

void SystemPresetFileChooser::chooseFileToOpen (const juce::String& title, const juce::File& startFolder,
                                                const juce::String& pattern, Result onResult)
{
    launch (title, startFolder, pattern, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            std::move (onResult));
}

void SystemPresetFileChooser::launch (const juce::String& title, const juce::File& start, const juce::String& pattern, int flags,
                                      Result onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD

    cancel();

    const auto before = childProcesses();
    pending = std::move (onResult);
    fileChooser = std::make_unique<juce::FileChooser> (title, start, pattern, systemDialog);
    fileChooser->launchAsync (flags,
                              [this] (const juce::FileChooser& chooser)
                              {
                                  // Answered: the dialog is gone, and JUCE has waited for its process.
                                  dialogProcesses.clear();

                                  if (auto result = std::exchange (pending, nullptr))
                                      result (chooser.getResult());
                              });

    for (const auto pid : childProcesses())
        if (before.count (pid) == 0 && isFileDialogProcess (pid))
            dialogProcesses.push_back (pid);

    // Without zenity or kdialog JUCE shows a dialog window of its own.
    if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
    {
        dialog = box;

        if (look != nullptr)
            box->setLookAndFeel (look);

        useFallbackFonts (*box);
        tola::repaintCoveredAreaOnClose (*box);

        // A file name is typed: the name box takes the keys, not the dialog's frame. It keeps
        // Escape from the Cancel key's shortcut, so it cancels from there as the key does.
        tola::giveKeysToFirstField (*box);

        if (auto* nameBox = firstTextBox (*box))
            nameBox->onEscapeKey = [safe = juce::Component::SafePointer<juce::FileChooserDialogBox> (box)]
            {
                if (safe != nullptr)
                    safe->setVisible (false);  // what its Cancel key does
            };
    }
}

void SystemPresetFileChooser::cancel()
{
    auto result = std::exchange (pending, nullptr);

    // JUCE's own dialog window goes with its chooser; a system dialog's process is killed.
    if (auto* box = dialog.getComponent())
        box->setLookAndFeel (nullptr);

    fileChooser.reset();
    dialog = nullptr;

    if (result != nullptr)
        waitForEnded (dialogProcesses);

    dialogProcesses.clear();

    if (result != nullptr)
        result (juce::File());
}
}  // namespace kelvor::ui
