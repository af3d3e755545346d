#pragma once

// A test that needs mounts of its own (a resolv.conf of its own, a small file system that fills
// up) runs again in a child process in a private mount namespace, so that nothing else on the
// machine sees them. No JUCE: the host-level tests link it too.

#include <string>
#include <vector>

namespace vesk::test
{
struct ChildOutcome
{
    int status = -1;     // the exit code, or 128 + the signal that ended it; -1: never ran
    std::string output;  // its standard output and error, as it wrote them
    bool timedOut = false;
};

/** Empty when this machine can give a child process mounts of its own (root, and unshare from
    util-linux, allowed to make a mount namespace); otherwise why not. */
std::string privateMountsUnavailable();

/** True in the child process that runThisTestWithMounts started. */
bool insidePrivateMounts();

/** Runs the current test case again in a child process (this executable, filtered to it) in a
    private mount namespace, once the shell commands of mountScript, which see scriptArguments
    as $1, $2..., have made its mounts; with these extra "NAME=value" environment entries. The
    child is ended after timeoutMs. Its output is copied to this process's output as well. */
ChildOutcome runThisTestWithMounts (const std::string& mountScript, const std::vector<std::string>& scriptArguments,
                                    const std::vector<std::string>& environment, int timeoutMs = 60000);
}  // namespace vesk::test
