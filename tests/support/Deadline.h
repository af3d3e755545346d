#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vesk::test
{
/** Ends the whole test process, naming what it was doing, when the scope it guards runs past its
    limit. A hang (or a run far too slow) then fails the test at once and says which input did
    it, where it would otherwise hold the test run until the runner's own limit. Limits are
    generous: they catch a hang or a quadratic run, never a slow machine. */
class Deadline
{
public:
    Deadline (std::string whatToName, std::chrono::milliseconds limit)
        : what (std::move (whatToName)), watcher ([this, limit] { watch (limit); })
    {
    }

    ~Deadline()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            done = true;
        }
        wake.notify_all();
        watcher.join();
    }

    Deadline (const Deadline&) = delete;
    Deadline& operator= (const Deadline&) = delete;

private:
    void watch (std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> guard (lock);

        if (! wake.wait_for (guard, limit, [this] { return done; }))
        {
            std::fprintf (stderr, "%s: still running after %lld ms, ending the test\n", what.c_str(),
                          static_cast<long long> (limit.count()));
            std::fflush (stderr);
            std::_Exit (1);
        }
    }

    const std::string what;
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread watcher;
};
}  // namespace vesk::test
