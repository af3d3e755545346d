/*
 * Checks that tola::foldCase lowercases capitals by Unicode's simple case folding across many
 * scripts, with the C library's locale set to each of three names in turn. It also checks that
 * text with nothing to fold comes back as the very same string. ScopedLocale saves the current
 * locale name and restores it when destroyed, so each loop pass leaves the process as it found it.
 */
#include "kit/CaseFold.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{
/** Sets the C library's locale for the scope; skipped when the system has no such locale. */
struct ScopedLocale
{
    // Calling setlocale with a null name only queries the locale, and its result is copied into a
    // std::string at once because a later setlocale call may overwrite the buffer it points to.
    explicit ScopedLocale (const char* name) : previous (std::setlocale (LC_ALL, nullptr))
    {
        // A null return means the locale is not installed; the previous locale then stays in
        // force, and the loop skips that name.
        available = std::setlocale (LC_ALL, name) != nullptr;
    }

    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    std::string previous;
    bool available = false;
};

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

TEST (CaseFold, CapitalsOfEveryScriptFoldAsUnicodeSaysInEveryLocale)
{
    struct Case
    {
        const char* script;
        const char* text;
        const char* folded;
    };

    const Case cases[] = {
        { "ASCII", "Kick IN", "kick in" },
        { "Latin-1", "\xc3\x80\xc3\x89\xc3\x96\xc3\x9e", "\xc3\xa0\xc3\xa9\xc3\xb6\xc3\xbe" },  // ÀÉÖÞ
        { "Latin Extended-A",
          "\xc5\x81\xc3\x93"
          "D\xc5\xb9",
          "\xc5\x82\xc3\xb3"
          "d\xc5\xba" },                                                                 // ŁÓDŹ
        { "Latin Extended-B, title case too", "\xc7\x84\xc7\x85", "\xc7\x86\xc7\x86" },  // Ǆǅ
        { "Greek, final sigma too", "\xce\x94\xce\xa1\xce\x91\xce\xa3\xcf\x82", "\xce\xb4\xcf\x81\xce\xb1\xcf\x83\xcf\x83" },
        { "Cyrillic", "\xd0\x91\xd0\x90\xd0\xa1\xd0\x81", "\xd0\xb1\xd0\xb0\xd1\x81\xd1\x91" },  // БАСЁ
        { "Armenian", "\xd4\xb1\xd5\x90", "\xd5\xa1\xd6\x80" },                                  // ԱՐ
        { "Georgian Mtavruli", "\xe1\xb2\x90\xe1\xb2\x91", "\xe1\x83\x90\xe1\x83\x91" },         // ᲐᲑ
        { "Cherokee small letters fold to capitals", "\xea\xad\xb0", "\xe1\x8e\xa0" },           // ꭰ
        { "Fullwidth Latin", "\xef\xbc\xa1", "\xef\xbd\x81" },                                   // Ａ
        { "Deseret, beyond 16 bits", "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8" },                   // 𐐀
        { "Kelvin sign and micro sign", "\xe2\x84\xaa\xc2\xb5", "k\xce\xbc" },
        { "what has no simple folding stays",
          "\xc3\x9f\xc4\xb0"
          "9\xe5\xa4\xaa",
          "\xc3\x9f\xc4\xb0"
          "9\xe5\xa4\xaa" },  // ßİ9太
        { "capital sharp s folds to one character", "\xe1\xba\x9e", "\xc3\x9f" },
    };

    // Running the same cases under the C locale and a Turkish one means any result that followed
    // the C library's locale would fail in at least one pass; a missing locale is skipped, not
    // failed.
    for (const char* locale : { "C", "C.UTF-8", "tr_TR.UTF-8" })
    {
        const ScopedLocale scoped (locale);
        if (! scoped.available)
            continue;

        for (const auto& c : cases)
            EXPECT_EQ (tola::foldCase (utf8 (c.text)), utf8 (c.folded)) << locale << ": " << c.script;
    }
}

TEST (CaseFold, TextWithNothingToFoldIsTheSameString)
{
    const auto text = utf8 ("bass \xd0\xb1\xd0\xb0\xd1\x81 42");
    const auto folded = tola::foldCase (text);
    EXPECT_EQ (folded, text);
    // Equal buffer addresses show that foldCase hands back the input string itself, sharing its
    // characters, instead of building a copy when no character changes.
    EXPECT_EQ (folded.getCharPointer().getAddress(), text.getCharPointer().getAddress());
    EXPECT_EQ (tola::foldCase (juce::String()), juce::String());
}
}  // namespace
