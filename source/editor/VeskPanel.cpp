#include "editor/VeskPanel.h"

#include "editor/EditorScale.h"
#include "kit/ImageMemory.h"
#include "editor/PanelAssets.h"
#include "kit/ThemeColours.h"
#include "overlays/ProductColours.h"
#include "kit/Typefaces.h"
#include "engine/AutoSetAnalyser.h"
#include "params/ParameterGesture.h"
#include "params/ParameterIds.h"
#include "processor/VeskProcessor.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <optional>
#include <tuple>

namespace kelvor::ui
{
namespace
{
    // The meter strip between the two big knobs: no knob shadow may darken the LED ladders.
    const juce::Rectangle<int> meterStrip { 504, 35, 128, 371 };

    // The status line's place, between the AUTO SET key and the CLIP key.
    const juce::Rectangle<float> statusArea { 182.0f, 221.0f, 60.0f, 12.0f };

    // The printed logo; a click on it opens the quick-start panel.
    const juce::Rectangle<float> logoArea { 80.0f, 36.0f, 170.0f, 80.0f };

    constexpr uint32_t learnColour = tola::palette::amber;
    constexpr uint32_t statusFill = 0xE0120A0E;
    constexpr uint32_t readoutFill = 0xE6120A0E;

    constexpr int timerIntervalMs = 16;
    constexpr double statusSeconds = 4.0;
    constexpr float bypassFade = 0.06f;  // seconds

    // Sustain's travel: each interval between these dB values takes a tenth of the turn, so the
    // small settings around 0 dB get as much room as the wide ones.
    const std::vector<float> sustainBreakpoints { -24.0f, -18.0f, -12.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f, 12.0f, 18.0f, 24.0f };

    // The alpha byte of a colour drawn at alpha a: a * 255 rounded, clamped.
    juce::Colour withAlpha (uint32_t argb, float a)
    {
        return juce::Colour (argb).withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (a * 255.0f)));
    }

    bool isOn (const juce::AudioProcessorParameter* p) { return p != nullptr && p->getValue() >= 0.5f; }

    double hiResSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

    // The alpha byte JUCE draws an image with at opacity u; 0 for a lamp not drawn at all.
    int lampAlpha (float u) { return u > 0.002f ? (int) juce::Colour().withAlpha (juce::jmin (u, 1.0f)).getAlpha() : 0; }

    // Whether a design-pixel box (with room for the resampling's spread) meets the clip region.
    bool meetsClip (juce::Graphics& g, juce::Rectangle<float> box)
    {
        return g.clipRegionIntersects (box.expanded (2.0f).getSmallestIntegerContainer());
    }

    constexpr int staleLook = -1000;  // a recorded item a paint found changed: repaint it next tick
    const juce::String staleText ("\x02");
}  // namespace

VeskPanel::VeskPanel (VeskProcessor& p, HelpProvider help)
    : processor (p), decodingStarted (startDecodingImages (p)), helpText (std::move (help)), clock (hiResSeconds),
      statusFont (tola::makeFont (2, 10.0f, 0.1f)), labelFont (tola::makeFont (1, 10.0f, 0.06f)),
      readoutFont (tola::makeFont (1, 11.0f, 0.04f))
{
    // JUCE's Linux VST3 wrapper builds the editor off the message thread, holding the lock.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    setOpaque (true);
    setSize (designWidth, designHeight);

    bypassParameter = processor.state.getParameter (ids::bypass);
    autoSetParameter = processor.state.getParameter (ids::autoSet);

    const auto& layout = panelLayout();

    const std::pair<const char*, const char*> knobs[] = {
        { ids::attack, "attack" },
        { ids::sustain, "sustain" },
        { ids::attackTone, "attack_tone" },
        { ids::sustainTone, "sustain_tone" },
        { ids::focus, "focus" },
        { ids::bite, "bite" },
        { ids::mix, "mix" },
        { ids::output, "output" },
        { ids::scGain, "scgain" },
    };

    for (const auto& [id, key] : knobs)
        addControl (id, knob, key, layout.controlBounds (key));

    findControl (ids::sustain)->breakpoints = sustainBreakpoints;

    for (const auto& [id, key] : { std::pair { ids::speed, "speed" }, std::pair { ids::band, "band" } })
    {
        addControl (id, stepSwitch, key, layout.controlBounds (key));
        auto& control = *controls.back();
        control.steps = 3;
        control.minAngle = -60.0f;
        control.maxAngle = 60.0f;
    }

    const std::tuple<const char*, const char*, int> lamps[] = {
        { ids::clip, "clip", toggleLamp },        { ids::autoGain, "auto", toggleLamp }, { ids::delta, "delta", deltaLamp },
        { ids::autoSet, "autoset", autoSetLamp }, { ids::bypass, "in", inLamp },         { ids::bypass, "bypass", bypassLed },
        { ids::extSc, "extsc", extScLamp },
    };

    for (const auto& [id, key, kind] : lamps)
    {
        const auto* part = layout.part (key);
        addControl (id, kind, key, part != nullptr ? part->box : juce::Rectangle<float>());
    }

    ladders = buildLedLadders (layout);
    findStaticShadows();
    startMakingBase (guessPixelScale (p));

    // The frames the knobs show now decode before the rest of their strips.
    prioritiseFrames (guessHiRes (p), std::vector<bool> (controls.size(), true));

    // A result applied before the panel opened is not announced.
    lastApplied = processor.autoSetAppliedCount.load();
    shown = currentlyShown();

    startTimer (timerIntervalMs);
}

