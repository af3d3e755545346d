#pragma once

// A host's child that leaves by exit(): forked while the plug-in's threads run, it calls exit(0)
// at once, as a crash reporter, a scanner whose exec failed or a test harness does. The child
// has only the thread that forked; whatever the plug-in's statics do at exit runs there.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vesk::test
{
/** How a child that called exit(0) ended. */
struct ChildEnd
{
    bool forked = false;
    bool hung = false;  // still running at the deadline: killed then
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    double milliseconds = 0.0;

    bool exitedCleanly() const { return forked && ! hung && signal == 0 && exitCode == 0; }

    std::string describe() const
    {
        if (! forked)
            return "fork failed";
        if (hung)
            return "still running after " + std::to_string ((int) milliseconds) + " ms (killed)";
        if (signal != 0)
            return "ended by signal " + std::to_string (signal) + " after " + std::to_string ((int) milliseconds) + " ms";
        return "exited with " + std::to_string (exitCode) + " after " + std::to_string ((int) milliseconds) + " ms";
    }
};

/** Forks; the child runs `inChild` (when given) and calls exit(0). The parent waits for it until
    the deadline and kills it when it overruns, so that a hang fails rather than stalls a test. */
inline ChildEnd forkAndExit (std::chrono::milliseconds deadline, void (*inChild)() = nullptr)
{
    // What the parent has buffered would otherwise be written twice, once by the child's exit.
    std::fflush (nullptr);

    ChildEnd end;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();

    if (child == 0)
    {
        if (inChild != nullptr)
            inChild();
        std::exit (0);
    }

    if (child < 0)
        return end;

    end.forked = true;
    int status = 0;

    for (;;)
    {
        const auto waited = waitpid (child, &status, WNOHANG);
        end.milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        if (waited == child)
            break;

        if (end.milliseconds > (double) deadline.count())
        {
            end.hung = true;
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            return end;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    if (WIFEXITED (status))
        end.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        end.signal = WTERMSIG (status);

    return end;
}
}  // namespace vesk::test
