#pragma once

#include "editor/LedLadder.h"
#include "editor/PanelAssets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class VeskProcessor;

namespace kelvor::ui
{
/** The hardware face of the plug-in, 1320 x 420 design pixels: the panel photograph with its
    knobs, switches, lamp keys and the two gain-change LED ladders, all painted by the panel from
    the embedded art; 18 invisible child controls turn the mouse into parameter changes.

    It reads the processor only through parameter values and the atomics the engine and the
    Auto Set applier publish, polled by its 16 ms timer; all of it runs on the message thread. */
class VeskPanel : public juce::Component, private juce::Timer
{
public:
    /** The tooltip text of a parameter ID. */
    using HelpProvider = std::function<juce::String (const juce::String& parameterId)>;

    /** Seconds on a monotonic clock; the meters and the status text run on it. */
    using Clock = std::function<double()>;

    enum ControlKind : int
    {
        knob = 0,     // continuous knob drawn from a film strip
        stepSwitch,   // three-position rotary switch drawn from the small knob strip
        toggleLamp,   // lamp key toggling a boolean parameter
        deltaLamp,    // lamp key for delta listening, toggled through the processor
        autoSetLamp,  // lamp key that starts Auto Set
        inLamp,       // the IN key (bypass)
        extScLamp,    // the EXT SC key
        bypassLed     // the small bypass LED, also clickable
    };

    static constexpr int designWidth = 1320, designHeight = 420;

    VeskPanel (VeskProcessor& processor, HelpProvider helpText);
    ~VeskPanel() override;

    //==========================================================================
    /** One knob, switch or lamp key: paints nothing, turns gestures into parameter changes. */
    class Control : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        Control (VeskPanel& owner, juce::RangedAudioParameter& controlled, int controlKind, const juce::String& key);

        // Where a knob or switch stands on its travel (0..1): what the film strip shows and
        // what drags and wheel turns move.
        float controlPosition() const;
        float positionToValue (float position) const;
        int currentStep() const;
        float stepToValue (int step) const;

        /** Sends a normalised value unless it differs from the current one by 1e-7 or less. */
        void setControlValue (float normalised);
        void setControlValueWithGesture (float normalised);

        bool hitTest (int x, int y) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        std::vector<float> breakpoints;  // plain values dividing the knob travel into equal steps
        int steps = 0;                   // switch positions
        float minAngle = 0.0f, maxAngle = 0.0f;
        VeskPanel* panel;
        juce::RangedAudioParameter* parameter;
        int kind;
        juce::String layoutKey;
        bool dragging = false;  // a left-button gesture is open
        bool moved = false;     // the drag has left its dead zone
        bool hover = false;
        float startPosition = 0.0f;
        int startStep = 0;

    private:
        bool isTurnable() const noexcept { return kind == knob || kind == stepSwitch; }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
    };

    struct MidiLabel
    {
        int cc = -1;
        juce::String paramId;
    };

    //==========================================================================
    /** Opens the control menu of a parameter ID (right click). */
    std::function<void (const juce::String& parameterId)> onControlMenu;

    /** The printed logo was clicked. */
    std::function<void()> onLogoClick;

    /** The parameter armed for MIDI learn (empty for none) and the learned controllers. */
    void setMidiLabels (const juce::String& learnParamId, std::vector<MidiLabel> labels);

    /** Opens the small text field for typing a value over that parameter's control. */
    void showValueEditor (const juce::String& parameterId);

    /** The first control of that parameter ID, or null. */
    Control* findControl (const juce::String& parameterId) const;

    /** Starts decoding in the background the images a first paint will most likely want (those
        of the pixel scale the processor's editor scale gives on the main display); returns true.
        Images decoded or being decoded are not asked for again. Message thread. */
    static bool startDecodingImages (const VeskProcessor&);

    /** The images (file names) of one scale's set that a paint uses. */
    static std::vector<juce::String> imagesToDecode (bool hiRes);

