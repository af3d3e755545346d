/*
 * Finds which characters a font covers and which installed face can draw a character that a
 * bundled face lacks, using fontconfig to choose files and FreeType to read them.
 * coverageOfFontData and coverageOfInstalledFace each open one face with a short-lived Library and
 * summarise it through readCoverage into sorted code point ranges plus height, weight and width.
 * FaceCoverage::covers answers lookups on those ranges by binary search. fallbackFaceFor goes
 * through a singleton deleted at shutdown: it asks findInstalledFace for a file, opens that file
 * once as an InstalledTypeface, and caches the answer per character and the open face per file.
 * FreeType calls on the shared library run under that library's mutex, which is taken only after
 * the singleton's own.
 */
#include "SystemFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace tola
{
bool FaceCoverage::covers (juce::juce_wchar c) const noexcept
{
    // First range that ends at or after c; c is covered when that range starts at or before it.
    auto it = std::lower_bound (ranges.begin(), ranges.end(), c,
                                [] (const auto& range, juce::juce_wchar ch) { return range.second < ch; });
    // Needs ranges sorted and disjoint, as readCoverage builds them: with (32,126) and (160,255),
    // c = 150 finds (160,255), whose start lies past 150, so it is not covered; an empty list
    // covers nothing.
    return it != ranges.end() && it->first <= c;
}

namespace
{
    /** One FreeType library. FreeType objects are not thread-safe: every call on the library or
        on a face opened with it holds `lock`. */
    struct Library
    {
        // A failed init leaves handle null, and every user checks it before opening a face.
        Library()
        {
            if (FT_Init_FreeType (&handle) != 0)
                handle = nullptr;
        }

        ~Library()
        {
            if (handle != nullptr)
                FT_Done_FreeType (handle);
        }

        FT_Library handle = nullptr;
        std::mutex lock;

        JUCE_DECLARE_NON_COPYABLE (Library)
    };

    /** The Unicode character map, as JUCE's own FreeType faces choose it. */
    void selectUnicodeMap (FT_Face face)
    {
        // Without a Unicode map the face's first map is used, so the codes read afterwards are
        // that map's codes.
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);
    }

    FaceCoverage readCoverage (FT_Face face)
    {
        selectUnicodeMap (face);

        FaceCoverage coverage;
        FT_UInt glyph = 0;

        // The walk ends when FreeType returns glyph index 0; codes come in ascending order, so
        // consecutive codes extend the last range: 65, 66, 67 and 70 give (65,67) and (70,70).
        for (auto code = FT_Get_First_Char (face, &glyph); glyph != 0; code = FT_Get_Next_Char (face, code, &glyph))
        {
            const auto c = static_cast<juce::juce_wchar> (code);

            if (! coverage.ranges.empty() && coverage.ranges.back().second + 1 == c)
                coverage.ranges.back().second = c;
            else
                coverage.ranges.emplace_back (c, c);
        }

        // FreeType's descender is negative, so this is the full line height: ascender 1900,
        // descender -500 and 2048 units per em give about 1.17; a zero em or height keeps the
        // default.
        const auto height = face->ascender - face->descender;

        if (face->units_per_EM > 0 && height > 0)
            coverage.heightPerEm = static_cast<float> (height) / static_cast<float> (face->units_per_EM);

        const auto* os2 = static_cast<const TT_OS2*> (FT_Get_Sfnt_Table (face, FT_SFNT_OS2));

        // FreeType marks a missing OS/2 table with version 0xFFFF; then, or with a zero class, the
        // bold style flag chooses 700 or 400.
        if (os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass > 0)
            coverage.weight = os2->usWeightClass;
        else
            coverage.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;

        // A width class outside 1 to 9 leaves FaceCoverage's default in place.
        if (os2 != nullptr && os2->version != 0xFFFF && os2->usWidthClass >= 1 && os2->usWidthClass <= 9)
            coverage.width = os2->usWidthClass;

        return coverage;
    }

    //==============================================================================
    /** A typeface drawn from one face of an installed font file, its outlines loaded on demand
        as JUCE's own FreeType typeface loads them (unscaled, unhinted), optionally emboldened
        when fontconfig asks for a bolder weight than the file has. */
    class InstalledTypeface final : public juce::CustomTypeface
    {
    public:
        InstalledTypeface (std::shared_ptr<Library> libraryToUse, FT_Face faceToUse, bool emboldenGlyphs)
            : library (std::move (libraryToUse)), face (faceToUse), embolden (emboldenGlyphs)
        {
            // Outlines and advances are scaled by 1 / (ascender - descender), giving glyphs in
            // units of the font height; a zero height leaves unitScale at 0, and every glyph load
            // then fails.
            const auto height = static_cast<float> (face->ascender - face->descender);
            unitScale = height > 0.0f ? 1.0f / height : 0.0f;
            // Ascent is the ascender's share of that height, or 0.8 when the height is unusable;
            // the space character is the default glyph.
            setCharacteristics (juce::String::fromUTF8 (face->family_name != nullptr ? face->family_name : ""),
                                juce::String::fromUTF8 (face->style_name != nullptr ? face->style_name : ""),
                                height > 0.0f ? static_cast<float> (face->ascender) / height : 0.8f, L' ');
        }

        ~InstalledTypeface() override
        {
            // The face closes under the shared lock; the Library stays alive while any typeface
            // still holds its shared pointer.
            const std::lock_guard<std::mutex> locked (library->lock);
            FT_Done_Face (face);
        }

        bool hasGlyphFor (juce::juce_wchar c)
        {
            const std::lock_guard<std::mutex> locked (library->lock);
            return FT_Get_Char_Index (face, static_cast<FT_ULong> (c)) != 0;
        }

    protected:
        bool loadGlyphIfPossible (juce::juce_wchar c) override
        {
            juce::Path outline;
            float advance = 0.0f;

            {
                // All FreeType work stays inside this scope under the lock; addGlyph runs after
                // the lock is released.
                const std::lock_guard<std::mutex> locked (library->lock);
                const auto index = FT_Get_Char_Index (face, static_cast<FT_ULong> (c));

                if (index == 0 || unitScale == 0.0f)
                    return false;

                // Loaded in font units with no hinting, bitmap or transform, giving the raw design
                // outline; a glyph that is not an outline fails the format check.
                if (FT_Load_Glyph (face, index,
                                   FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING)
                        != 0
                    || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                    return false;

                auto horiAdvance = face->glyph->metrics.horiAdvance;

                if (embolden)
                {
                    // FreeType's own synthetic bold: a stroke of 1/24 em, the advance grown by it.
                    const auto strength = static_cast<FT_Pos> (face->units_per_EM / 24);
                    // With 2048 units per em the strength is 85 units on both axes; only a
                    // non-zero advance grows, so zero-width glyphs stay zero-width.
                    FT_Outline_EmboldenXY (&face->glyph->outline, strength, strength);

                    if (horiAdvance != 0)
                        horiAdvance += strength;
                }

                if (! decompose (face->glyph->outline, outline))
                    return false;

                // Advance in font units times unitScale: 1200 units on a height of 2400 gives 0.5
                // of the font height.
                advance = static_cast<float> (horiAdvance) * unitScale;
            }

            addGlyph (c, outline, advance);
            return true;
        }

    private:
        // State handed to FreeType's decomposition callbacks through the user pointer: the target
        // path, the unit scale and whether a subpath is open.
        struct Builder
        {
            juce::Path& path;
            float scale;
            bool open = false;

            float x (const FT_Vector* v) const { return static_cast<float> (v->x) * scale; }
            // FreeType's y grows upward and JUCE's downward, so y is negated.
            float y (const FT_Vector* v) const { return -static_cast<float> (v->y) * scale; }
        };

        bool decompose (const FT_Outline& source, juce::Path& path) const
        {
            // Move, line, conic and cubic callbacks in FreeType's order; each move first closes
            // any open subpath, and the zero shift and delta leave coordinates unchanged.
            static const FT_Outline_Funcs funcs {
                [] (const FT_Vector* to, void* user)
                {
                    auto& b = *static_cast<Builder*> (user);
                    if (b.open)
                        b.path.closeSubPath();
                    b.path.startNewSubPath (b.x (to), b.y (to));
                    b.open = true;
                    return 0;
                },
                [] (const FT_Vector* to, void* user)
                {
                    auto& b = *static_cast<Builder*> (user);
                    b.path.lineTo (b.x (to), b.y (to));
                    return 0;
                },
                [] (const FT_Vector* control, const FT_Vector* to, void* user)
                {
                    auto& b = *static_cast<Builder*> (user);
                    b.path.quadraticTo (b.x (control), b.y (control), b.x (to), b.y (to));
                    return 0;
                },
                [] (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
                {
                    auto& b = *static_cast<Builder*> (user);
                    b.path.cubicTo (b.x (control1), b.y (control1), b.x (control2), b.y (control2), b.x (to), b.y (to));
                    return 0;
                },
                0,
                0,
            };

            Builder builder { path, unitScale };
            // FT_Outline_Decompose takes a non-const outline, so it gets a copy of the struct.
            auto copy = source;

            if (FT_Outline_Decompose (&copy, &funcs, &builder) != 0)
                return false;

            // The last contour has no move after it to close it, so it is closed here.
            if (builder.open)
                path.closeSubPath();

            return true;
        }

        std::shared_ptr<Library> library;
        FT_Face face;
        bool embolden;
        float unitScale = 0.0f;

        JUCE_DECLARE_NON_COPYABLE (InstalledTypeface)
    };

    //==============================================================================
    struct FaceLocation
    {
        // The file path, the face index inside it, and whether fontconfig asks for synthetic bold.
        juce::String file;
        int index = 0;
        bool embolden = false;
    };

    /** The file fontconfig names for this candidate, when it can draw `c` as outlines. */
    std::optional<FaceLocation> usableLocation (FcPattern* font, juce::juce_wchar c)
    {
        FcCharSet* charset = nullptr;

        // A candidate whose character set does not list c is skipped.
        if (FcPatternGetCharSet (font, FC_CHARSET, 0, &charset) != FcResultMatch
            || ! FcCharSetHasChar (charset, static_cast<FcChar32> (c)))
            return {};

        FcBool flag = FcFalse;

        // Bitmap and colour faces (emoji) have no outlines for JUCE's renderer to fill.
        if (FcPatternGetBool (font, FC_OUTLINE, 0, &flag) == FcResultMatch && flag == FcFalse)
            return {};

        // Colour faces are skipped as well; in both checks a missing flag counts as usable.
        if (FcPatternGetBool (font, FC_COLOR, 0, &flag) == FcResultMatch && flag != FcFalse)
            return {};

        FcChar8* file = nullptr;

        if (FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
            return {};

        FaceLocation location;
        location.file = juce::String::fromUTF8 (reinterpret_cast<const char*> (file));
        // A missing index leaves 0, the file's first face, and a missing embolden flag below
        // leaves false.
        FcPatternGetInteger (font, FC_INDEX, 0, &location.index);

        flag = FcFalse;
        FcPatternGetBool (font, FC_EMBOLDEN, 0, &flag);
        location.embolden = flag != FcFalse;
        return location;
    }

    /** fontconfig's width for an OpenType width class (1 ultra-condensed to 9 ultra-expanded). */
    int fontconfigWidth (int widthClass)
    {
        static constexpr int widths[] = { FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                          FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                                          FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED };
        // The class is clamped first, so 0 maps like 1 and 12 like 9; class 3 gives
        // FC_WIDTH_CONDENSED.
        return widths[juce::jlimit (1, 9, widthClass) - 1];
    }

    std::optional<FaceLocation> findInstalledFace (juce::juce_wchar c, int weight, int width)
    {
        auto* pattern = FcPatternCreate();

        if (pattern == nullptr)
            return {};

        // The character set outranks the family in fontconfig's matching: DejaVu Sans wins
        // whenever it has the character, and the desktop's sans-serif list decides otherwise.
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("DejaVu Sans"));
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));

        if (auto* charset = FcCharSetCreate())
        {
            FcCharSetAddChar (charset, static_cast<FcChar32> (c));
            FcPatternAddCharSet (pattern, FC_CHARSET, charset);
            FcCharSetDestroy (charset);
        }

        // Weight arrives in OpenType units and is converted to fontconfig's scale; only scalable
        // faces are requested.
        FcPatternAddInteger (pattern, FC_WEIGHT, FcWeightFromOpenType (weight));
        FcPatternAddInteger (pattern, FC_WIDTH, fontconfigWidth (width));
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        // Configuration and default substitution fill in the pattern before matching, as
        // fontconfig's matching expects.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        std::optional<FaceLocation> found;
        FcResult result = FcResultNoMatch;

        // FcFontMatch returns the best font already combined with the pattern, so its fields can
        // be read directly.
        if (auto* best = FcFontMatch (nullptr, pattern, &result))
        {
            found = usableLocation (best, c);
            FcPatternDestroy (best);
        }

        // The best match may be a colour or bitmap face: walk the rest in fontconfig's order.
        if (! found.has_value())
        {
            // Trimmed so fonts that add no coverage are dropped; each candidate is combined with
            // the pattern before reading, and the walk stops at the first usable one.
            if (auto* candidates = FcFontSort (nullptr, pattern, FcTrue, nullptr, &result))
            {
                for (int i = 0; i < candidates->nfont && ! found.has_value(); ++i)
                {
                    if (auto* prepared = FcFontRenderPrepare (nullptr, pattern, candidates->fonts[i]))
                    {
                        found = usableLocation (prepared, c);
                        FcPatternDestroy (prepared);
                    }
                }

                FcFontSetDestroy (candidates);
            }
        }

        // An empty result means no installed outline face was found to draw c.
        FcPatternDestroy (pattern);
        return found;
    }

    //==============================================================================
    /** The answers and the open faces, kept until JUCE shuts down. */
    class FallbackFaces final : private juce::DeletedAtShutdown
    {
    public:
        // fontconfig is initialised when the cache is first created.
        FallbackFaces() { FcInit(); }
        // Clears the singleton pointer so a later getInstance does not return a deleted object.
        ~FallbackFaces() override { clearSingletonInstance(); }

        FallbackFace faceFor (juce::juce_wchar c, int weight, int width)
        {
            const std::lock_guard<std::mutex> locked (lock);
            // Keyed by character, weight and width; failures are stored too, as empty faces, so a
            // character no face can draw is searched for only once.
            const auto key = std::make_tuple (c, weight, width);

            if (const auto known = answers.find (key); known != answers.end())
                return known->second;

            FallbackFace answer;

            if (const auto location = findInstalledFace (c, weight, width))
                answer = open (*location, c);

            answers.emplace (key, answer);
            return answer;
        }

        JUCE_DECLARE_SINGLETON (FallbackFaces, false)

    private:
        FallbackFace open (const FaceLocation& location, juce::juce_wchar c)
        {
            // Open faces are keyed by file, index and embolden, so characters that resolve to one
            // face share one typeface; index 0 with bold gives a key ending in #0+bold.
            const auto key = location.file + "#" + juce::String (location.index) + (location.embolden ? "+bold" : "");
            auto it = faces.find (key);

            if (it == faces.end())
            {
                FallbackFace face;

                // A failed library or FT_New_Face still stores an empty face under the key, so
                // that file is not opened again.
                if (library->handle != nullptr)
                {
                    FT_Face handle = nullptr;
                    // Height per em stays 1 when the face's metrics are unusable.
                    float heightPerEm = 1.0f;

                    {
                        const std::lock_guard<std::mutex> locked (library->lock);

                        if (FT_New_Face (library->handle, location.file.toRawUTF8(), location.index, &handle) != 0)
                            handle = nullptr;

                        if (handle != nullptr)
                        {
                            selectUnicodeMap (handle);
                            const auto height = handle->ascender - handle->descender;

                            if (handle->units_per_EM > 0 && height > 0)
                                heightPerEm = static_cast<float> (height) / static_cast<float> (handle->units_per_EM);
                        }
                    }

                    if (handle != nullptr)
                        face = { new InstalledTypeface (library, handle, location.embolden), heightPerEm };
                }

                it = faces.emplace (key, face).first;
            }

            // fontconfig's character set and FreeType's map should agree; when they do not, the
            // character stays with the face that lacks it rather than drawing nothing.
            auto* typeface = dynamic_cast<InstalledTypeface*> (it->second.typeface.get());
            return typeface != nullptr && typeface->hasGlyphFor (c) ? it->second : FallbackFace {};
        }

        // Guards answers and faces; it is held while open takes the library lock, never the other
        // way round.
        std::mutex lock;
        // Shared with every InstalledTypeface, so the FreeType library outlives the faces opened
        // with it.
        std::shared_ptr<Library> library = std::make_shared<Library>();
        std::map<std::tuple<juce::juce_wchar, int, int>, FallbackFace> answers;
        std::map<juce::String, FallbackFace> faces;

        JUCE_DECLARE_NON_COPYABLE (FallbackFaces)
    };

    JUCE_IMPLEMENT_SINGLETON (FallbackFaces)
}  // namespace

