/*
 * Tests which input and output layouts the processor accepts, and which buses it declares at
 * construction. Input bus 0 is the main input and input bus 1 is the sidechain.
 */
#include "processor/VeskProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// One layout to try. The what label is printed when the case fails, and accepted is the expected
// answer.
struct LayoutCase
{
    const char* what;
    std::vector<Set> inputs;
    std::vector<Set> outputs;
    bool accepted;
};

TEST (BusLayout, AcceptsMonoOrStereoMainWithOptionalMonoOrStereoSidechain)
{
    // The table accepts only these layouts: a mono or stereo main whose output matches it, and a
    // mono, stereo, disabled or absent sidechain. It rejects any third input bus, a second output
    // bus, or no output bus at all.
    const LayoutCase cases[] = {
        { "stereo main, stereo sidechain", { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        { "mono main, stereo sidechain", { Set::mono(), Set::stereo() }, { Set::mono() }, true },
        { "stereo main, mono sidechain", { Set::stereo(), Set::mono() }, { Set::stereo() }, true },
        { "stereo main, disabled sidechain", { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        { "mono main, disabled sidechain", { Set::mono(), Set::disabled() }, { Set::mono() }, true },
        { "main only", { Set::stereo() }, { Set::stereo() }, true },
        { "stereo in, mono out", { Set::stereo(), Set::disabled() }, { Set::mono() }, false },
        { "mono in, stereo out", { Set::mono(), Set::disabled() }, { Set::stereo() }, false },
        { "surround main", { Set::create5point1(), Set::disabled() }, { Set::create5point1() }, false },
        { "disabled main", { Set::disabled(), Set::disabled() }, { Set::disabled() }, false },
        { "three-channel sidechain", { Set::stereo(), Set::createLCR() }, { Set::stereo() }, false },
        { "quad sidechain", { Set::stereo(), Set::quadraphonic() }, { Set::stereo() }, false },
        { "third input bus", { Set::stereo(), Set::stereo(), Set::stereo() }, { Set::stereo() }, false },
        { "second output bus", { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::stereo() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
    };

    // One processor serves every case, since isBusesLayoutSupported only judges the layout passed
    // to it.
    VeskProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray (c.outputs.data(), (int) c.outputs.size());
        // Streaming the label names the failing case.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (BusLayout, DeclaresInputOutputAndADisabledSidechain)
{
    VeskProcessor processor;
    // Exactly two inputs (main and sidechain) and one output.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");

    EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (processor.getChannelLayoutOfBus (false, 0), Set::stereo());
    // The sidechain starts disabled, but its default layout is stereo, so enabling it without
    // naming a layout gives stereo.
    EXPECT_TRUE (processor.getChannelLayoutOfBus (true, 1).isDisabled());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabledByDefault());
}
}  // namespace
