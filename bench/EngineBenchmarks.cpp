// Time per stereo frame at 48 kHz in 256-sample host blocks. Run by hand:
//   cmake -B build -DVESK_BUILD_BENCHMARKS=ON && cmake --build build --target vesk_engine_bench
//   build/bench/vesk_engine_bench

#include "EngineScenarios.h"

#include <benchmark/benchmark.h>

namespace
{
void reportPerFrame (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * bench::blockSize);
    state.counters["per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * bench::blockSize),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void engine (benchmark::State& state, bench::Scenario scenario)
{
    bench::Runner runner (scenario);
    for (int i = 0; i < 200; ++i)  // past the start-up transients
        runner.processBlock();

    for (auto _ : state)
    {
        runner.processBlock();
        benchmark::DoNotOptimize (runner.lastSample());
    }
    reportPerFrame (state);
}

// The floor: copying the block in, which every scenario above also does.
void plainCopy (benchmark::State& state)
{
    bench::Signal signal;
    float left[bench::blockSize], right[bench::blockSize];
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + bench::blockSize > signal.l.size())
            position = 0;
        std::memcpy (left, signal.l.data() + position, sizeof left);
        std::memcpy (right, signal.r.data() + position, sizeof right);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
        benchmark::ClobberMemory();
        position += bench::blockSize;
    }
    reportPerFrame (state);
}
}  // namespace

BENCHMARK (plainCopy);
BENCHMARK_CAPTURE (engine, neutral, bench::Scenario::neutral);
BENCHMARK_CAPTURE (engine, typical, bench::Scenario::typical);
BENCHMARK_CAPTURE (engine, heaviest, bench::Scenario::heaviest);

BENCHMARK_MAIN();
