/*
 * Checks the layout JSON that ships embedded in the binary against fixed panel geometry. Each test
 * parses the asset afresh through embeddedLayout and reads it as nested juce::var objects and
 * arrays. The tests cover the header keys and their order, every knob and its type, the lamp and
 * LED parts, and whether every part and knob type has its bitmaps embedded. expectNumbers is the
 * shared comparer for numeric arrays.
 */
#include "editor/EmbeddedAssets.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
juce::var embeddedLayout()
{
    const auto asset = tola::findEmbeddedAsset ("ui_layout.json");
    // A missing asset gives a void var instead of an object, which the isObject assertion in the
    // header test reports.
    return asset.exists() ? juce::JSON::parse (juce::String::fromUTF8 (asset.data, asset.size)) : juce::var();
}

// Takes expected by value so callers can pass brace lists or a ready vector, as the lamp loop
// does.
void expectNumbers (const juce::var& v, std::vector<double> expected)
{
    // A fatal assertion here returns only from this helper, not from the calling test, so later
    // checks in the test still run.
    ASSERT_TRUE (v.isArray());
    // The length is checked first so the element loop never indexes past either array.
    ASSERT_EQ ((size_t) v.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ ((double) v[(int) i], expected[i]) << "element " << i;
}
}  // namespace

TEST (LayoutFile, HeaderKeysHoldThePanelGeometry)
{
    const auto layout = embeddedLayout();
    ASSERT_TRUE (layout.isObject());

    const auto& keys = layout.getDynamicObject()->getProperties();
    // juce::JSON::parse stores properties in file order and NamedValueSet keeps that order, so
    // this checks both the count and the order of the six header keys.
    ASSERT_EQ (keys.size(), 6);
    const char* order[] = { "size", "closedHeight", "door", "knobs", "types", "parts" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (keys.getName (i).toString(), order[i]);

    expectNumbers (layout["size"], { 1320.0, 420.0 });
    EXPECT_DOUBLE_EQ ((double) layout["closedHeight"], 420.0);
    expectNumbers (layout["door"], { 44, 5, 1276.0, 410.0 });
}

TEST (LayoutFile, KnobsAndTypes)
{
    struct Knob
    {
        const char* key;
        const char* type;
        double x, y, radius;
    };

    const Knob knobs[] = {
        { "attack", "knob_big", 372, 177, 63.8 },         { "sustain", "knob_big", 764, 177, 63.8 },
        { "attack_tone", "knob_small", 372, 325, 28.56 }, { "sustain_tone", "knob_small", 764, 325, 28.56 },
        { "speed", "knob_small", 978, 121, 22.44 },       { "band", "knob_small", 978, 231, 22.44 },
        { "focus", "knob_small", 978, 333, 22.44 },       { "bite", "knob_small", 1150, 115, 23.46 },
        { "mix", "knob_small", 1150, 227, 23.46 },        { "output", "knob_small", 1150, 337, 23.46 },
        { "scgain", "knob_small", 194, 333, 16.32 },
    };

    const auto layout = embeddedLayout();
    // The exact count of 11 matches the table above, so a knob in the file that the table lacks
    // fails here.
    ASSERT_EQ (layout["knobs"].getDynamicObject()->getProperties().size(), 11);

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.key);
        // An absent key yields a void var, so the isArray assertion in expectNumbers fails for it
        // and SCOPED_TRACE names the knob.
        const auto entry = layout["knobs"][k.key];
        EXPECT_EQ (entry["type"].toString(), k.type);
        expectNumbers (entry["centre"], { k.x, k.y });
        // Each knob's own radius is checked because it can differ from its type's radius: speed is
        // a knob_small at 22.44, while knob_small's type radius is 28.56.
        EXPECT_DOUBLE_EQ ((double) entry["radius"], k.radius);
    }

    // Exactly two types, so every knob's type string must be knob_big or knob_small.
    ASSERT_EQ (layout["types"].getDynamicObject()->getProperties().size(), 2);
    const auto big = layout["types"]["knob_big"];
    EXPECT_EQ ((int) big["frames"], 128);
    EXPECT_DOUBLE_EQ ((double) big["radius"], 63.8);
    expectNumbers (big["shadowRel"], { -230, -166, 134, 198 });
    expectNumbers (big["tightRel"], { -83, -80, 80, 83 });

    const auto small = layout["types"]["knob_small"];
    EXPECT_EQ ((int) small["frames"], 128);
    EXPECT_DOUBLE_EQ ((double) small["radius"], 28.56);
    expectNumbers (small["shadowRel"], { -103, -75, 60, 89 });
    expectNumbers (small["tightRel"], { -38, -36, 36, 38 });
}

