/*
 * Shows content on a rounded glass panel over a blurred copy of its parent. At construction the
 * parent is snapshotted, cut to a quarter of its size and box-blurred three times. paint renders
 * the whole layer once into a software image at the display's physical scale: the dimmer, a cached
 * half-size shadow, the backdrop seen through the panel, then tint, sheen and outline. After that
 * it only redraws that image until the size or scale changes or resized drops it. Clicks outside
 * the panel, plain Escape and the close key all call the close request.
 */
#include "overlays/GlassOverlay.h"

#include "kit/ImageMemory.h"
#include "kit/ThemeColours.h"
#include "kit/GlassKit.h"

#include <vector>

namespace tola
{
// Halves by averaging 2 x 2 blocks while both sides are at least twice the target, then resamples
// the rest in one high-quality draw. e.g. 1920 x 1080 to 480 x 270 takes two halvings and no
// resample. An odd side drops its last row or column.
juce::Image downscaleImage (const juce::Image& source, int targetWidth, int targetHeight)
{
    auto current = toSoftwareArgb (source);

    while (current.getWidth() >= 2 * targetWidth && current.getHeight() >= 2 * targetHeight)
    {
        const int w = current.getWidth() / 2, h = current.getHeight() / 2;
        juce::Image half (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());

        const juce::Image::BitmapData in (current, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (half, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
        {
            const auto* row0 = in.getLinePointer (2 * y);
            const auto* row1 = in.getLinePointer (2 * y + 1);
            auto* dest = out.getLinePointer (y);

            for (int x = 0; x < w; ++x)
            {
                const auto* a = row0 + 2 * x * in.pixelStride;
                const auto* c = row1 + 2 * x * in.pixelStride;

                // Adding 2 before the shift rounds the four-sample mean to nearest: 1, 2, 2, 2
                // gives (7 + 2) >> 2 = 2.
                for (int ch = 0; ch < 4; ++ch)
                    dest[x * out.pixelStride + ch] =
                        static_cast<juce::uint8> ((a[ch] + a[in.pixelStride + ch] + c[ch] + c[in.pixelStride + ch] + 2) >> 2);
            }
        }

        current = half;
    }

    if (current.getWidth() == targetWidth && current.getHeight() == targetHeight)
        return current;

    juce::Image resized (juce::Image::ARGB, targetWidth, targetHeight, true, juce::SoftwareImageType());
    juce::Graphics g (resized);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (current, 0, 0, targetWidth, targetHeight, 0, 0, current.getWidth(), current.getHeight());
    return resized;
}

// A 9-pixel box blur along every row and then every column, treating pixels past an edge as the
// edge pixel. An empty image is left as it is.
void boxBlurPass (juce::Image& image)
{
    constexpr int radius = 4;
    constexpr int window = 2 * radius + 1;

    const int width = image.getWidth(), height = image.getHeight();

    if (width <= 0 || height <= 0)
        return;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<int> scratch (4 * static_cast<size_t> (juce::jmax (width, height)), 0);

    // Blurs one line of n pixels, `step` bytes apart; the results wait in scratch until the
    // whole line is done, so every output reads the line's unblurred samples.
    auto blurLine = [&scratch] (juce::uint8* first, int n, int step)
    {
        auto sample = [first, step] (int i, int ch) { return static_cast<int> (first[i * step + ch]); };

        for (int ch = 0; ch < 4; ++ch)
        {
            int sum = 0;

            // The first window, centred on pixel 0, holds five copies of pixel 0 plus pixels 1 to
            // 4.
            for (int j = -radius; j <= radius; ++j)
                sum += sample (juce::jlimit (0, n - 1, j), ch);

            for (int i = 0; i < n; ++i)
            {
                scratch[static_cast<size_t> (4 * i + ch)] = sum / window;
                // Slides the window one pixel. It adds the pixel entering at i + 5 and drops the
                // one leaving at i - 4, both clamped to the line.
                sum += sample (juce::jmin (i + radius + 1, n - 1), ch) - sample (juce::jmax (i - radius, 0), ch);
            }
        }

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 4; ++ch)
                first[i * step + ch] = static_cast<juce::uint8> (scratch[static_cast<size_t> (4 * i + ch)]);
    };

    for (int y = 0; y < height; ++y)
        blurLine (data.getLinePointer (y), width, data.pixelStride);

    // Columns pass lineStride as the step, so the same lambda blurs them in place.
    for (int x = 0; x < width; ++x)
        blurLine (data.getPixelPointer (x, 0), height, data.lineStride);
}

namespace
{
    // The half-size shadow of a panel path in an overlay of a size: the same for every opening of
    // the same overlay, so the last few are kept (an overlay kind each) instead of blurred anew.
    juce::Image shadowImage (int width, int height, const juce::Path& path)
    {
        struct Shadow
        {
            int width, height;
            juce::Rectangle<float> bounds;
            juce::Image image;
        };

        // The cache is a function-local static with no lock, so only the message thread may use
        // it. It holds three entries at most and drops the oldest first.
        JUCE_ASSERT_MESSAGE_THREAD
        static std::vector<Shadow> kept;

        for (const auto& k : kept)
            if (k.width == width && k.height == height && k.bounds == path.getBounds())
                return k.image;

        // Half size rounded up, at least 1 x 1: a 961 x 421 overlay gives 481 x 211.
        juce::Image shadow (juce::Image::ARGB, juce::jmax (1, (width + 1) / 2), juce::jmax (1, (height + 1) / 2), true,
                            juce::SoftwareImageType());
        {
            juce::Graphics sg (shadow);
            auto halfPath = path;
            halfPath.applyTransform (juce::AffineTransform::scale (0.5f));
            // Radius 15 and offset 4 at half size become 30 and 8 overlay pixels once drawn at
            // scale 2.
            juce::DropShadow (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x73)), 15, { 0, 4 })
                .drawForPath (sg, halfPath);
        }

        if (kept.size() >= 3)
            kept.erase (kept.begin());

        kept.push_back ({ width, height, path.getBounds(), shadow });
        return shadow;
    }