float VeskPanel::guessPixelScale (const VeskProcessor& p)
{
    // The editor shows the panel at 1000/1232 of its own scale; on the main display that is
    // the pixel scale the first paint will most likely ask for. A wrong guess costs only the
    // decoding of the other set (and the making of the base) during that paint.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return EditorScale::sanitise (p.platform.uiScale.load()) * (1000.0f / 1232.0f)
           * (display != nullptr ? (float) display->scale : 1.0f);
}

bool VeskPanel::guessHiRes (const VeskProcessor& p) { return guessPixelScale (p) > 1.01f; }

bool VeskPanel::startDecodingImages (const VeskProcessor& p)
{
    prefetchPanelImages (imagesToDecode (guessHiRes (p)));
    return true;
}

std::vector<juce::String> VeskPanel::imagesToDecode (bool hiRes)
{
    const auto suffix = juce::String (hiRes ? "_2x." : "_1x.");
    const auto& layout = panelLayout();

    std::vector<juce::String> names { "bg" + suffix + "jpg" };

    for (const auto& [key, type] : layout.types)
    {
        names.push_back (type.name + suffix + "png");
        names.push_back (type.name + "_shadow" + suffix + "png");
    }

    for (const auto& part : layout.parts)  // the lamps and the LEDs
        names.push_back (part.key + "_on" + suffix + "png");

    return names;
}

VeskPanel::~VeskPanel()
{
    stopTimer();

    // A window closed in the middle of a drag still ends the host's gesture.
    for (auto& c : controls)
        if (c->dragging)
            c->parameter->endChangeGesture();

    if (valueEditor != nullptr)
    {
        valueEditor->onReturnKey = nullptr;
        valueEditor->onEscapeKey = nullptr;
        dropValueEditor();
    }
}

void VeskPanel::addControl (const char* parameterId, int controlKind, const juce::String& layoutKey,
                            juce::Rectangle<float> bounds)
{
    auto* parameter = processor.state.getParameter (parameterId);
    jassert (parameter != nullptr);  // every ID the panel uses is in the parameter layout

    auto control = std::make_unique<Control> (*this, *parameter, controlKind, layoutKey);
    control->setTooltip (helpText (parameterId));
    control->setBounds (bounds.getSmallestIntegerContainer());
    addAndMakeVisible (*control);
    controls.push_back (std::move (control));
}

VeskPanel::Control* VeskPanel::findControl (const juce::String& parameterId) const
{
    for (const auto& c : controls)
        if (c->parameter->getParameterID() == parameterId)
            return c.get();

    return nullptr;
}

void VeskPanel::setMidiLabels (const juce::String& learnId, std::vector<MidiLabel> labels)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    learnParamId = learnId;
    midiLabels = std::move (labels);
    repaint();
}

void VeskPanel::setClock (Clock newClock) { clock = newClock != nullptr ? std::move (newClock) : Clock (hiResSeconds); }

//==============================================================================
void VeskPanel::timerCallback()
{
    sharpenWhenLanded();

    const auto now = clock();
    const auto dt = lastTime > 0.0 ? juce::jlimit (0.0, 0.1, now - lastTime) : 1.0 / 60.0;
    lastTime = now;
    advanceMeters (dt);
}

void VeskPanel::sharpenWhenLanded()
{
    // One repaint, once everything a paint stood in for has landed.
    if (awaited.empty() || ! std::all_of (awaited.begin(), awaited.end(), [] (const auto& a) { return hasLanded (a); }))
        return;

    awaited.clear();
    ++sharpenings;
    repaint();
}

