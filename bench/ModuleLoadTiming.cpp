// How long a host's dlopen of a built module takes, as a host pays it at every scan and every
// project load: each run is a fresh process (this program started again) that loads the module
// once, as the first thing it does, and reports the time; the median and the range are printed.
//
//   vesk_module_load_timing <module.so> [runs]     (runs: 10 unless given)
//
// For VESK.clap give the file itself; for the VST3 module the .so inside the bundle
// (VESK.vst3/Contents/x86_64-linux/VESK.so). The module is never unloaded or initialised: only
// the loader's work (the module, the libraries it needs, their relocations and constructors).

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
int loadOnce (const char* path)
{
    const auto start = std::chrono::steady_clock::now();
    void* handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    const auto end = std::chrono::steady_clock::now();

    if (handle == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }

    std::printf ("%.3f\n", std::chrono::duration<double, std::milli> (end - start).count());
    std::fflush (stdout);
    // Left loaded: a host keeps a module it scanned, and unloading is not what is measured.
    std::_Exit (0);
}

/** One fresh process that loads the module; its time in ms, or a negative value on failure. */
double timeInFreshProcess (const char* self, const char* path)
{
    int pipeFds[2];
    if (pipe (pipeFds) != 0)
        return -1.0;

    const pid_t child = fork();
    if (child == 0)
    {
        dup2 (pipeFds[1], STDOUT_FILENO);
        close (pipeFds[0]);
        close (pipeFds[1]);
        execl (self, self, "--load-once", path, static_cast<char*> (nullptr));
        std::_Exit (127);
    }

    close (pipeFds[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read (pipeFds[0], buffer, sizeof (buffer))) > 0;)
        text.append (buffer, static_cast<std::size_t> (n));
    close (pipeFds[0]);

    int status = 0;
    waitpid (child, &status, 0);
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0 || text.empty())
        return -1.0;

    return std::atof (text.c_str());
}
}  // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--load-once") == 0)
        return loadOnce (argv[2]);

    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: %s <module.so> [runs]\n", argv[0]);
        return 2;
    }

    const int runs = argc == 3 ? std::max (1, std::atoi (argv[2])) : 10;
    std::vector<double> times;

    for (int i = 0; i < runs; ++i)
    {
        const auto ms = timeInFreshProcess ("/proc/self/exe", argv[1]);
        if (ms < 0.0)
        {
            std::fprintf (stderr, "run %d failed\n", i + 1);
            return 1;
        }
        times.push_back (ms);
    }

    std::sort (times.begin(), times.end());
    const auto n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;

    std::printf ("%s: dlopen median %.2f ms over %zu fresh processes (%.2f to %.2f ms)\n", argv[1], median, n, times.front(),
                 times.back());
    return 0;
}
