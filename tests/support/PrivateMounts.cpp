/*
 * Runs the current test case again in a child process that has a private mount namespace, after a
 * shell script has made that child's mounts. The run helper forks and execs a program with an
 * explicit argument list and environment, collects its standard output and error through a pipe,
 * and kills it once its time is up. privateMountsUnavailable checks, in order, for root, for the
 * unshare program, and (once per process) whether unshare may actually make the namespace.
 * runThisTestWithMounts marks the child through VESK_TEST_PRIVATE_MOUNTS, so that
 * insidePrivateMounts holds there, and starts it through /bin/sh under unshare.
 */
#include "PrivateMounts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

// Needed by thisEnvironment, because execve is given an explicit environment instead of inheriting
// this one.
extern char** environ;

namespace vesk::test
{
namespace
{
    constexpr const char* childVariable = "VESK_TEST_PRIVATE_MOUNTS";
    constexpr const char* unshareProgram = "/usr/bin/unshare";

    using Clock = std::chrono::steady_clock;

    std::string selfPath()
    {
        char path[4096];
        // readlink writes no terminating zero, so one byte is held back and the length it returns
        // is used; on failure (or 0 bytes) the result is empty.
        const auto n = readlink ("/proc/self/exe", path, sizeof (path) - 1);
        return n > 0 ? std::string (path, (std::size_t) n) : std::string();
    }

    /** Runs a program with these arguments and environment entries, its output collected; it is
        ended (it is this test's own child) when it has not finished after timeoutMs. */
    ChildOutcome run (const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutMs)
    {
        ChildOutcome outcome;

        std::vector<char*> argv, envp;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (const auto& e : env)
            envp.push_back (const_cast<char*> (e.c_str()));
        envp.push_back (nullptr);

        int out[2];
        // Close-on-exec on both ends: the dup2 copies onto 1 and 2 do not carry the flag, so after
        // exec the child keeps only its standard output and error on the pipe.
        if (pipe2 (out, O_CLOEXEC) != 0)
            return outcome;

        const pid_t child = fork();
        if (child == 0)
        {
            dup2 (out[1], STDOUT_FILENO);
            dup2 (out[1], STDERR_FILENO);
            execve (argv[0], argv.data(), envp.data());
            // Reached only when execve failed; the status then reads 127, and _exit avoids running
            // this process's exit handlers in the forked copy.
            _exit (127);
        }

        // The parent keeps only the read end.
        close (out[1]);
        // Non-blocking, so each drain loop stops at an empty pipe (read returns -1) instead of
        // waiting for the running child.
        fcntl (out[0], F_SETFL, O_NONBLOCK);

        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
        int status = 0;
        bool ended = false;

        while (! ended)
        {
            pollfd p { out[0], POLLIN, 0 };
            // The 50 ms limit wakes the loop even without output, so exit and the deadline are
            // checked regularly.
            poll (&p, 1, 50);

            char buffer[4096];
            for (ssize_t n; (n = read (out[0], buffer, sizeof (buffer))) > 0;)
                outcome.output.append (buffer, (std::size_t) n);

            ended = waitpid (child, &status, WNOHANG) == child;

            if (! ended && Clock::now() > deadline)
            {
                outcome.timedOut = true;
                kill (child, SIGKILL);  // the child this test started
                waitpid (child, &status, 0);
                ended = true;
            }
        }

        // Output written between the last read and the child's exit is still in the pipe.
        char buffer[4096];
        for (ssize_t n; (n = read (out[0], buffer, sizeof (buffer))) > 0;)
            outcome.output.append (buffer, (std::size_t) n);
        close (out[0]);

        // For example, exit(3) gives 3 and the SIGKILL of a timeout gives 128 + 9 = 137.
        outcome.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return outcome;
    }

    std::vector<std::string> thisEnvironment()
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back (*e);
        return env;
    }
}  // namespace

std::string privateMountsUnavailable()
{
    if (geteuid() != 0)
        return "needs root: the test mounts file systems of its own in a private mount namespace (unshare -m); run the "
               "suite as root to include it";

    if (access (unshareProgram, X_OK) != 0)
        return "needs unshare (util-linux) for a private mount namespace";

    // Containers may refuse a new mount namespace even to root.
    static const bool permitted =
        run ({ unshareProgram, "-m", "--propagation", "private", "--", "/bin/true" }, thisEnvironment(), 10000).status == 0;

    // The probe runs /bin/true under unshare only on the first call that gets this far; its result
    // is kept for the rest of the process.
    return permitted ? std::string() : "this machine does not allow a private mount namespace (unshare -m was refused)";
}

bool insidePrivateMounts() { return std::getenv (childVariable) != nullptr; }

ChildOutcome runThisTestWithMounts (const std::string& mountScript, const std::vector<std::string>& scriptArguments,
                                    const std::vector<std::string>& environment, int timeoutMs)
{
    // Outside a running test there is nothing to filter to, and the outcome keeps status -1.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return {};

    // This process's environment, with the given entries in place of any of the same name.
    std::vector<std::string> env (environment);
    // Listed before the inherited entries, so the child always gets the marker.
    env.push_back (std::string (childVariable) + "=1");
    const auto given = [&environment] (const std::string& entry)
    {
        // The name keeps its '=', so "HOME=..." replaces HOME but not, say, HOMEDIR.
        const auto name = entry.substr (0, entry.find ('=') + 1);
        return std::any_of (environment.begin(), environment.end(), [&name] (const auto& e) { return e.rfind (name, 0) == 0; });
    };
    for (const auto& e : thisEnvironment())
        if (! given (e))
            env.push_back (e);

    // The script's own arguments are shifted away before the test itself is started.
    std::vector<std::string> args { unshareProgram,
                                    "-m",
                                    "--propagation",
                                    "private",
                                    "--",
                                    "/bin/sh",
                                    "-c",
                                    "set -e; " + mountScript + "; shift " + std::to_string (scriptArguments.size())
                                        + "; exec \"$@\"",
                                    "sh" };
    // "sh" becomes $0, so the script arguments are $1..$n; shift n leaves only this executable and
    // its filter in "$@". set -e stops before the test starts if a mount command fails. With one
    // argument: shift 1; exec "$@" runs the executable with --gtest_filter=Suite.Name.
    args.insert (args.end(), scriptArguments.begin(), scriptArguments.end());
    args.push_back (selfPath());
    args.push_back (std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name());

    auto outcome = run (args, env, timeoutMs);

    // Copied out so that the child's test log shows up in this process's own output.
    std::fwrite (outcome.output.data(), 1, outcome.output.size(), stdout);
    std::fflush (stdout);
    return outcome;
}
}  // namespace vesk::test