    bool isFullyOpaque (const juce::Image& image)
    {
        // An invalid image gives false and a valid one without alpha gives true. Otherwise every
        // pixel's alpha must be 255.
        if (! image.isValid() || ! image.hasAlphaChannel())
            return image.isValid();

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                if (data.getPixelPointer (x, y)[juce::PixelARGB::indexA] != 0xFF)
                    return false;

        return true;
    }
}  // namespace

//==============================================================================
GlassOverlay::CloseButton::CloseButton() : juce::Button ("close")
{
    setTooltip ("Close");
    setWantsKeyboardFocus (false);
}

void GlassOverlay::CloseButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    // The circle is inset half a pixel so its 1-pixel outline lands on whole pixels.
    const float w = static_cast<float> (juce::jmax (0, getWidth() - 1));
    const float h = static_cast<float> (juce::jmax (0, getHeight() - 1));
    const juce::Rectangle<float> circle (0.5f, 0.5f, w, h);

    g.setColour (atAlpha (theme::cream, over ? 0.16f : 0.10f));
    g.fillEllipse (circle);
    g.setColour (theme::cream.withAlpha (static_cast<juce::uint8> (0x33)));
    g.drawEllipse (circle, 1.0f);

    // The cross runs from 10 to w - 9 on each axis, so a 28-pixel key gets a cross from 10 to 18.
    // Pressing moves it down half a pixel.
    const float a = juce::jmax (0.0f, w - 19.0f), b = juce::jmax (0.0f, h - 19.0f), d = down ? 0.5f : 0.0f;
    g.setColour (theme::glassText);
    g.drawLine (10.0f, 10.0f + d, 10.0f + a, 10.0f + d + b, 1.6f);
    g.drawLine (10.0f + a, 10.0f + d, 10.0f, 10.0f + d + b, 1.6f);
}

//==============================================================================
GlassOverlay::GlassOverlay (juce::Component& parent, std::unique_ptr<juce::Component> contentToShow,
                            juce::Point<int> sizeOfContent, std::function<void()> closeRequest)
    : backdrop (makeBackdrop (parent)), backdropIsOpaque (isFullyOpaque (backdrop)), content (std::move (contentToShow)),
      contentSize (sizeOfContent), onClose (std::move (closeRequest))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (content != nullptr)
    {
        content->setVisible (true);
        addAndMakeVisible (*content);
    }

    // onClose may be empty, so every close path checks it before calling.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
    setWantsKeyboardFocus (true);
}

GlassOverlay::~GlassOverlay() = default;

juce::Image GlassOverlay::makeBackdrop (juce::Component& parent)
{
    const auto snapshot = parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);

    if (! snapshot.isValid())
        return {};

    // A quarter-size copy keeps the three blur passes cheap and widens them. A 960 x 420 parent
    // becomes 240 x 105, where the 9-pixel window covers about 36 parent pixels.
    auto image = downscaleImage (snapshot, juce::jmax (1, snapshot.getWidth() / 4), juce::jmax (1, snapshot.getHeight() / 4));

    for (int pass = 0; pass < 3; ++pass)
        boxBlurPass (image);

    return image;
}

// Reports an opaque area only when every backdrop pixel was fully opaque; one transparent pixel
// makes it empty.
juce::Rectangle<float> GlassOverlay::getOpaqueArea() const
{
    // The layer there is the opaque backdrop with tints over it; the rounded corners (radius
    // 16) and their smoothing stay outside.
    return backdropIsOpaque ? panelBounds.toFloat().reduced (17.0f) : juce::Rectangle<float>();
}