void VeskPanel::setTicking (bool shouldTick)
{
    if (shouldTick == isTimerRunning())
        return;

    if (! shouldTick)
    {
        stopTimer();
        return;
    }

    const bool bypassed = isOn (bypassParameter);
    processor.engine.attackMeter.exchange (0.0f);
    processor.engine.sustainMeter.exchange (0.0f);

    for (auto& l : ladders)
        l.settle (bypassed);

    master = bypassed ? 0.0f : 1.0f;
    lastTime = 0.0;
    repaint();
    startTimer (timerIntervalMs);
}

void VeskPanel::advanceMeters (double dt)
{
    const auto step = (float) dt;
    const bool bypassed = isOn (bypassParameter);
    master = onePoleStep (master, bypassed ? 0.0f : 1.0f, step, bypassFade);

    // Each published peak is taken once; while bypassed it is read and dropped.
    const float values[2] = { processor.engine.attackMeter.exchange (0.0f), processor.engine.sustainMeter.exchange (0.0f) };

    for (size_t i = 0; i < ladders.size(); ++i)
        ladders[i].advance (values[i], bypassed, step);

    if (const auto applied = processor.autoSetAppliedCount.load(); applied != lastApplied)
    {
        lastApplied = applied;
        statusLabel = categoryName (processor.currentCategory.load());
        statusUntil = clock() + statusSeconds;
    }

    ++tick;
    repaintChanges();
}

juce::String VeskPanel::statusText() const
{
    if (isOn (autoSetParameter))
        return "LISTENING";

    return clock() < statusUntil ? statusLabel : juce::String();
}

//==============================================================================
int VeskPanel::filmStripFrame (float position, int frames)
{
    const auto last = frames >= 2 ? frames - 1 : 0;
    return juce::jlimit (0, last, juce::roundToInt (position * (float) last));
}

void VeskPanel::paint (juce::Graphics& g)
{
    // Under an open overlay's glass nothing of the panel shows (the meters keep ticking).
    if (covered.contains (g.getClipBounds().toFloat()))
        return;

    // On the screen the panel is painted at once from what is ready, and again once the 2x
    // images it stood the 1x ones in for have landed (timerCallback); a picture that nobody sees
    // (a snapshot of a panel off the screen) is painted complete, waiting for each image.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const PaintImages images (scale > 1.01f, ! isShowing(), awaited);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Partial repaints are the rule: only what meets the clip is drawn (the renderer clips each
    // image to it anyway, but skipping spares it the setting up).
    if (const auto layer = baseLayer (scale, images); layer.isValid())
        g.drawImage (layer, getLocalBounds().toFloat());
    else
        drawBase (g, baseShadows(), images.lookup());

    for (const auto& l : ladders)
    {
        for (size_t j = 0; j < l.leds.size(); ++j)
        {
            const auto u = l.levels[j] * master;

            if (u > 0.002f)
                drawLamp (g, l.leds[j].key, u, images);
        }
    }

    // The film-strip frames this paint draws, decoded in parallel where they are not yet.
    std::vector<bool> framesDrawn (controls.size(), false);

    for (size_t i = 0; i < controls.size(); ++i)
        framesDrawn[i] = controls[i]->isVisible() && (controls[i]->kind == knob || controls[i]->kind == stepSwitch)
                         && meetsClip (g, controlArea (i, false));

    prioritiseFrames (images.hiRes, framesDrawn);

    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& c = *controls[i];

        if (! c.isVisible())
            continue;

        switch (c.kind)
        {
            case knob:
            case stepSwitch:
                if (! shadowInBase[i] && meetsClip (g, controlArea (i, true)))
                    drawKnobShadow (g, c, images);

                if (framesDrawn[i])
                    drawKnobFrame (g, c, images);
                break;
            case bypassLed:
                drawLamp (g, c.layoutKey, master, images);
                break;
            default:
                if (isLampLit (c))
                    drawLamp (g, c.layoutKey, 1.0f, images);
                break;
        }
    }

    drawStatus (g);
    drawLearnMarks (g);
    drawReadouts (g);
    markStale (currentlyShown());
}

namespace
{
    struct KnobGeometry
    {
        const PanelLayout::Knob* entry = nullptr;
        const PanelLayout::KnobType* type = nullptr;
        float k = 1.0f;  // knob radius over the radius its type's images were drawn for

