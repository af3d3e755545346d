/*
 * Checks the embedded resource tables against the list of files they are built from.
 * expectedAssetFiles rebuilds the UI set's source names in table order, and resourceNameOf turns
 * each into the name the tables use. The tests then compare both lists and look up every block by
 * name. They check the seven-font table, both name lookups with wrong, empty and null names, and
 * the name hash on bytes above 0x7F, using a second two-entry table in FixtureData.
 */
#include "kit/BinaryData.h"
#include "editor/EmbeddedAssets.h"

#include "ResourceNameHash.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>

namespace FixtureData
{
// A second table with the same layout, declared here so the hash test can look up a name holding
// bytes above 0x7F.
extern const char* const namedResourceList[];
extern const char* const originalFilenames[];
extern const int namedResourceListSize;
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
}  // namespace FixtureData

namespace
{
// The UI set's source file names in their list order.
std::vector<std::string> expectedAssetFiles()
{
    std::vector<std::string> files;
    auto leds = [&files] (const std::string& ladder)
    {
        // Each ladder has 19 steps (00 to 18, zero-padded below 10), each at two scales, so 38
        // entries per ladder: "atk_led00_on_1x.png" comes first.
        for (int n = 0; n <= 18; ++n)
            for (const char* scale : { "_1x.png", "_2x.png" })
                files.push_back (ladder + "_led" + (n < 10 ? "0" : "") + std::to_string (n) + "_on" + scale);
    };

    leds ("atk");
    for (const char* stem : { "auto_on", "autoset_on", "bg", "bypass_on", "clip_on", "delta_on", "extsc_on", "in_on", "knob_big",
                              "knob_big_shadow", "knob_small", "knob_small_shadow" })
    {
        // Only the background is a JPEG; every other stem is a PNG.
        const std::string extension = std::strcmp (stem, "bg") == 0 ? ".jpg" : ".png";
        files.push_back (std::string (stem) + "_1x" + extension);
        files.push_back (std::string (stem) + "_2x" + extension);
    }
    leds ("sus");
    // 38 + 24 + 38 LED and stem entries come first, so ui_layout.json sits at index 100 and
    // wordmark-dark.svg at 105, as the two checks at the end of the next test expect.
    for (const char* name : { "ui_layout.json", "monogram-cream.svg", "monogram-dark.svg", "tola-horizontal-reversed.svg",
                              "wordmark-cream.svg", "wordmark-dark.svg" })
        files.push_back (name);

    return files;
}

// Dashes are dropped and dots become underscores, so "wordmark-dark.svg" gives "wordmarkdark_svg".
std::string resourceNameOf (const std::string& fileName)
{
    std::string name;
    for (char c : fileName)
        if (c != '-')
            name += (c == '.' ? '_' : c);
    return name;
}
}  // namespace

TEST (EmbeddedResources, AssetListsHoldEveryFileInOrderWithDerivedNames)
{
    const auto expected = expectedAssetFiles();
    // 2 ladders × 38 + 12 stems × 2 + 6 named files = 106.
    ASSERT_EQ (expected.size(), 106u);
    ASSERT_EQ (BinaryData::namedResourceListSize, 106);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (expected[(size_t) i]);
        EXPECT_EQ (std::string (BinaryData::originalFilenames[i]), expected[(size_t) i]);
        EXPECT_EQ (std::string (BinaryData::namedResourceList[i]), resourceNameOf (expected[(size_t) i]));

        // Starting at -1 shows that the lookup wrote a size at all.
        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (BinaryData::namedResourceList[i], size), nullptr);
        EXPECT_GT (size, 0);
    }

    EXPECT_STREQ (BinaryData::namedResourceList[100], "ui_layout_json");
    EXPECT_STREQ (BinaryData::namedResourceList[105], "wordmarkdark_svg");
}

TEST (EmbeddedResources, FontListsHoldTheSevenFacesInOrder)
{
    const std::pair<const char*, const char*> expected[] = {
        { "BarlowBold_ttf", "Barlow-Bold.ttf" },
        { "BarlowRegular_ttf", "Barlow-Regular.ttf" },
        { "BarlowSemiBold_ttf", "Barlow-SemiBold.ttf" },
        { "BarlowCondensedBlack_ttf", "BarlowCondensed-Black.ttf" },
        { "BarlowCondensedBold_ttf", "BarlowCondensed-Bold.ttf" },
        { "BarlowCondensedRegular_ttf", "BarlowCondensed-Regular.ttf" },
        { "BarlowCondensedSemiBold_ttf", "BarlowCondensed-SemiBold.ttf" },
    };

    ASSERT_EQ (BinaryData::namedResourceListSizeFonts, 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto [resource, file] = expected[i];
        SCOPED_TRACE (file);
        EXPECT_STREQ (BinaryData::namedResourceListFonts[i], resource);
        EXPECT_STREQ (BinaryData::originalFilenamesFonts[i], file);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilenameFonts (resource), file);

        // A TrueType file starts with the version 0x00010000.
        int size = 0;
        const auto* data = BinaryData::getNamedResourceFonts (resource, size);
        ASSERT_NE (data, nullptr);
        EXPECT_GT (size, 10000);
        // Only the first four bytes are compared, so a wrong block of the right size still fails
        // here.
        EXPECT_EQ (std::memcmp (data, "\x00\x01\x00\x00", 4), 0);
    }

    // This lookup takes resource names only: a source file name, an empty name and a null pointer
    // all give nullptr.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilenameFonts ("Barlow-Bold.ttf"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilenameFonts (""), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilenameFonts (nullptr), nullptr);
}

