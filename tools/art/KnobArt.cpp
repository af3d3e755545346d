#include "KnobArt.h"

#include "ArtKit.h"

#include <cmath>

namespace vesk::art
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    struct Vec3
    {
        float x, y, z;

        Vec3 normalised() const noexcept
        {
            const auto l = std::sqrt (x * x + y * y + z * z);
            return { x / l, y / l, z / l };
        }

        float dot (Vec3 o) const noexcept { return x * o.x + y * o.y + z * o.z; }
    };

    // The light in 3D: from the upper right, about 35 degrees above the panel.
    const Vec3 light = Vec3 { lightX * 0.82f, lightY * 0.82f, 0.57f }.normalised();

    struct Rgba
    {
        float r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1

        static Rgba of (juce::Colour c, float shade, float coverage) noexcept
        {
            return { c.getFloatRed() * shade * coverage, c.getFloatGreen() * shade * coverage,
                     c.getFloatBlue() * shade * coverage, coverage };
        }

        Rgba& operator+= (Rgba o) noexcept
        {
            r += o.r;
            g += o.g;
            b += o.b;
            a += o.a;
            return *this;
        }
    };

    juce::Colour mix (juce::Colour a, juce::Colour b, float t) noexcept
    {
        return a.interpolatedWith (b, juce::jlimit (0.0f, 1.0f, t));
    }

    // Lambert diffuse with an ambient floor, plus a narrow specular lobe toward the viewer.
    float diffuse (Vec3 n) noexcept { return juce::jmax (0.0f, n.dot (light)); }

    float specular (Vec3 n, float power) noexcept
    {
        // Reflection of the light about n, against the view straight down the z axis.
        const auto d = n.dot (light);
        const auto rz = 2.0f * d * n.z - light.z;
        return std::pow (juce::jmax (0.0f, rz), power);
    }

    struct KnobShape
    {
        float radius;     // skirt edge
        float capRadius;  // spun-metal top
        int knurls;
    };

    // Colour (premultiplied) of the knob surface at (dx, dy) from its centre, in 1x units, with
    // the knob turned by `turn` radians. Everything that depends on the light uses the absolute
    // angle of the surface, so the light stays put while ridges and pointer turn through it.
    Rgba shadeKnob (const KnobShape& k, float dx, float dy, float turn, float pixel) noexcept
    {
        const auto rho = std::sqrt (dx * dx + dy * dy);

        if (rho > k.radius + pixel)
            return {};

        const auto theta = std::atan2 (dx, -dy);  // clockwise from up
        const Vec3 radial { dx / juce::jmax (rho, 1.0e-4f), dy / juce::jmax (rho, 1.0e-4f), 0.0f };
        const Vec3 tangent { -radial.y, radial.x, 0.0f };
        const auto coverage = juce::jlimit (0.0f, 1.0f, (k.radius - rho) / pixel + 0.5f);

        const auto capEdge = k.capRadius;
        const auto chamfer = k.radius * 0.035f;

        if (rho <= capEdge)
        {
            // Spun aluminium: a shallow dome with concentric machining marks. Its bright streaks
            // run along the radius that points at the light and the one opposite.
            const auto t = rho / capEdge;
            const Vec3 n = Vec3 { radial.x * 0.22f * t, radial.y * 0.22f * t, 1.0f }.normalised();
            const auto lightAngle = std::atan2 (lightX, -lightY);
            const auto c = std::cos (theta - lightAngle);
            const auto streak = std::pow (c * c, 14.0f) * (c > 0.0f ? 0.55f : 0.32f);
            const auto rings = hashNoise ((int) std::floor (rho * 9.0f), 17, 3u) * 0.035f
                               + hashNoise ((int) std::floor (rho * 23.0f), 5, 9u) * 0.02f;
            auto tone = 0.36f + 0.34f * diffuse (n) + rings + streak;

            auto col = mix (colour::metalDark, colour::metalMid, tone * 1.25f);
            col = mix (col, colour::metalLight, (tone - 0.6f) * 2.0f);

            // Chamfered rim of the cap: bright where it faces the light, dark where it faces away.
            if (rho > capEdge - chamfer)
            {
                const Vec3 nr = Vec3 { radial.x * 0.8f, radial.y * 0.8f, 0.6f }.normalised();
                const auto rim = 0.15f + 0.95f * diffuse (nr) + 0.6f * specular (nr, 12.0f);
                const auto edgeBlend = juce::jlimit (0.0f, 1.0f, (rho - (capEdge - chamfer)) / pixel);
                const auto rimCol = mix (colour::metalDark.darker (0.6f), colour::metalLight, rim);
                col = mix (col, rimCol, edgeBlend);
            }

            // Anti-aliased hand-over to the skirt below.
            const auto capCover = juce::jlimit (0.0f, 1.0f, (capEdge - rho) / pixel + 0.5f);
            if (capCover < 1.0f)
            {
                auto under = shadeKnob (KnobShape { k.radius, 0.0f, k.knurls }, dx, dy, turn, pixel);
                Rgba top = Rgba::of (col, 1.0f, capCover);
                top.r += under.r * (1.0f - capCover);
                top.g += under.g * (1.0f - capCover);
                top.b += under.b * (1.0f - capCover);
                top.a = 1.0f;
                return top;
            }

            return Rgba::of (col, 1.0f, 1.0f);
        }

        // The skirt: a satin dark cone with knurled grip ridges. Just outside the cap a narrow
        // smooth shoulder drops away, in shadow.
        const auto shoulder = capEdge + k.radius * 0.035f;
        Vec3 n;

        if (rho < shoulder)
        {
            n = Vec3 { radial.x * 0.9f, radial.y * 0.9f, 0.45f }.normalised();
            const auto shade = 0.10f + 0.55f * diffuse (n);
            return Rgba::of (mix (colour::knobBody, colour::metalDark, shade), 1.0f, coverage);
        }

        const auto u = (theta - turn) * (float) k.knurls / (2.0f * pi);
        const auto f = u - std::floor (u);
        // A rounded ridge: the slope across one ridge runs +1 .. -1, flat in the valleys.
        const auto slope = std::sin (f * 2.0f * pi) * 0.9f;
        n = Vec3 { radial.x * 0.55f + tangent.x * slope, radial.y * 0.55f + tangent.y * slope, 0.7f }.normalised();

        // The outer lip of the skirt rolls over toward the panel.
        const auto lip = juce::jlimit (0.0f, 1.0f, (rho - (k.radius - k.radius * 0.06f)) / (k.radius * 0.06f));
        const Vec3 lipN = Vec3 { radial.x, radial.y, 0.35f }.normalised();
        n = Vec3 { n.x + (lipN.x - n.x) * lip, n.y + (lipN.y - n.y) * lip, n.z + (lipN.z - n.z) * lip }.normalised();

        const auto d = diffuse (n);
        const auto s = specular (n, 18.0f);
        auto col = mix (colour::knobBody, colour::knobBody.brighter (1.6f), d * 0.9f);
        col = mix (col, colour::metalLight, s * 0.55f);
        return Rgba::of (col, 1.0f, coverage);
    }

    juce::Path pointerShape (float r0, float r1, float width)
    {
        juce::Path p;
        p.addRoundedRectangle (-width * 0.5f, -r1, width, r1 - r0, width * 0.5f);
        return p;
    }
    // Where the skirt meets the panel: a soft dark ring thrown to the lower left. It does not turn.
    juce::Image contactShadow (const KnobType& type, int scale)
    {
        const auto s = (float) scale;
        juce::Image contact (juce::Image::ARGB, juce::roundToInt (type.tightRel.getWidth()) * scale,
                             juce::roundToInt (type.tightRel.getHeight()) * scale, true);
        juce::Graphics g (contact);
        g.addTransform (juce::AffineTransform::scale (s));
        const auto off = juce::Point<float> (-lightX, -lightY) * (type.radius * 0.05f);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.fillEllipse (juce::Rectangle<float> (type.radius * 2.0f, type.radius * 2.0f)
                           .withCentre ({ -type.tightRel.getX() + off.x, -type.tightRel.getY() + off.y })
                           .expanded (type.radius * 0.02f));
        blur (contact, type.radius * 0.045f * s);
        return contact;
    }
}  // namespace