void GlassOverlay::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;
    const auto panel = panelBounds.toFloat();
    // The right and bottom edges count as outside, matching the panel's half-open bounds.
    const bool outside = p.x < panel.getX() || p.y < panel.getY() || p.x >= panel.getRight() || p.y >= panel.getBottom();

    if (outside && onClose)
        onClose();
}

void GlassOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int iw = juce::jmax (1, juce::roundToInt (static_cast<float> (w) * scale));
    const int ih = juce::jmax (1, juce::roundToInt (static_cast<float> (h) * scale));

    // Re-rendered only when the physical scale or pixel size changes, or after resized dropped the
    // layer, and layerRenders counts those renders. e.g. 1000 x 600 at scale 2 gives a 2000 x 1200
    // layer, drawn back at 0.5.
    if (! layer.isValid() || layerScale != scale || layer.getWidth() != iw || layer.getHeight() != ih)
    {
        layer = juce::Image (juce::Image::ARGB, iw, ih, true, juce::SoftwareImageType());
        tola::imagememory::prepare (layer);
        juce::Graphics lg (layer);
        lg.addTransform (juce::AffineTransform::scale (static_cast<float> (iw) / static_cast<float> (w),
                                                       static_cast<float> (ih) / static_cast<float> (h)));
        paintLayer (lg);
        layerScale = scale;
        ++layerRenders;
    }

    g.drawImageTransformed (layer, juce::AffineTransform::scale (static_cast<float> (w) / static_cast<float> (iw),
                                                                 static_cast<float> (h) / static_cast<float> (ih)));
}

void GlassOverlay::paintLayer (juce::Graphics& g) const
{
    // The order matters: the backdrop and tint are filled over the shadow inside the panel, so the
    // shadow shows only around it.
    g.fillAll (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x59)));

    const auto panel = panelBounds.toFloat();
    juce::Path path;
    path.addRoundedRectangle (panel, 16.0f);

    // JUCE 7 blurs a drop shadow at a cost that grows with its radius, on every pixel of the
    // path's area (the better part of the overlay's opening time). Drawn at half size with half
    // the radius and offset, then stretched back, the soft shadow looks the same for an eighth;
    // and it is the same for every opening of an overlay of this size.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The shadow image is half the overlay's size, so scale 2 stretches it back over the whole
    // overlay.
    g.drawImageTransformed (shadowImage (getWidth(), getHeight(), path), juce::AffineTransform::scale (2.0f));

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (backdrop.isValid())
    {
        // The quarter-size backdrop is stretched across the whole overlay, so the panel shows the
        // blurred parent pixels that lie behind it.
        g.setFillType (juce::FillType (
            backdrop,
            juce::AffineTransform::scale (static_cast<float> (getWidth()) / static_cast<float> (backdrop.getWidth()),
                                          static_cast<float> (getHeight()) / static_cast<float> (backdrop.getHeight()))));
        g.fillPath (path);
    }

    g.setColour (atAlpha (theme::glassTint, glassTintStrength()));
    g.fillPath (path);

    // A faint cream sheen fades from the panel's top to transparent at its bottom.
    g.setGradientFill (juce::ColourGradient (theme::cream.withAlpha (static_cast<juce::uint8> (0x0F)), 0.0f, panel.getY(),
                                             theme::cream.withAlpha (static_cast<juce::uint8> (0)), 0.0f, panel.getBottom(),
                                             false));
    g.fillPath (path);

    // Inset half a pixel so the 1-pixel outline falls on whole pixels inside the panel.
    const juce::Rectangle<float> outline (panel.getX() + 0.5f, panel.getY() + 0.5f, juce::jmax (0.0f, panel.getWidth() - 1.0f),
                                          juce::jmax (0.0f, panel.getHeight() - 1.0f));
    g.setColour (theme::cream.withAlpha (static_cast<juce::uint8> (0x24)));
    g.drawRoundedRectangle (outline, 16.0f, 1.0f);
}

bool GlassOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape with Shift, Ctrl or Alt is not taken. Every other key returns false so it passes on.
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());

    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain && onClose)
    {
        onClose();
        return true;
    }

    return false;
}

void GlassOverlay::resized()
{
    const int cw = contentSize.x, ch = contentSize.y;
    // Centred using integer halves: a 1200 x 800 overlay with 960 x 420 content puts the panel at
    // 120, 190.
    panelBounds = { getWidth() / 2 - cw / 2, getHeight() / 2 - ch / 2, cw, ch };

    if (content != nullptr)
        content->setBounds (panelBounds);

    // The 28-pixel close key sits 14 pixels in from the panel's top and right edges.
    closeButton.setBounds (panelBounds.getRight() - 42, panelBounds.getY() + 14, 28, 28);
    // Dropping the layer makes the next paint rebuild it at the new size.
    layer = {};
}
}  // namespace tola