        juce::Rectangle<float> shadowBox() const { return relativeBox (type->shadowRel, entry->centre, k); }
        juce::Rectangle<float> frameBox() const { return relativeBox (type->tightRel, entry->centre, k); }
    };

    std::optional<KnobGeometry> knobGeometry (const juce::String& key)
    {
        const auto& layout = panelLayout();
        const auto* entry = layout.knob (key);
        const auto* type = entry != nullptr ? layout.type (entry->type) : nullptr;

        if (type == nullptr || type->radius <= 0.0f)
            return {};

        return KnobGeometry { entry, type, entry->radius / type->radius };
    }
}  // namespace

// What never changes, painted once per pixel size and then copied: the ground colour, the
// photograph and the shadows of the knobs whose shadow falls on no knob drawn before it (all
// of them but the tone knobs' with this layout). The LEDs, drawn in between, sit in the meter
// strip, where no shadow goes, so the result is the same as painting each in turn. It is the
// same for every panel: made once per pixel size and kept with the panel images, in the
// background ahead of the first paint when the panel can tell the size.
namespace
{
    juce::String baseKey (int w, int h, bool hiRes)
    {
        return "base " + juce::String (w) + "x" + juce::String (h) + (hiRes ? " 2x" : " 1x");
    }
}  // namespace

// The ground, the photograph and the shadows, in design pixels.
void VeskPanel::drawBase (juce::Graphics& g, const std::vector<BaseShadow>& shadows, const ImageLookup& image)
{
    constexpr auto width = (float) designWidth, height = (float) designHeight;
    g.fillAll (juce::Colour (kelvor::ui::colours::panelFill));

    if (const auto bg = image ("bg", "jpg"); bg.isValid())
    {
        // The top part of the photograph in the panel's proportions (all of it, as drawn).
        const auto iw = bg.getWidth();
        const auto ih = juce::jmin (bg.getHeight(), juce::roundToInt ((float) iw * height / width));

        if (ih > 0)
            g.drawImageTransformed (ih == bg.getHeight() ? bg : bg.getClippedImage ({ 0, 0, iw, ih }),
                                    juce::AffineTransform::scale (width / (float) iw, height / (float) ih));
    }

    // As drawKnobShadow: kept off the meter strip.
    for (const auto& shadow : shadows)
    {
        if (const auto picture = image (shadow.image, "png"); picture.isValid())
        {
            juce::Graphics::ScopedSaveState save (g);
            g.excludeClipRegion (meterStrip);
            g.drawImage (picture, shadow.box);
        }
    }
}

