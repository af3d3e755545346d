#pragma once

#include "kit/SystemFaces.h"

namespace tola
{
/** A typeface that draws each character from its primary face when that face has it, and from
    an installed face that has it otherwise (JUCE 8 falls back per character; JUCE 7 on Linux
    draws a box). Text the primary face covers is measured and drawn exactly as the primary
    face alone would draw it. Fallback glyphs are scaled to the primary face's em, sit on its
    baseline and keep its line height, so mixed text lays out as one line of the primary font.
    Characters no installed face has stay with the primary face, which draws its missing-glyph
    box; characters that draw nothing by definition (joiners, variation selectors) take no room.
    Glyph numbers are character codes, as JUCE's own FreeType typefaces number them. */
class FallbackTypeface final : public juce::Typeface
{
public:
    /** `faceName` and `faceStyle` are what fonts of this typeface report (and what JUCE's glyph cache
        tells typefaces apart by). */
    FallbackTypeface (juce::Typeface::Ptr primary, FaceCoverage primaryCoverage, const juce::String& faceName,
                      const juce::String& faceStyle);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

    const juce::Typeface::Ptr& getPrimary() const noexcept { return primary; }

    /** True when some character of the text is drawn from another face than the primary. */
    bool needsFallback (const juce::String& text) const;

private:
    struct Route
    {
        juce::Typeface* face = nullptr;  // null: the primary face, unless invisible
        float scale = 1.0f;              // fallback glyph units to primary height units
        bool invisible = false;          // drawn by no face: no width, no outline

        bool isPrimary() const noexcept { return face == nullptr && ! invisible; }
        bool sameFaceAs (const Route& other) const noexcept { return face == other.face && invisible == other.invisible; }
    };

    Route routeFor (juce::juce_wchar c) const;

    /** Calls f (run text, route) for each run of characters that one face draws. */
    template <typename Function>
    void forEachRun (const juce::String& text, Function&& f) const;

    juce::Typeface::Ptr primary;
    FaceCoverage coverage;

    JUCE_DECLARE_NON_COPYABLE (FallbackTypeface)
};

/** The primary typeface, made from the font file's bytes, wrapped so that it falls back to
    installed faces; the primary itself when the bytes cannot be read. */
juce::Typeface::Ptr withFallback (juce::Typeface::Ptr primary, const void* fontFileData, size_t fontFileSize);

/** The same font (height, scale, tracking, underline) on a typeface that falls back to
    installed faces. Fonts of our own faces (makeFont) already do; other fonts are wrapped once
    per family and style, by the installed face JUCE picks for them. A font whose face cannot be
    found stays as it is. */
juce::Font withFallback (const juce::Font& font);
}  // namespace tola
