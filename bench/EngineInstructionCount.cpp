// Drives one scenario for a fixed number of blocks, for an exact instruction count:
//   valgrind --tool=callgrind --toggle-collect='TransientEngine::process(*' build/bench/vesk_engine_instructions typical
// Instructions per frame = the collected Ir / (blocks x 256 frames). Only the engine's process
// calls are counted (the signal set-up and the block copies are not).

#include "EngineScenarios.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    auto scenario = bench::Scenario::typical;
    for (auto s : { bench::Scenario::neutral, bench::Scenario::typical, bench::Scenario::heaviest })
        if (argc > 1 && std::strcmp (argv[1], bench::name (s)) == 0)
            scenario = s;

    const int blocks = argc > 2 ? std::atoi (argv[2]) : 2000;
    bench::Runner runner (scenario);
    float sink = 0.0f;
    for (int i = 0; i < blocks; ++i)
    {
        runner.processBlock();
        sink += runner.lastSample();
    }
    std::printf ("%s: %d blocks of %d frames (%d frames) %g\n", bench::name (scenario), blocks, bench::blockSize,
                 blocks * bench::blockSize, static_cast<double> (sink));
    return 0;
}