juce::Image VeskPanel::paintBase (int w, int h, const std::vector<BaseShadow>& shadows, const ImageLookup& image)
{
    juce::Image base (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    tola::imagememory::prepare (base);

    juce::Graphics g (base);
    g.addTransform (juce::AffineTransform::scale ((float) w / (float) designWidth, (float) h / (float) designHeight));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawBase (g, shadows, image);
    return base;
}

std::vector<VeskPanel::BaseShadow> VeskPanel::baseShadows() const
{
    std::vector<BaseShadow> shadows;

    for (size_t i = 0; i < controls.size(); ++i)
        if (shadowInBase[i] && controls[i]->isVisible())
            if (const auto knobAt = knobGeometry (controls[i]->layoutKey))
                shadows.push_back ({ knobAt->type->name + "_shadow", knobAt->shadowBox() });

    return shadows;
}

std::function<juce::Image()> VeskPanel::baseMaker (int w, int h, ImageLookup image) const
{
    return [w, h, shadows = baseShadows(), image = std::move (image)] { return paintBase (w, h, shadows, image); };
}

VeskPanel::ImageLookup VeskPanel::waitingLookup (bool hiRes)
{
    return [hiRes] (const juce::String& stem, const juce::String& extension) { return panelImage (stem, extension, hiRes); };
}

VeskPanel::ImageLookup VeskPanel::oneTimesLookup()
{
    // Never a stand-in: a 1x image not decoded yet is decoded on the calling thread.
    return [] (const juce::String& stem, const juce::String& extension)
    { return panelImageWithoutWaiting (stem, extension, false).image; };
}

juce::Image VeskPanel::baseLayer (float scale, const PaintImages& images)
{
    const auto w = juce::jmax (1, juce::roundToInt ((float) designWidth * scale));
    const auto h = juce::jmax (1, juce::roundToInt ((float) designHeight * scale));
    const auto hiRes = images.hiRes;

    if (base.isValid() && base.getWidth() == w && base.getHeight() == h && baseHiRes == hiRes)
        return base;

    const auto key = baseKey (w, h, hiRes);
    juce::Image made;

    if (images.waits)  // the base the construction or a change of scale started making, or made here
        made = madePanelImage (key, baseMaker (w, h, waitingLookup (hiRes)));
    else if (! hiRes)  // made here unless made already, from 1x images decoded here if need be
        made = madePanelImageWithoutWaiting (key, baseMaker (w, h, oneTimesLookup()));
    else if (made = madePanelImageWithoutWaiting (key, nullptr); ! made.isValid())
    {
        // Made in the background meanwhile; this paint draws it from stand-ins.
        makePanelImageInBackground (key, baseMaker (w, h, waitingLookup (true)));
        images.await ({ AwaitedImage::madeImage, key });
        return {};
    }

    base = made;
    baseHiRes = hiRes;
    return base;
}

void VeskPanel::prepareForScale (float pixelScale)
{
    // The images of the new scale decode and its base is made while the window changes size.
    startMakingBase (pixelScale);

    if ((pixelScale > 1.01f) != baseHiRes)
        prefetchPanelImages (imagesToDecode (pixelScale > 1.01f));
}

void VeskPanel::startMakingBase (float pixelScale)
{
    const auto w = juce::jmax (1, juce::roundToInt ((float) designWidth * pixelScale));
    const auto h = juce::jmax (1, juce::roundToInt ((float) designHeight * pixelScale));
    const bool hiRes = pixelScale > 1.01f;
    makePanelImageInBackground (baseKey (w, h, hiRes), baseMaker (w, h, waitingLookup (hiRes)));
}

//==============================================================================
VeskPanel::PaintImages::PaintImages (bool hiResImages, bool waitForImages, std::vector<AwaitedImage>& awaitedImages)
    : hiRes (hiResImages), waits (waitForImages), awaited (awaitedImages)
{
}

juce::Image VeskPanel::PaintImages::image (const juce::String& stem, const juce::String& extension) const
{
    if (waits)
        return panelImage (stem, extension, hiRes);

    auto got = panelImageWithoutWaiting (stem, extension, hiRes);

    if (got.standsIn)
        await (*got.standsIn);

    return got.image;
}

juce::Image VeskPanel::PaintImages::frame (const juce::String& stem, int frame, int frames) const
{
    if (waits)
        return panelFilmStripFrame (stem, hiRes, frame, frames);

    auto got = panelFilmStripFrameWithoutWaiting (stem, hiRes, frame, frames);

    if (got.standsIn)
        await (*got.standsIn);

    return got.image;
}

void VeskPanel::PaintImages::await (const AwaitedImage& image) const
{
    if (std::find (awaited.begin(), awaited.end(), image) == awaited.end())
        awaited.push_back (image);
}

VeskPanel::ImageLookup VeskPanel::PaintImages::lookup() const
{
    return [this] (const juce::String& stem, const juce::String& extension) { return image (stem, extension); };
}

bool VeskPanel::isLampLit (const Control& c) const
{
    // The IN key is lit while the effect works, as its help line says; the others while on.
    if (c.kind == inLamp)
        return c.parameter->getValue() < 0.5f;

    return c.parameter->getValue() >= 0.5f;
}

void VeskPanel::drawLamp (juce::Graphics& g, const juce::String& partKey, float opacity, const PaintImages& images) const
{
    if (opacity <= 0.002f)
        return;

    const auto* part = panelLayout().part (partKey);

    if (part == nullptr || ! meetsClip (g, part->box))
        return;

    const auto image = images.image (partKey + "_on", "png");

    if (! image.isValid())
        return;

    g.setOpacity (juce::jmin (opacity, 1.0f));
    g.drawImage (image, part->box);
    g.setOpacity (1.0f);
}

void VeskPanel::drawKnobShadow (juce::Graphics& g, const Control& c, const PaintImages& images) const
{
    const auto knobAt = knobGeometry (c.layoutKey);

    if (! knobAt)
        return;

    if (const auto shadow = images.image (knobAt->type->name + "_shadow", "png"); shadow.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        g.excludeClipRegion (meterStrip);
        g.drawImage (shadow, knobAt->shadowBox());
    }
}

void VeskPanel::drawKnobFrame (juce::Graphics& g, const Control& c, const PaintImages& images) const
{
    const auto knobAt = knobGeometry (c.layoutKey);

    if (! knobAt)
        return;

    // Only the bands of the strip that hold this frame need to be decoded.
    const auto frames = knobAt->type->frames;
    const auto image = images.frame (knobAt->type->name, filmStripFrame (c.controlPosition(), frames), frames);

    if (image.isValid())
        g.drawImage (image, knobAt->frameBox());
}

void VeskPanel::prioritiseFrames (bool hiRes, const std::vector<bool>& wanted) const
{
    // By strip: the frames the knobs of that type show.
    std::map<juce::String, std::pair<int, std::vector<int>>> frames;

    for (size_t i = 0; i < controls.size(); ++i)
    {
        if (! wanted[i])
            continue;

        if (const auto knobAt = knobGeometry (controls[i]->layoutKey))
        {
            auto& entry = frames[knobAt->type->name];
            entry.first = knobAt->type->frames;
            entry.second.push_back (filmStripFrame (controls[i]->controlPosition(), knobAt->type->frames));
        }
    }

    for (const auto& [stem, strip] : frames)
        prioritiseFilmStripFrames (stem, hiRes, strip.first, strip.second);
}

void VeskPanel::findStaticShadows()
{
    // A knob's shadow can be painted in advance when it touches no knob painted before it.
    shadowInBase.assign (controls.size(), false);

    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto knobAt = knobGeometry (controls[i]->layoutKey);

        if (! knobAt || (controls[i]->kind != knob && controls[i]->kind != stepSwitch))
            continue;

        bool free = true;

        for (size_t j = 0; j < i && free; ++j)
            if (const auto earlier = knobGeometry (controls[j]->layoutKey))
                free = ! earlier->frameBox().intersects (knobAt->shadowBox());

        shadowInBase[i] = free;
    }
}