    /** The window is about to show the panel at this pixel scale: its images and its base are
        prepared in the background, so that the paint that follows waits for less. */
    void prepareForScale (float pixelScale);

    /** Whether the first paint will most likely want the _2x images: the processor's editor
        scale on the main display. */
    static bool guessHiRes (const VeskProcessor&);
    static float guessPixelScale (const VeskProcessor&);

    /** The film-strip frame that shows a knob position. */
    static int filmStripFrame (float position, int frames);

    const std::vector<std::unique_ptr<Control>>& getControls() const noexcept { return controls; }
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }

    //==========================================================================
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The 16 ms tick: advances the meters by the clock's time since the last tick, and
        repaints the panel once when the images that a paint on the screen stood in for (the
        1x images for 2x ones not decoded yet) have landed. */
    void timerCallback() override;

    /** What the paints since the last sharpening stood in for; empty once all of it is shown. */
    const std::vector<AwaitedImage>& awaitedImages() const noexcept { return awaited; }

    /** How many times the panel has been repainted because awaited images landed. */
    int sharpeningCount() const noexcept { return sharpenings; }

    /** Stops the tick while nobody sees the panel, and starts it again. On starting again the
        meters begin at rest (what the engine held meanwhile is dropped, the ladders and the
        bypass fade settled) rather than at a peak from before or a jump over the gap. */
    void setTicking (bool shouldTick);
    bool isTicking() const noexcept { return isTimerRunning(); }

    /** Ballistics, bypass fade and status label, dt seconds on. Repaints what changed. */
    void advanceMeters (double dt);

    /** The part of the panel (design pixels) that something opaque in front hides, empty for
        none: a paint wholly inside it draws nothing. */
    void setCoveredArea (juce::Rectangle<float> area) { covered = area; }

    /** The design-pixel areas the last tick repainted; empty when nothing on it changed. */
    const juce::RectangleList<int>& lastRepaintArea() const noexcept { return lastDirty; }

    /** "LISTENING" while Auto Set listens, then the recognised source for 4 s, else "". */
    juce::String statusText() const;

    /** Replaces the clock (seconds); the product's is the high-resolution millisecond counter. */
    void setClock (Clock newClock);

    const LedLadder& ladder (int index) const noexcept { return ladders[(size_t) index]; }
    float masterLevel() const noexcept { return master; }

