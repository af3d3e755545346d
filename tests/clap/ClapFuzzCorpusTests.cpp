// Every input the fuzz targets start from, replayed through VESK.clap's state extension as a
// host calls it: each input as the bytes a host hands over, and as the text inside a state's
// wrapping. A hang ends the test naming the input; so does a crash.

#include "ClapTestHost.h"
#include "support/Deadline.h"
#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

namespace
{
using namespace vesk::test;

TEST (ClapFuzzCorpus, EveryInputAsAStateIsLoadedOrRefusedAndTheModuleSavesAStateThatLoads)
{
    ClapModule module (VESK_CLAP_MODULE);
    ASSERT_TRUE (module.isLoaded()) << module.error();
    const auto* factory = module.factory();
    TestHost host;
    PluginInstance instance (factory->create_plugin (factory, host.get(), "com.toladsp.vesk"));
    ASSERT_TRUE (instance.init());
    const auto infos = instance.parameters();

    const auto inputs = fuzzCorpus();
    ASSERT_GE (inputs.size(), 20);

    for (const auto& input : inputs)
    {
        for (const auto& state : asStates (input))
        {
            const Deadline deadline (corpusName (input) + " as a CLAP state", std::chrono::seconds (10));
            MemoryInStream stream (state);
            instance.extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (instance.get(), stream.get());

            for (const auto& info : infos)
            {
                const auto value = instance.value (info.id);
                ASSERT_TRUE (value.has_value()) << corpusName (input);
                EXPECT_TRUE (*value >= info.min_value && *value <= info.max_value) << corpusName (input) << " " << info.name;
            }

            const auto saved = instance.saveState();
            ASSERT_TRUE (saved.has_value()) << corpusName (input);
            EXPECT_TRUE (instance.loadState (*saved)) << corpusName (input);
            EXPECT_EQ (instance.saveState(), saved) << corpusName (input);
        }
    }
}
}  // namespace