//==============================================================================
int VeskPanel::ledAlpha (size_t ladder, size_t led) const { return lampAlpha (ladders[ladder].levels[led] * master); }

int VeskPanel::controlLook (const Control& c) const
{
    if (! c.isVisible())
        return -1;

    switch (c.kind)
    {
        case knob:
        case stepSwitch:
            if (const auto knobAt = knobGeometry (c.layoutKey))
                return filmStripFrame (c.controlPosition(), knobAt->type->frames);
            return 0;
        case bypassLed:
            return lampAlpha (master);
        default:
            return isLampLit (c) ? 255 : 0;
    }
}

int VeskPanel::learnAlpha (const Control& c) const
{
    if (! c.isVisible() || learnParamId.isEmpty() || c.parameter->getParameterID() != learnParamId)
        return 0;

    return withAlpha (learnColour, 0.45f + 0.35f * std::sin (0.15f * (float) tick)).getAlpha();
}

juce::String VeskPanel::readoutText (const Control& c) const
{
    if (! c.isVisible() || (c.kind != knob && c.kind != stepSwitch) || ! (c.hover || c.moved))
        return {};

    return "=" + c.parameter->getCurrentValueAsText();
}

juce::Rectangle<float> VeskPanel::readoutBox (const Control& c, const juce::String& t) const
{
    const auto width = readoutFont.getStringWidthFloat (t) + 12.0f;
    const auto b = c.getBounds();
    return { (float) b.getX() + (float) (b.getWidth() / 2) - width * 0.5f, (float) b.getY() - 17.0f, width, 15.0f };
}

juce::Rectangle<float> VeskPanel::statusBox (const juce::String& t) const
{
    const auto w = juce::jmax (statusFont.getStringWidthFloat (t) + 12.0f, statusArea.getWidth());
    return { (statusArea.getWidth() - w) * 0.5f + statusArea.getX(), statusArea.getY(), w, statusArea.getHeight() };
}

juce::String VeskPanel::statusKey (const juce::String& t) const
{
    if (t.isEmpty())
        return {};

    const auto a = t == "LISTENING" ? 0.65f + 0.35f * std::sin (0.12f * (float) tick) : 1.0f;
    return t + "|" + juce::String (withAlpha (kelvor::ui::colours::productAccent, a).getAlpha());
}

juce::Rectangle<float> VeskPanel::controlArea (size_t index, bool withShadow) const
{
    const auto& c = *controls[index];

    if (c.kind == knob || c.kind == stepSwitch)
    {
        if (const auto knobAt = knobGeometry (c.layoutKey))
            return withShadow ? knobAt->frameBox().getUnion (knobAt->shadowBox()) : knobAt->frameBox();

        return {};
    }

    const auto* part = panelLayout().part (c.layoutKey);
    return part != nullptr ? part->box : juce::Rectangle<float>();
}

