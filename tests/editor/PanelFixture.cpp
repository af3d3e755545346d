/*
 * Implements the PanelTest fixture and the free helpers its tests share. The fixture builds a
 * VeskPanel over its own processor, with a help-text function and a clock that reads the fixture's
 * `now`, so time-driven panel behaviour advances only when tick or run move it. The other helpers
 * read and write parameters in plain units, look up controls, drain JUCE's message queue, build
 * synthetic mouse events, and measure the brightness of an area in a snapshot.
 */
#include "PanelFixture.h"

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce

namespace vesk::test
{
PanelTest::PanelTest()
{
    // The processor member is declared before the panel, so it already exists when the panel is
    // built over it.
    panel = std::make_unique<kelvor::ui::VeskPanel> (processor, [] (const juce::String& id) { return "help for " + id; });
    // The lambda captures this, so every read sees the latest value of now.
    panel->setClock ([this] { return now; });
}

PanelTest::~PanelTest()
{
    panel.reset();
    // The panel goes first, and any asynchronous call posted while it was torn down runs before
    // the processor member is destroyed.
    runPendingMessages();
}

juce::RangedAudioParameter& PanelTest::param (const juce::String& id)
{
    auto* p = processor.state.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

float PanelTest::plain (const juce::String& id)
{
    auto& p = param (id);
    return p.convertFrom0to1 (p.getValue());
}

void PanelTest::setPlain (const juce::String& id, float value)
{
    auto& p = param (id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// A kind of -1 matches any kind, and the first match in getControls order wins. Bypass has both an
// inLamp and a bypassLed control, so callers pass a kind to pick one.
kelvor::ui::VeskPanel::Control& PanelTest::control (const juce::String& id, int kind)
{
    for (const auto& c : panel->getControls())
        if (c->parameter->getParameterID() == id && (kind < 0 || c->kind == kind))
            return *c;

    ADD_FAILURE() << "no control for " << id;
    // After recording the failure, it still returns the first control so the caller holds a usable
    // reference.
    return *panel->getControls().front();
}

void PanelTest::tick (double seconds)
{
    now += seconds;
    panel->timerCallback();
}

void PanelTest::run (double seconds)
{
    // The tick count is rounded, not truncated: 0.5 s gives 30 ticks of 1/60 s, 0.01 s gives one
    // tick and 0.005 s gives none.
    for (int i = 0; i < juce::roundToInt (seconds * 60.0); ++i)
        tick (1.0 / 60.0);
}

void runPendingMessages()
{
    // It is called with true so it returns instead of waiting when the queue is empty, and the
    // loop stops at the first call that dispatched nothing.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                             juce::Point<float> downPosition, int clicks, bool dragged)
{
    const auto time = juce::Time::getCurrentTime();
    // The target is both the event's component and its originator, and the same time stamp serves
    // as event time and press time.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, time, downPosition, time, clicks, dragged);
}

juce::ModifierKeys leftButton (int extraFlags)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extraFlags);
}

juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

juce::Image snapshot (juce::Component& panel, float scale)
{
    return panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
}

float meanBrightness (const juce::Image& image, juce::Rectangle<float> area, float scale)
{
    // The design-pixel area is scaled, grown to whole pixels and clipped to the image. For
    // example, (10, 10, 5, 5) at scale 2 becomes pixels (20, 20, 10, 10).
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            sum += data.getPixelColour (x, y).getBrightness();

    // An area lying wholly outside the image gives 0 instead of dividing by zero.
    return pixels.isEmpty() ? 0.0f : (float) (sum / (double) (pixels.getWidth() * pixels.getHeight()));
}
}  // namespace vesk::test
