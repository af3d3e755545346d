#include "FallbackTypeface.h"

#include <map>
#include <mutex>

namespace tola
{
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, FaceCoverage primaryCoverage, const juce::String& faceName,
                                    const juce::String& faceStyle)
    : juce::Typeface (faceName, faceStyle), primary (std::move (primaryFace)), coverage (std::move (primaryCoverage))
{
    jassert (primary != nullptr);
}

float FallbackTypeface::getAscent() const { return primary->getAscent(); }
float FallbackTypeface::getDescent() const { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const { return primary->isHinted(); }

namespace
{
    /** Characters that shape the text around them and draw nothing of their own (joiners,
        direction marks, variation selectors such as the one that follows a star typed on a
        phone): Unicode's default-ignorable code points. */
    bool isDefaultIgnorable (juce::juce_wchar c)
    {
        return c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5
               || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
               || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0
               || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A)
               || (c >= 0xE0000 && c <= 0xE0FFF);
    }
}  // namespace

FallbackTypeface::Route FallbackTypeface::routeFor (juce::juce_wchar c) const
{
    // Control characters (line breaks, tabs) are the text layout's business, never a face's.
    if (c < 0x20 || coverage.covers (c))
        return {};

    if (isDefaultIgnorable (c))
        return { nullptr, 0.0f, true };

    const auto fallback = fallbackFaceFor (c, coverage.weight, coverage.width);

    if (fallback.typeface == nullptr)
        return {};

    // Same em as the primary face: JUCE normalises every face to its own height, which is a
    // different number of ems per face.
    return { fallback.typeface.get(), fallback.heightPerEm / coverage.heightPerEm };
}

bool FallbackTypeface::needsFallback (const juce::String& text) const
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! routeFor (*p).isPrimary())
            return true;

    return false;
}

template <typename Function>
void FallbackTypeface::forEachRun (const juce::String& text, Function&& f) const
{
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto start = p;
        const auto route = routeFor (*p);
        ++p;

        while (! p.isEmpty() && routeFor (*p).sameFaceAs (route))
            ++p;

        f (juce::String (start, p), route);
    }
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (! needsFallback (text))
        return primary->getStringWidth (text);

    float width = 0.0f;
    forEachRun (text,
                [&] (const juce::String& run, const Route& route)
                {
                    if (route.isPrimary())
                        width += primary->getStringWidth (run);
                    else if (route.face != nullptr)
                        width += route.face->getStringWidth (run) * route.scale;
                });
    return width;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (! needsFallback (text))
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Each run laid out by its own face (kerning inside the run), the runs end to end.
    xOffsets.add (0.0f);
    float x = 0.0f;

    forEachRun (text,
                [&] (const juce::String& run, const Route& route)
                {
                    if (route.invisible)
                    {
                        // Glyphs of no width and no outline, so the glyphs still match the characters.
                        for (auto p = run.getCharPointer(); ! p.isEmpty(); ++p)
                        {
                            glyphs.add (static_cast<int> (*p));
                            xOffsets.add (x);
                        }

                        return;
                    }

                    auto& face = route.isPrimary() ? *primary : *route.face;
                    const auto scale = route.isPrimary() ? 1.0f : route.scale;
                    juce::Array<int> runGlyphs;
                    juce::Array<float> runOffsets;
                    face.getGlyphPositions (run, runGlyphs, runOffsets);

                    for (int i = 0; i < runGlyphs.size(); ++i)
                    {
                        glyphs.add (runGlyphs.getUnchecked (i));
                        xOffsets.add (x + runOffsets[i + 1] * scale);
                    }

                    x += runOffsets[runGlyphs.size()] * scale;
                });
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const auto route = routeFor (static_cast<juce::juce_wchar> (glyphNumber));

    if (route.invisible)
    {
        path.clear();
        return true;
    }

    if (route.isPrimary())
        return primary->getOutlineForGlyph (glyphNumber, path);

    if (! route.face->getOutlineForGlyph (glyphNumber, path))
        return false;

    path.applyTransform (juce::AffineTransform::scale (route.scale));
    return true;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    const auto route = routeFor (static_cast<juce::juce_wchar> (glyphNumber));

    if (route.invisible)
        return nullptr;

    if (route.isPrimary())
        return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    return route.face->getEdgeTableForGlyph (glyphNumber, juce::AffineTransform::scale (route.scale).followedBy (transform),
                                             fontHeight * route.scale);
}

//==============================================================================
juce::Typeface::Ptr withFallback (juce::Typeface::Ptr primary, const void* fontFileData, size_t fontFileSize)
{
    if (primary == nullptr)
        return primary;

    auto coverage = coverageOfFontData (fontFileData, fontFileSize);

    if (! coverage.has_value())
        return primary;

    // Our own faces keep their names: nothing else in the plug-in draws with them.
    return new FallbackTypeface (primary, std::move (*coverage), primary->getName(), primary->getStyle());
}

namespace
{
    /** Fallback typefaces for installed faces, one per family and style, kept until JUCE shuts
        down. */
    class WrappedInstalledFaces final : private juce::DeletedAtShutdown
    {
    public:
        WrappedInstalledFaces() = default;
        ~WrappedInstalledFaces() override { clearSingletonInstance(); }

        juce::Typeface::Ptr wrap (const juce::Typeface::Ptr& face)
        {
            const std::lock_guard<std::mutex> locked (lock);
            const auto key = face->getName() + "\n" + face->getStyle();

            if (const auto known = wrapped.find (key); known != wrapped.end())
                return known->second;

            juce::Typeface::Ptr result;

            // A name of its own: JUCE's glyph cache tells fonts apart by family and style, and
            // the plain installed face may still draw the same text elsewhere with boxes.
            if (auto coverage = coverageOfInstalledFace (face->getName(), face->getStyle()))
                result = new FallbackTypeface (face, std::move (*coverage), face->getName(), face->getStyle() + " +fallback");

            wrapped.emplace (key, result);
            return result;
        }

        JUCE_DECLARE_SINGLETON (WrappedInstalledFaces, false)

    private:
        std::mutex lock;
        std::map<juce::String, juce::Typeface::Ptr> wrapped;

        JUCE_DECLARE_NON_COPYABLE (WrappedInstalledFaces)
    };

    JUCE_IMPLEMENT_SINGLETON (WrappedInstalledFaces)
}  // namespace

juce::Font withFallback (const juce::Font& font)
{
    auto face = font.getTypefacePtr();

    if (face == nullptr || dynamic_cast<FallbackTypeface*> (face.get()) != nullptr)
        return font;

    const auto wrapped = WrappedInstalledFaces::getInstance()->wrap (face);

    if (wrapped == nullptr)
        return font;

    juce::Font result (wrapped);
    result.setHeight (font.getHeight());
    result.setHorizontalScale (font.getHorizontalScale());
    result.setExtraKerningFactor (font.getExtraKerningFactor());
    result.setUnderline (font.isUnderlined());
    return result;
}
}  // namespace tola