private:
    void addControl (const char* parameterId, int controlKind, const juce::String& layoutKey, juce::Rectangle<float> bounds);
    using ImageLookup = std::function<juce::Image (const juce::String& stem, const juce::String& extension)>;

    /** Where one paint gets its images: waiting for each, or at once from what is ready, noting
        in `awaited` what it stood in for. */
    struct PaintImages
    {
        PaintImages (bool hiResImages, bool waitForImages, std::vector<AwaitedImage>& awaitedImages);
        juce::Image image (const juce::String& stem, const juce::String& extension) const;
        juce::Image frame (const juce::String& stem, int frame, int frames) const;
        void await (const AwaitedImage&) const;
        ImageLookup lookup() const;

        const bool hiRes, waits;
        std::vector<AwaitedImage>& awaited;
    };

    struct BaseShadow
    {
        juce::String image;  // "knob_big_shadow"
        juce::Rectangle<float> box;
    };

    void drawLamp (juce::Graphics&, const juce::String& partKey, float opacity, const PaintImages&) const;
    void drawKnobShadow (juce::Graphics&, const Control&, const PaintImages&) const;
    void drawKnobFrame (juce::Graphics&, const Control&, const PaintImages&) const;
    void prioritiseFrames (bool hiRes, const std::vector<bool>& wanted) const;
    void findStaticShadows();
    std::vector<BaseShadow> baseShadows() const;
    juce::Image baseLayer (float scale, const PaintImages&);
    std::function<juce::Image()> baseMaker (int w, int h, ImageLookup) const;
    static ImageLookup waitingLookup (bool hiRes);
    static ImageLookup oneTimesLookup();
    static void drawBase (juce::Graphics&, const std::vector<BaseShadow>&, const ImageLookup&);
    static juce::Image paintBase (int w, int h, const std::vector<BaseShadow>&, const ImageLookup&);
    void startMakingBase (float pixelScale);
    void sharpenWhenLanded();
    void drawStatus (juce::Graphics&);
    void drawLearnMarks (juce::Graphics&);
    void drawReadouts (juce::Graphics&);
    bool isLampLit (const Control&) const;

    // What a paint shows of each animated or parameter-driven item, reduced to the values that
    // change its pixels; a tick compares them with what it recorded last and repaints only the
    // items that differ. A paint that finds an item changed since the tick marks it stale.
    struct Shown
    {
        std::vector<int> leds;                             // both ladders: alpha byte, 0 when not drawn
        std::vector<int> looks;                            // per control: film frame or lamp alpha
        std::vector<int> learn;                            // per control: outline alpha, 0 when none
        std::vector<juce::String> readouts;                // per control: read-out text, "" when none
        std::vector<juce::Rectangle<float>> readoutBoxes;  // per control: where read-outs were drawn
        juce::String status;                               // text and alpha
        juce::Rectangle<float> statusBox;                  // where status boxes were drawn
    };

    void repaintChanges();
    void markStale (const Shown& painted);
    Shown currentlyShown() const;
    int ledAlpha (size_t ladder, size_t led) const;
    int controlLook (const Control&) const;
    int learnAlpha (const Control&) const;
    juce::String readoutText (const Control&) const;
    juce::Rectangle<float> readoutBox (const Control&, const juce::String& text) const;
    juce::Rectangle<float> statusBox (const juce::String& text) const;
    juce::String statusKey (const juce::String& text) const;
    juce::Rectangle<float> controlArea (size_t index, bool withShadow) const;
    void closeValueEditor();
    void dropValueEditor();

    /** Ends the value box on a press anywhere else, as a loss of the keyboard would: a box whose
        focus never arrived (the host kept the keyboard) would otherwise stay over its knob, and
        a press on the panel or on a key takes no focus from it. */
    struct PressElsewhere : juce::MouseListener
    {
        explicit PressElsewhere (VeskPanel& owner) : panel (owner) {}
        void mouseDown (const juce::MouseEvent&) override;
        VeskPanel& panel;
    };

    VeskProcessor& processor;
    const bool decodingStarted;  // first of all, so that the images decode while the rest is made
    HelpProvider helpText;
    std::vector<std::unique_ptr<Control>> controls;  // creation order; later ones are in front
    std::unique_ptr<juce::TextEditor> valueEditor;
    int valueEditorsOpened = 0;
    PressElsewhere pressElsewhere { *this };
    juce::String learnParamId;
    std::vector<MidiLabel> midiLabels;

    juce::AudioProcessorParameter* bypassParameter = nullptr;
    juce::AudioProcessorParameter* autoSetParameter = nullptr;

    std::array<LedLadder, 2> ladders;  // attack, sustain
    float master = 1.0f;               // lamp level of the whole ladder set and the bypass LED
    double lastTime = 0.0;             // clock time of the previous tick; 0 before the first
    int tick = 0;                      // drives the pulsing alphas
    int lastApplied = 0;
    double statusUntil = 0.0;
    juce::String statusLabel;

    Clock clock;
    juce::Image base;  // ground, photograph and static shadows at the last pixel size
    bool baseHiRes = false;
    std::vector<bool> shadowInBase;     // per control: its shadow is part of the base
    std::vector<AwaitedImage> awaited;  // what paints on the screen stood in for, not landed yet
    int sharpenings = 0;
    juce::Font statusFont, labelFont, readoutFont;
    Shown shown;
    juce::RectangleList<int> lastDirty;
    juce::Rectangle<float> covered;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VeskPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskPanel)
};
}  // namespace kelvor::ui