int knurlCount (const KnobType& type) noexcept { return type.radius > 40.0f ? 60 : 36; }

float knobAngle (float position) noexcept { return juce::degreesToRadians (-135.0f + 270.0f * position); }

juce::Image renderKnobFrame (const KnobType& type, int scale, float position)
{
    const auto frame = type.tightRel;
    const int w = juce::roundToInt (frame.getWidth()) * scale;
    const int h = juce::roundToInt (frame.getHeight()) * scale;
    juce::Image image (juce::Image::ARGB, w, h, true);

    const KnobShape shape { type.radius, type.radius * 0.70f, knurlCount (type) };
    const auto turn = knobAngle (position);
    const auto cx = -frame.getX(), cy = -frame.getY();  // knob centre inside the frame, 1x
    const auto s = (float) scale;

    {
        juce::Graphics out (image);
        out.drawImageAt (contactShadow (type, scale), 0, 0);
    }

    // The body, four samples per pixel.
    juce::Image body (juce::Image::ARGB, w, h, true);
    {
        juce::Image::BitmapData data (body, juce::Image::BitmapData::writeOnly);
        const float pixel = 1.0f / s;
        static const float offsets[4][2] = { { 0.25f, 0.25f }, { 0.75f, 0.25f }, { 0.25f, 0.75f }, { 0.75f, 0.75f } };

        for (int py = 0; py < h; ++py)
        {
            for (int px = 0; px < w; ++px)
            {
                Rgba sum;

                for (const auto& o : offsets)
                {
                    const auto dx = ((float) px + o[0]) / s - cx;
                    const auto dy = ((float) py + o[1]) / s - cy;
                    sum += shadeKnob (shape, dx, dy, turn, pixel * 0.5f);
                }

                const auto a = sum.a * 0.25f;

                if (a <= 0.0f)
                    continue;

                auto channel = [a] (float v)
                { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v * 0.25f / a * 255.0f)); };
                data.setPixelColour (px, py,
                                     juce::Colour (channel (sum.r), channel (sum.g), channel (sum.b),
                                                   (juce::uint8) juce::jlimit (0, 255, (int) std::lround (a * 255.0f))));
            }
        }
    }

    juce::Graphics g (image);
    g.drawImageAt (body, 0, 0);
    g.addTransform (juce::AffineTransform::scale (s));

    // Pointer: an engraved line across the cap, and an ivory index on the skirt lip.
    const auto rotate = juce::AffineTransform::rotation (turn).translated (cx, cy);
    const auto shadowShift = juce::AffineTransform::translation (-lightX * 0.6f / s * 2.0f, -lightY * 0.6f / s * 2.0f);
    const auto r = type.radius;

    const auto groove = pointerShape (r * 0.20f, r * 0.66f, juce::jmax (r * 0.055f, 1.6f));
    g.setColour (colour::metalLight.withAlpha (0.8f));
    g.fillPath (groove, rotate.followedBy (juce::AffineTransform::translation (lightX * 0.7f / s, lightY * 0.7f / s)));
    g.setColour (colour::knobBody.darker (0.4f));
    g.fillPath (groove, rotate);

    const auto index = pointerShape (r * 0.76f, r * 0.985f, juce::jmax (r * 0.07f, 2.0f));
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillPath (index, rotate.followedBy (shadowShift));
    g.setColour (colour::print);
    g.fillPath (index, rotate);

    return image;
}