TEST (EmbeddedResources, LookupByResourceNameGivesTheBytesAndOtherNamesGiveNothing)
{
    int size = 0;
    const auto* layout = BinaryData::getNamedResource ("ui_layout_json", size);
    ASSERT_NE (layout, nullptr);

    const auto onDisk = juce::File (VESK_SOURCE_DIR).getChildFile ("assets/ui_layout.json");
    juce::MemoryBlock expected;
    ASSERT_TRUE (onDisk.loadFileAsData (expected));
    ASSERT_EQ ((size_t) size, expected.getSize());
    EXPECT_EQ (std::memcmp (layout, expected.getData(), expected.getSize()), 0);
    // Reads one byte past the reported size, which the tables place there as a terminator.
    EXPECT_EQ (layout[size], 0) << "blocks end in a 0 byte beyond their size";

    // Source file names, case variants, empty and null names are not resource names.
    for (const char* name : { "ui_layout.json", "UI_LAYOUT_JSON", "ui_layout_jso", "", "knob_big_3x_png" })
    {
        SCOPED_TRACE (name);
        // Set to a nonzero value before each call, so the check below proves that a failed lookup
        // writes 0 rather than leaving the old value.
        size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        size = 123;
        EXPECT_EQ (BinaryData::getNamedResourceFonts (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedResources, LookupBySourceFileNameIsExactAndCaseSensitive)
{
    // findEmbeddedAsset takes the source file name and must give the same pointer and size as the
    // resource-name lookup for "bg_2x_jpg".
    const auto bg = tola::findEmbeddedAsset ("bg_2x.jpg");
    ASSERT_TRUE (bg.exists());
    int size = 0;
    EXPECT_EQ (bg.data, BinaryData::getNamedResource ("bg_2x_jpg", size));
    EXPECT_EQ (bg.size, size);

    // The resource name, a case variant, an unknown scale, the empty name and a name without its
    // extension all miss.
    for (const char* missing : { "bg_2x_jpg", "BG_2x.jpg", "bg_3x.jpg", "", "wordmark-cream" })
    {
        SCOPED_TRACE (missing);
        const auto asset = tola::findEmbeddedAsset (missing);
        EXPECT_FALSE (asset.exists());
        EXPECT_EQ (asset.size, 0);
    }
}

TEST (EmbeddedResources, NameBytesAbove0x7FHashAsSignedValues)
{
    // "é" is C3 A9: as signed bytes -61 and -87, so h = 31 * -61 - 87 = -1978 (mod 2^32).
    EXPECT_EQ (vesk::embed::resourceNameHash ("\xC3\xA9"), (uint32_t) -1978);
    // 31 × 65 + 97 = 2112 and 31 × 66 + 66 = 2112, so these two names share a hash.
    EXPECT_EQ (vesk::embed::resourceNameHash ("Aa"), vesk::embed::resourceNameHash ("BB"));

    // "Größe.txt" was tabled by the same writer: its lookup finds the block.
    ASSERT_EQ (FixtureData::namedResourceListSize, 2);
    // The literal is split so that the hex escape ends before the following "e".
    EXPECT_STREQ (FixtureData::namedResourceList[0], "Gr\xC3\xB6\xC3\x9F"
                                                     "e_txt");
    EXPECT_STREQ (FixtureData::originalFilenames[0], "Gr\xC3\xB6\xC3\x9F"
                                                     "e.txt");
    EXPECT_STREQ (FixtureData::namedResourceList[1], "plainname_txt");

    int size = 0;
    const auto* data = FixtureData::getNamedResource ("Gr\xC3\xB6\xC3\x9F"
                                                      "e_txt",
                                                      size);
    ASSERT_NE (data, nullptr);
    // Only size bytes are taken, since the block is read as raw bytes rather than as a C string.
    EXPECT_EQ (std::string (data, (size_t) size), "large");
    // Reuses size, which the call itself overwrites before the string is built.
    EXPECT_EQ (std::string (FixtureData::getNamedResource ("plainname_txt", size), (size_t) size), "small");
}