VeskPanel::Shown VeskPanel::currentlyShown() const
{
    Shown now;

    for (size_t i = 0; i < ladders.size(); ++i)
        for (size_t j = 0; j < ladders[i].leds.size(); ++j)
            now.leds.push_back (ledAlpha (i, j));

    for (const auto& c : controls)
    {
        now.looks.push_back (controlLook (*c));
        now.learn.push_back (learnAlpha (*c));
        now.readouts.push_back (readoutText (*c));
        now.readoutBoxes.push_back (now.readouts.back().isEmpty() ? juce::Rectangle<float>()
                                                                  : readoutBox (*c, now.readouts.back().substring (1)));
    }

    const auto t = statusText();
    now.status = statusKey (t);
    now.statusBox = t.isEmpty() ? juce::Rectangle<float>() : statusBox (t);
    return now;
}

void VeskPanel::markStale (const Shown& painted)
{
    // A paint between ticks drew something the last tick did not record (a host's automation,
    // a hover, a label running out): the next tick repaints those items whole.
    if (painted.looks.size() != shown.looks.size())
        return;

    for (size_t i = 0; i < painted.looks.size(); ++i)
    {
        if (painted.looks[i] != shown.looks[i])
            shown.looks[i] = staleLook;

        if (painted.learn[i] != shown.learn[i])
            shown.learn[i] = staleLook;

        if (painted.readouts[i] != shown.readouts[i])
        {
            shown.readouts[i] = staleText;
            shown.readoutBoxes[i] = shown.readoutBoxes[i].getUnion (painted.readoutBoxes[i]);
        }
    }

    if (painted.status != shown.status)
    {
        shown.status = staleText;
        shown.statusBox = shown.statusBox.getUnion (painted.statusBox);
    }
}

void VeskPanel::repaintChanges()
{
    auto now = currentlyShown();
    juce::RectangleList<int> dirty;

    // Two design pixels of margin: the antialiased edges and the resampling's spread at any
    // scale stay inside.
    const auto mark = [&dirty] (juce::Rectangle<float> r)
    {
        if (! r.isEmpty())
            dirty.add (r.expanded (2.0f).getSmallestIntegerContainer());
    };

    if (now.leds.size() != shown.leds.size() || now.looks.size() != shown.looks.size())
    {
        mark (getLocalBounds().toFloat());
    }
    else
    {
        const auto& layout = panelLayout();
        size_t n = 0;

        for (const auto& l : ladders)
        {
            for (const auto& led : l.leds)
            {
                if (now.leds[n] != shown.leds[n])
                    if (const auto* part = layout.part (led.key))
                        mark (part->box);

                ++n;
            }
        }

        for (size_t i = 0; i < controls.size(); ++i)
        {
            if (now.looks[i] != shown.looks[i])
                mark (controlArea (i, now.looks[i] < 0 || shown.looks[i] < 0));  // shown or hidden: its shadow too

            if (now.learn[i] != shown.learn[i])
                mark (controls[i]->getBounds().toFloat().expanded (5.0f));  // the outline, 2 thick, 4 out

            if (now.readouts[i] != shown.readouts[i])
            {
                mark (shown.readoutBoxes[i]);
                mark (now.readoutBoxes[i]);
            }
        }

        if (now.status != shown.status)
        {
            mark (shown.statusBox);
            mark (now.statusBox);
        }
    }

    shown = std::move (now);
    lastDirty = dirty;

    for (const auto& r : dirty)
        repaint (r);
}

void VeskPanel::drawStatus (juce::Graphics& g)
{
    const auto t = statusText();

    if (t.isEmpty())
        return;

    const auto box = statusBox (t);

    if (! meetsClip (g, box))
        return;

    g.setColour (juce::Colour (statusFill));
    g.fillRoundedRectangle (box, 2.5f);

    // "LISTENING" breathes while Auto Set listens.
    const auto a = t == "LISTENING" ? 0.65f + 0.35f * std::sin (0.12f * (float) tick) : 1.0f;
    g.setColour (withAlpha (kelvor::ui::colours::productAccent, a));
    g.setFont (statusFont);
    g.drawText (t, box, juce::Justification::centred, true);
}

