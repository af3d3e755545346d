#include "editor/VeskPanel.h"

#include "params/ParameterGesture.h"
#include "processor/VeskProcessor.h"

#include <cmath>

namespace kelvor::ui
{
namespace
{
    // Changes this small are not sent: they would only fill the host's automation lanes.
    constexpr float valueTolerance = 1.0e-7f;

    constexpr int dragDeadZone = 2;            // pixels before a drag moves anything
    constexpr float dragTravel = 200.0f;       // pixels for the whole knob travel
    constexpr float fineDragTravel = 1000.0f;  // the same with Shift
    constexpr int pixelsPerStep = 36;          // switch drag
    constexpr float wheelStep = 0.02f;         // knob travel per wheel event
    constexpr float fineWheelStep = 0.004f;    // the same with Shift

    // Knob positions span 270 degrees, from -135 to +135.
    constexpr float travelDegrees = 270.0f;
}  // namespace

VeskPanel::Control::Control (VeskPanel& owner, juce::RangedAudioParameter& controlled, int controlKind, const juce::String& key)
    : panel (&owner), parameter (&controlled), kind (controlKind), layoutKey (key)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
int VeskPanel::Control::currentStep() const
{
    const auto v = parameter->getValue();
    const auto s = (int) std::nearbyint (v * (float) (steps - 1));  // halves to even
    return juce::jlimit (0, juce::jmax (steps - 1, 0), s);
}

float VeskPanel::Control::stepToValue (int step) const
{
    const auto s = juce::jlimit (0, juce::jmax (steps - 1, 0), step);
    return (float) s / (float) juce::jmax (steps - 1, 1);
}

float VeskPanel::Control::controlPosition() const
{
    if (kind == stepSwitch)
        return ((maxAngle - minAngle) * (float) currentStep() / (float) juce::jmax (steps - 1, 1) + minAngle + 135.0f)
               / travelDegrees;

    const auto m = (int) breakpoints.size();

    if (m < 2)
        return parameter->getValue();

    const auto a = parameter->convertFrom0to1 (parameter->getValue());
    auto i = m - 2;

    for (int j = 0; j <= m - 2; ++j)
    {
        if (a <= breakpoints[(size_t) j + 1])
        {
            i = j;
            break;
        }
    }

    const auto t0 = breakpoints[(size_t) i], t1 = breakpoints[(size_t) i + 1];
    return juce::jlimit (0.0f, 1.0f, ((a - t0) / (t1 - t0) + (float) i) / (float) (m - 1));
}

float VeskPanel::Control::positionToValue (float position) const
{
    const auto x = juce::jlimit (0.0f, 1.0f, position);
    const auto m = (int) breakpoints.size();

    if (m < 2)
        return x;

    const auto b = (float) (m - 1) * x;
    const auto i = juce::jmin ((int) std::floor (b), m - 2);
    const auto t0 = breakpoints[(size_t) i], t1 = breakpoints[(size_t) i + 1];
    const auto plain = t0 + (t1 - t0) * (b - (float) i);
    const auto& range = parameter->getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (plain));
}

void VeskPanel::Control::setControlValue (float normalised)
{
    if (std::abs (normalised - parameter->getValue()) > valueTolerance)
        parameter->setValueNotifyingHost (normalised);

    panel->repaint();
}

void VeskPanel::Control::setControlValueWithGesture (float normalised)
{
    // Begin and end go out even when the value stays put: the host sees the click, and the undo
    // history starts a new step.
    inOneGesture (*parameter, [this, normalised] { setControlValue (normalised); });
}

//==============================================================================
bool VeskPanel::Control::hitTest (int x, int y)
{
    if (! isTurnable())
        return true;

    // A round target inside the square bounds.
    const auto r = (float) getWidth() * 0.5f;
    return juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ r, (float) getHeight() * 0.5f }) <= r;
}

void VeskPanel::Control::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    panel->repaint();
}

void VeskPanel::Control::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    panel->repaint();
}

void VeskPanel::Control::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (panel->onControlMenu != nullptr)
            panel->onControlMenu (parameter->getParameterID());

        return;
    }

    if (kind == knob && e.mods.isCommandDown())
    {
        panel->showValueEditor (parameter->getParameterID());
        return;
    }

    if (isTurnable() && e.mods.isAltDown())
    {
        setControlValueWithGesture (parameter->getDefaultValue());
        return;
    }

    const bool on = parameter->getValue() >= 0.5f;

    if (kind == deltaLamp)
    {
        // Through the processor, which makes it one gesture and skips a change to the same state.
        panel->processor.setBoolParam (parameter->getParameterID(), ! on);
        panel->repaint();
        return;
    }

    if (kind == autoSetLamp)
    {
        // A momentary trigger, not a setting: no gesture, so undo does not record it.
        parameter->setValueNotifyingHost (on ? 0.0f : 1.0f);
        panel->repaint();
        return;
    }

    parameter->beginChangeGesture();
    dragging = true;
    startPosition = controlPosition();
    startStep = currentStep();

    // Lamp keys toggle at once; their gesture closes at mouse-up.
    if (! isTurnable())
        setControlValue (on ? 0.0f : 1.0f);
}

void VeskPanel::Control::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! isTurnable())
        return;

    const auto dy = juce::roundToInt (-(e.position.y - e.mouseDownPosition.y));  // up is positive

    if (! moved && std::abs (dy) < dragDeadZone)
        return;

    moved = true;

    if (kind == knob)
        setControlValue (positionToValue (startPosition + (float) dy / (e.mods.isShiftDown() ? fineDragTravel : dragTravel)));
    else
        setControlValue (stepToValue (startStep + dy / pixelsPerStep));  // whole steps, toward zero
}

void VeskPanel::Control::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // A click on a switch advances it, wrapping from the last step to the first.
    if (kind == stepSwitch && ! moved)
        setControlValue (stepToValue ((currentStep() + 1) % juce::jmax (steps, 1)));

    parameter->endChangeGesture();
    dragging = moved = false;
    panel->repaint();
}

void VeskPanel::Control::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Delivered after the second click's mouse-up, so its drag gesture is already closed.
    if (kind == knob && ! e.mods.isRightButtonDown())
        setControlValueWithGesture (parameter->getDefaultValue());
}

void VeskPanel::Control::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isTurnable())
        return;

    auto d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;

    if (wheel.isReversed)
        d = -d;

    if (d == 0.0f)
        return;

    // One step per event whatever the wheel's delta size: wheels and touch pads differ too much.
    const int sign = d > 0.0f ? 1 : -1;

    if (kind == stepSwitch)
        setControlValueWithGesture (stepToValue (currentStep() + sign));
    else
        setControlValueWithGesture (
            positionToValue (controlPosition() + (float) sign * (e.mods.isShiftDown() ? fineWheelStep : wheelStep)));
}
}  // namespace kelvor::ui