juce::Image renderKnobStrip (const KnobType& type, int scale)
{
    const int fw = juce::roundToInt (type.tightRel.getWidth()) * scale;
    const int fh = juce::roundToInt (type.tightRel.getHeight()) * scale;
    juce::Image strip (juce::Image::ARGB, fw, fh * type.frames, true);
    juce::Graphics g (strip);

    for (int i = 0; i < type.frames; ++i)
    {
        const auto position = type.frames > 1 ? (float) i / (float) (type.frames - 1) : 0.0f;
        g.drawImageAt (renderKnobFrame (type, scale, position), 0, fh * i);
    }

    return strip;
}

juce::Image renderKnobShadow (const KnobType& type, int scale)
{
    const auto box = type.shadowRel;
    const int w = juce::roundToInt (box.getWidth()) * scale;
    const int h = juce::roundToInt (box.getHeight()) * scale;
    juce::Image image (juce::Image::ARGB, w, h, true);

    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        const auto cx = -box.getX(), cy = -box.getY();
        const auto r = type.radius;

        // The knob's silhouette swept away from the light: long and faint, dense near the knob.
        const int steps = 24;
        for (int i = 0; i < steps; ++i)
        {
            const auto t = (float) i / (float) (steps - 1);
            const auto reach = r * 0.62f * t;
            g.setColour (juce::Colour (0xFF0A0306).withAlpha (0.16f * (1.0f - t * 0.85f)));
            g.fillEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f)
                               .withCentre ({ cx - lightX * reach, cy - lightY * reach })
                               .reduced (r * 0.02f));
        }
    }

    blur (image, type.radius * 0.16f * (float) scale);
    return image;
}
}  // namespace vesk::art