TEST (LayoutFile, LampsAndLedLadders)
{
    const auto layout = embeddedLayout();
    const auto parts = layout["parts"];
    // 7 lamps plus two LED ladders of 19 entries each.
    ASSERT_EQ (parts.getDynamicObject()->getProperties().size(), 7 + 38);

    const std::pair<const char*, std::vector<double>> lamps[] = {
        { "in", { 86, 160, 122, 212 } },    { "bypass", { 146, 173, 170, 197 } }, { "autoset", { 190, 174, 232, 225 } },
        { "clip", { 84, 246, 126, 297 } },  { "auto", { 136, 246, 178, 297 } },   { "delta", { 188, 246, 230, 297 } },
        { "extsc", { 86, 308, 122, 360 } },
    };

    for (const auto& [key, box] : lamps)
    {
        SCOPED_TRACE (key);
        EXPECT_EQ (parts[key]["kind"].toString(), "lamp");
        expectNumbers (parts[key]["box"], box);
    }

    struct Row
    {
        double y1, y2, db;
    };
    // Each row gives the top and bottom of one LED and its dB label. Rows mostly step by 15 while
    // each box is 17 tall, so neighbours overlap by 2, for example 88 to 105 and 103 to 120.
    const Row rows[] = { { 88, 105, 12 },  { 103, 120, 10 }, { 118, 135, 8 },   { 133, 150, 6 },  { 147, 165, 5 },
                         { 162, 179, 4 },  { 177, 194, 3 },  { 192, 209, 2 },   { 207, 224, 1 },  { 222, 239, 0 },
                         { 237, 254, -1 }, { 252, 269, -2 }, { 267, 284, -3 },  { 282, 299, -4 }, { 296, 314, -5 },
                         { 311, 328, -6 }, { 326, 343, -8 }, { 341, 358, -10 }, { 356, 373, -12 } };

    // Both ladders share the same rows and differ only in their x span.
    for (const auto& [ladder, x1, x2] : { std::tuple { "atk", 524.0, 541.0 }, std::tuple { "sus", 595.0, 612.0 } })
    {
        for (int n = 0; n < 19; ++n)
        {
            // Zero-padding to two digits gives keys such as atk_led05 and sus_led18, running from
            // 00 to 18.
            const auto key = juce::String (ladder) + "_led" + juce::String (n).paddedLeft ('0', 2);
            SCOPED_TRACE (key.toStdString());
            // var's operator[] takes an Identifier, built here from the raw UTF-8 text of the key.
            const auto entry = parts[key.toRawUTF8()];
            EXPECT_EQ (entry["kind"].toString(), "led");
            expectNumbers (entry["box"], { x1, rows[n].y1, x2, rows[n].y2 });
            EXPECT_DOUBLE_EQ ((double) entry["db"], rows[n].db);
        }
    }
}

TEST (LayoutFile, EveryPartAndKnobTypeHasItsImages)
{
    const auto layout = embeddedLayout();

    // Every part needs an _on bitmap at both scales, for example in_on_1x.png and in_on_2x.png.
    for (const auto& part : layout["parts"].getDynamicObject()->getProperties())
        for (const char* scale : { "_1x.png", "_2x.png" })
            EXPECT_TRUE (tola::findEmbeddedAsset (part.name.toString() + "_on" + scale).exists()) << part.name.toString();

    // Every knob type needs its strip and its shadow at both scales, for example
    // knob_big_shadow_2x.png.
    for (const auto& type : layout["types"].getDynamicObject()->getProperties())
        for (const char* suffix : { "_1x.png", "_2x.png", "_shadow_1x.png", "_shadow_2x.png" })
            EXPECT_TRUE (tola::findEmbeddedAsset (type.name.toString() + suffix).exists()) << type.name.toString() << suffix;
}