void VeskPanel::drawLearnMarks (juce::Graphics& g)
{
    const auto pulse = withAlpha (learnColour, 0.45f + 0.35f * std::sin (0.15f * (float) tick));

    for (const auto& c : controls)
    {
        if (! c->isVisible())
            continue;

        const auto b = c->getBounds().toFloat();
        const auto& id = c->parameter->getParameterID();

        if (learnParamId.isNotEmpty() && id == learnParamId)
        {
            g.setColour (pulse);

            if (c->kind == knob || c->kind == stepSwitch)
                g.drawEllipse (b.expanded (4.0f), 2.0f);
            else
                g.drawRoundedRectangle (b.expanded (2.0f), 3.0f, 2.0f);
        }

        if (c->kind == bypassLed)
            continue;

        for (const auto& label : midiLabels)
        {
            if (label.paramId != id)
                continue;

            g.setColour (juce::Colour (learnColour));
            g.setFont (labelFont);
            g.drawText ("CC " + juce::String (label.cc),
                        juce::Rectangle<float> (b.getX(), b.getBottom() - 2.0f, b.getWidth(), 12.0f),
                        juce::Justification::centred, true);
        }
    }
}

void VeskPanel::drawReadouts (juce::Graphics& g)
{
    for (const auto& c : controls)
    {
        if (! c->isVisible() || (c->kind != knob && c->kind != stepSwitch) || ! (c->hover || c->moved))
            continue;

        const auto t = c->parameter->getCurrentValueAsText();
        const auto box = readoutBox (*c, t);

        if (! meetsClip (g, box))
            continue;

        g.setColour (juce::Colour (readoutFill));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (juce::Colour (kelvor::ui::colours::readoutText));
        g.setFont (readoutFont);
        g.drawText (t, box, juce::Justification::centred, true);
    }
}

//==============================================================================
void VeskPanel::showValueEditor (const juce::String& parameterId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* control = findControl (parameterId);
    auto* parameter = processor.state.getParameter (parameterId);

    if (control == nullptr || parameter == nullptr)
        return;

    if (valueEditor != nullptr)
        dropValueEditor();  // losing focus to its successor must not close the new one

    valueEditor = std::make_unique<juce::TextEditor>();
    ++valueEditorsOpened;
    auto& editor = *valueEditor;
    editor.setFont (tola::makeFont (1, 14.0f, 0.04f));
    editor.setJustification (juce::Justification::centred);
    editor.setText (parameter->getCurrentValueAsText(), false);
    editor.selectAll();

    const auto b = control->getBounds();
    editor.setBounds (b.getX() + b.getWidth() / 2 - 40, b.getY() + b.getHeight() / 2 - 11, 80, 22);

    editor.onReturnKey = [this, parameter, &editor]
    {
        const auto text = editor.getText().trim();

        if (text.isNotEmpty())
        {
            setAsOneGesture (*parameter, juce::jlimit (0.0f, 1.0f, parameter->getValueForText (text)));
            repaint();
        }

        closeValueEditor();
    };
    editor.onEscapeKey = [this] { closeValueEditor(); };
    editor.onFocusLost = [this] { closeValueEditor(); };

    addAndMakeVisible (editor);

    // Only a component on screen can take the focus (a panel painted off screen cannot).
    if (editor.isShowing())
        editor.grabKeyboardFocus();

    // Presses count from the next one on: the Ctrl+click that opened the box is still running.
    juce::MessageManager::callAsync (
        [panel = juce::WeakReference<VeskPanel> (this), opened = valueEditorsOpened]
        {
            if (panel != nullptr && panel->valueEditorsOpened == opened && panel->valueEditor != nullptr)
                juce::Desktop::getInstance().addGlobalMouseListener (&panel->pressElsewhere);
        });
}

void VeskPanel::dropValueEditor()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (&pressElsewhere);
    valueEditor->onFocusLost = nullptr;
    valueEditor.reset();
}

void VeskPanel::PressElsewhere::mouseDown (const juce::MouseEvent& e)
{
    auto* box = panel.valueEditor.get();

    if (box != nullptr && e.eventComponent != box && ! box->isParentOf (e.eventComponent))
        panel.closeValueEditor();
}

void VeskPanel::closeValueEditor()
{
    // Later, once the text editor's own key or focus handling has returned; only the editor
    // that asked is closed, not one opened since (an address could be reused, a number is not).
    juce::MessageManager::callAsync (
        [panel = juce::WeakReference<VeskPanel> (this), opened = valueEditorsOpened]
        {
            if (panel != nullptr && panel->valueEditorsOpened == opened && panel->valueEditor != nullptr)
                panel->dropValueEditor();
        });
}

void VeskPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() || e.mods.isRightButtonDown())
        return;

    if (logoArea.contains (e.position) && onLogoClick != nullptr)
        onLogoClick();
}
}  // namespace kelvor::ui