//==============================================================================
std::optional<FaceCoverage> coverageOfFontData (const void* data, size_t size)
{
    // Null or empty data has no coverage.
    if (data == nullptr || size == 0)
        return {};

    // A fresh library for each call, released on return after the face; only face 0 of the data is
    // read.
    Library library;
    FT_Face face = nullptr;

    if (library.handle == nullptr
        || FT_New_Memory_Face (library.handle, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (size), 0, &face) != 0)
        return {};

    auto coverage = readCoverage (face);
    FT_Done_Face (face);
    return coverage;
}

std::optional<FaceCoverage> coverageOfInstalledFace (const juce::String& family, const juce::String& style)
{
    // Called here as well so this lookup does not depend on the fallback cache having initialised
    // fontconfig.
    FcInit();
    auto* pattern = FcPatternCreate();

    if (pattern == nullptr)
        return {};

    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    FcPatternAddString (pattern, FC_STYLE, reinterpret_cast<const FcChar8*> (style.toRawUTF8()));
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    auto* match = FcFontMatch (nullptr, pattern, &result);
    FcPatternDestroy (pattern);

    if (match == nullptr)
        return {};

    FcChar8* file = nullptr;
    int index = 0;
    // A match without a file path gives no coverage; a missing index stays 0.
    const bool located = FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
    FcPatternGetInteger (match, FC_INDEX, 0, &index);
    const auto path = located ? juce::String::fromUTF8 (reinterpret_cast<const char*> (file)) : juce::String();
    FcPatternDestroy (match);

    if (path.isEmpty())
        return {};

    Library library;
    FT_Face face = nullptr;

    if (library.handle == nullptr || FT_New_Face (library.handle, path.toRawUTF8(), index, &face) != 0)
        return {};

    // JUCE names its faces by FreeType's family and style names: the match must be that face,
    // not fontconfig's nearest substitute.
    std::optional<FaceCoverage> coverage;

    if (juce::String::fromUTF8 (face->family_name != nullptr ? face->family_name : "") == family
        && juce::String::fromUTF8 (face->style_name != nullptr ? face->style_name : "") == style)
        coverage = readCoverage (face);

    FT_Done_Face (face);
    return coverage;
}

FallbackFace fallbackFaceFor (juce::juce_wchar c, int weight, int width)
{
    // Goes through the shared cache, so repeated calls for the same character, weight and width
    // return the stored answer.
    return FallbackFaces::getInstance()->faceFor (c, weight, width);
}
}  // namespace tola
