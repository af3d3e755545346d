#pragma once

#include "platform/Platform.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"

#include <gtest/gtest.h>

namespace vesk::test
{
/** The platform's clock in these tests: time moves only when a test moves it. */
inline double fakeNowMs = 0.0;
inline double fakeClock() { return fakeNowMs; }

/** A processor in its own scratch home whose platform runs on the hand-driven clock; the timer
    is driven by calling it. */
class PlatformFixture : public ::testing::Test
{
protected:
    PlatformFixture()
    {
        fakeNowMs = 10000.0;
        platform.setClock (&fakeClock);
    }

    ~PlatformFixture() override { platform.setClock (nullptr); }

    void prepare()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    static float value (VeskProcessor& p, const char* id)
    {
        auto* parameter = p.state.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    float value (const char* id) { return value (processor, id); }

    void set (const char* id, float plain)
    {
        auto* p = processor.state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    /** One block of full-level audio: from now on a change would be heard. */
    void audioFlows()
    {
        juce::AudioBuffer<float> buffer (2, 480);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 480);
        processor.processBlock (buffer, midi);
    }

    /** Lets the fader reach silence and the timer apply what waits, as host and timer would. */
    void finishFade()
    {
        audioFlows();
        fakeNowMs += 2.0;
        platform.timerCallback();
    }

    kelvor::PresetIdentity id() const { return platform.identity(); }

    ScratchHome home;
    VeskProcessor processor;
    kelvor::Platform& platform = processor.platform;
    juce::MidiBuffer midi;
};
}  // namespace vesk::test
