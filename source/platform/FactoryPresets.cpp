/*
 * Defines the factory presets as one table of rows built once. From it come the views the program
 * reads: an entry list with Init first, the category names, a tag vocabulary, the quick-start
 * tiles, and a NamedValueSet of id to value. Each row starts as a full copy of factoryDefaults
 * with only the named ids overridden, so every row carries a value for every default id. Most
 * accessors keep their result in a function-local static built on the first call.
 * factoryPresetList() and quickStartTiles() read factoryPresetRows(), so the row table is built
 * before them.
 */
#include "platform/FactoryPresets.h"

#include <initializer_list>

namespace kelvor
{
namespace
{
    // Builds one row from the defaults with the listed overrides. The tag text is split into
    // lower-case words, and the other fields are stored as given.
    FactoryRow row (const char* category, const char* name, bool quickStart, std::initializer_list<FactoryValue> pairs,
                    const char* tagText, const char* description)
    {
        FactoryRow r;
        r.category = category;
        r.name = name;
        r.quickStart = quickStart;
        r.description = description;
        // Starting from the full defaults lets a row list only what it changes: Room Tame names
        // only sustain, and every other id keeps its factoryDefaults value.
        r.values.assign (std::begin (factoryDefaults), std::end (factoryDefaults));

        // Each pair replaces the first default with the same id. A pair whose id matches no
        // default changes nothing and raises no error, so that parameter stays at its default. If
        // a row named an id twice, the later pair would win.
        for (const auto& pair : pairs)
        {
            for (auto& value : r.values)
            {
                // The comparison is by text and case-sensitive, so an id in a row must be spelled
                // exactly as the default's id.
                if (juce::String (value.id) == pair.id)
                {
                    value.value = pair.value;
                    break;
                }
            }
        }

        // The text is lowered, then split on single spaces: "kick punch inside" gives kick, punch
        // and inside, with no quote characters treated specially.
        r.tags.addTokens (juce::String (tagText).toLowerCase(), " ", "");
        // Doubled, leading or trailing spaces leave empty tokens, which are removed here.
        r.tags.removeEmptyStrings();
        return r;
    }

    std::vector<FactoryRow> buildRows()
    {
        // Rows are grouped by category in the same order as factoryCategories(), and
        // factoryPresetList() keeps their order within each category. Eight rows set quickStart
        // and none of them are in Mix & FX: Kick In Punch, Snare Top Crack, Room Tame, Drum Bus
        // Punch, Loop Punch, Bass Pluck, Acoustic Strum and Vocal De-room. factoryIndex() returns
        // the first name match, so a repeated name here would only ever resolve to its first row.
        return {
            row ("Kick", "Kick In Punch", true,
                 { { "attack", 6.0f }, { "sustain", -3.0f }, { "speed", 0.0f }, { "attackTone", 0.15f } }, "kick punch inside",
                 "Inside kick mic: more beater punch, a little less boom."),
            row ("Kick", "Kick Shorten", false, { { "attack", 2.0f }, { "sustain", -10.0f } }, "kick short tight",
                 "A long, boomy kick cut short so the bass has room."),
            row ("Kick", "Kick Out Body", false,
                 { { "attack", 2.0f }, { "sustain", 4.0f }, { "speed", 2.0f }, { "sustainTone", -0.3f } }, "kick body outside",
                 "Outside kick mic: more low body after the hit, a darker tail."),
            row ("Kick", "Kick Beater Click", false,
                 { { "attack", 8.0f }, { "band", 2.0f }, { "focus", 2000.0f }, { "speed", 0.0f } }, "kick click beater",
                 "Beater click on top of a soft kick; the low end is not touched."),
            row ("Kick", "Sub Kick Click", false,
                 { { "attack", 7.0f }, { "band", 2.0f }, { "focus", 600.0f }, { "speed", 0.0f }, { "attackTone", 0.3f } },
                 "sub kick click knock", "A knock on the front of a long sub kick; the sub tail stays as it is."),
            row ("Kick", "Sub Kick Tail Trim", false,
                 { { "sustain", -8.0f }, { "band", 1.0f }, { "focus", 120.0f }, { "speed", 2.0f } }, "sub kick tail short",
                 "A long sub kick tail trimmed so it stops before the next note."),
            row ("Snare & Toms", "Snare Top Crack", true,
                 { { "attack", 7.0f }, { "sustain", -2.0f }, { "speed", 0.0f }, { "attackTone", 0.25f }, { "bite", 15.0f } },
                 "snare crack top", "More stick crack on the top mic, with a touch of bite."),
            row ("Snare & Toms", "Snare Ring Tame", false, { { "sustain", -9.0f }, { "band", 1.0f }, { "focus", 1000.0f } },
                 "snare ring tame", "Shell ring after the hit pulled down; the wires and the crack stay."),
            row ("Snare & Toms", "Snare Bottom Wires", false,
                 { { "attack", 3.0f }, { "sustain", 5.0f }, { "band", 2.0f }, { "focus", 3000.0f } }, "snare bottom wires",
                 "More rattle from the bottom wires after each hit."),
            row ("Snare & Toms", "Snare Fat Body", false,
                 { { "attack", 3.0f }, { "sustain", 6.0f }, { "speed", 2.0f }, { "sustainTone", -0.2f } }, "snare fat body",
                 "A thin snare gets more body and a longer tail."),
            row ("Snare & Toms", "Clap Snap", false,
                 { { "attack", 8.0f }, { "sustain", -4.0f }, { "speed", 0.0f }, { "attackTone", 0.2f } }, "clap snap",
                 "Claps with a sharper snap and less smear."),
            row ("Snare & Toms", "Toms Punch", false, { { "attack", 6.0f }, { "sustain", 2.0f } }, "toms punch",
                 "Toms that hit harder and still sing."),
            row ("Snare & Toms", "Toms Ring Cut", false, { { "attack", 1.0f }, { "sustain", -10.0f }, { "speed", 2.0f } },
                 "toms ring short", "Long tom resonance shortened; the hit stays."),
            row ("Snare & Toms", "Floor Tom Boom", false,
                 { { "attack", 3.0f }, { "sustain", 6.0f }, { "band", 1.0f }, { "focus", 200.0f }, { "speed", 2.0f } },
                 "toms floor boom", "A bigger, longer low boom from the floor tom."),
            row ("Snare & Toms", "Toms Bleed Duck", false, { { "attack", 2.0f }, { "sustain", -14.0f }, { "speed", 0.0f } },
                 "toms bleed spill", "Cymbal bleed between hits pushed down on close tom mics."),
            row ("Cymbals & Room", "Hi-Hat Tight", false, { { "attack", 3.0f }, { "sustain", -6.0f }, { "speed", 0.0f } },
                 "hihat tight", "Open, washy hats closed up and tightened."),
            row ("Cymbals & Room", "Hi-Hat Soften", false, { { "attack", -5.0f }, { "speed", 0.0f }, { "attackTone", -0.3f } },
                 "hihat soft harsh", "Spiky, clicky hats made softer."),
            row ("Cymbals & Room", "Ride Ping", false,
                 { { "attack", 4.0f }, { "sustain", -3.0f }, { "band", 2.0f }, { "focus", 3000.0f }, { "speed", 0.0f } },
                 "ride ping", "More stick ping on the ride, less wash."),
            row ("Cymbals & Room", "Crash Wash Cut", false, { { "sustain", -8.0f }, { "speed", 2.0f }, { "sustainTone", -0.2f } },
                 "crash wash", "A long crash wash shortened and darkened."),
            row ("Cymbals & Room", "Room Tame", true, { { "sustain", -9.0f } }, "room tame dry",
                 "A big, boomy room pulled back so the kit sounds closer."),
            row ("Cymbals & Room", "Room Bloom", false,
                 { { "attack", -3.0f }, { "sustain", 8.0f }, { "speed", 2.0f }, { "mix", 60.0f } }, "room bloom ambience",
                 "Room mics opened up: more ambience between the hits."),
            row ("Cymbals & Room", "OH Snap", false,
                 { { "attack", 5.0f }, { "sustain", -2.0f }, { "band", 2.0f }, { "focus", 1500.0f }, { "speed", 0.0f } },
                 "overheads snap", "Overheads with more stick definition; the wash stays down."),
            row ("Cymbals & Room", "OH Cymbal Calm", false,
                 { { "attack", -4.0f }, { "band", 2.0f }, { "focus", 5000.0f }, { "speed", 0.0f } }, "overheads cymbals soft",
                 "Spiky cymbal hits in the overheads calmed; the drums below are not touched."),
            row ("Cymbals & Room", "Room Kick Focus", false, { { "attack", 5.0f }, { "band", 1.0f }, { "focus", 150.0f } },
                 "room kick", "The kick hits harder in the room mic, the rest of the room as it is."),
            row ("Cymbals & Room", "Mono Room Crack", false,
                 { { "attack", 8.0f }, { "sustain", -6.0f }, { "speed", 0.0f }, { "bite", 30.0f }, { "mix", 50.0f } },
                 "room mono parallel", "A parallel crack on a mono room: hits jump out, the room tucks behind."),
            row ("Drum Bus & Loops", "Drum Bus Punch", true, { { "attack", 4.0f }, { "sustain", -1.0f } }, "drums bus punch",
                 "More punch on the whole kit, without a compressor."),
            row ("Drum Bus & Loops", "Drum Bus Tight", false, { { "attack", 2.0f }, { "sustain", -6.0f } }, "drums bus tight",
                 "A loose, roomy kit tightened up."),
            row ("Drum Bus & Loops", "Drum Bus Kick Only", false, { { "attack", 5.0f }, { "band", 1.0f }, { "focus", 120.0f } },
                 "drums bus kick", "Punch on the kick inside the bus; snare and cymbals untouched."),
            row ("Drum Bus & Loops", "Drum Bus Snap Top", false,
                 { { "attack", 4.0f }, { "band", 2.0f }, { "focus", 2500.0f }, { "speed", 0.0f } }, "drums bus snare snap",
                 "Snap on snare and cymbals; the kick is not touched."),
            row ("Drum Bus & Loops", "Drum Bus Parallel Smack", false,
                 { { "attack", 10.0f }, { "sustain", -4.0f }, { "speed", 0.0f }, { "bite", 35.0f }, { "mix", 40.0f } },
                 "drums bus parallel bite", "Heavy attack and bite blended under the dry kit."),
            row ("Drum Bus & Loops", "Loop Punch", true, { { "attack", 5.0f }, { "sustain", -2.0f }, { "speed", 0.0f } },
                 "loop punch", "A flat drum loop gets punch and movement."),
            row ("Drum Bus & Loops", "Loop Tighten", false, { { "attack", 2.0f }, { "sustain", -8.0f } }, "loop tight dry",
                 "Reverb and tails in a sampled loop cut back so it sits tight."),
            row ("Drum Bus & Loops", "Loop Kick Lift", false, { { "attack", 6.0f }, { "band", 1.0f }, { "focus", 150.0f } },
                 "loop kick", "The kick in a full loop pushed forward; the hats are left alone."),
            row ("Drum Bus & Loops", "Perc Snap", false,
                 { { "attack", 7.0f }, { "sustain", -4.0f }, { "speed", 0.0f }, { "attackTone", 0.2f } }, "perc snap",
                 "Shakers, congas and hand percussion with a crisper snap."),
            row ("Drum Bus & Loops", "Hand Drums Body", false,
                 { { "attack", 2.0f }, { "sustain", 5.0f }, { "speed", 2.0f }, { "sustainTone", -0.2f } }, "perc hand body",
                 "Congas and bongos with more body and resonance."),
            row ("Bass", "Bass Pluck", true, { { "attack", 5.0f }, { "band", 2.0f }, { "focus", 500.0f }, { "speed", 0.0f } },
                 "bass pluck finger", "Pluck and finger attack brought out; the low end stays steady."),
            row ("Bass", "Bass Even", false, { { "attack", -4.0f }, { "sustain", 3.0f } }, "bass even smooth",
                 "Spiky notes evened out for a steadier line."),
            row ("Bass", "Bass Pick Tame", false,
                 { { "attack", -5.0f }, { "band", 2.0f }, { "focus", 800.0f }, { "speed", 0.0f } }, "bass pick soft",
                 "Pick clack softened; the note stays."),
            row ("Bass", "Bass Short Notes", false, { { "attack", 1.0f }, { "sustain", -8.0f } }, "bass short tight",
                 "Long bass notes shortened for a tighter groove with the kick."),
            row ("Bass", "Synth Bass Punch", false, { { "attack", 6.0f }, { "sustain", -2.0f }, { "speed", 0.0f } },
                 "bass synth punch", "Synth bass with a sharper front edge."),
            row ("Instruments", "Acoustic Strum", true, { { "attack", 4.0f }, { "sustain", -2.0f } }, "acoustic strum",
                 "Strummed acoustic with clearer, more defined strokes."),
            row ("Instruments", "Acoustic Pick Soften", false,
                 { { "attack", -5.0f }, { "speed", 0.0f }, { "attackTone", -0.3f } }, "acoustic pick soft",
                 "Sharp pick attack softened on a bright acoustic."),
            row ("Instruments", "Electric Chug Tighten", false,
                 { { "attack", 3.0f }, { "sustain", -8.0f }, { "band", 1.0f }, { "focus", 250.0f }, { "speed", 0.0f } },
                 "electric chug metal tight", "Palm-muted chugs tightened: the low boom stops between hits."),
            row ("Instruments", "Clean Funk Snap", false, { { "attack", 6.0f }, { "sustain", -4.0f }, { "speed", 0.0f } },
                 "electric clean funk", "Clean rhythm parts with more snap and more space."),
            row ("Instruments", "Guitar Sustain Bloom", false, { { "attack", -2.0f }, { "sustain", 8.0f }, { "speed", 2.0f } },
                 "guitar sustain lead", "Leads and clean parts ring longer after each note."),
            row ("Instruments", "Piano Attack", false, { { "attack", 4.0f }, { "attackTone", 0.15f } }, "piano attack",
                 "Piano with a clearer hammer attack in a dense mix."),
            row ("Instruments", "Piano Soft Hammers", false, { { "attack", -4.0f }, { "speed", 0.0f }, { "attackTone", -0.2f } },
                 "piano soft", "Bright, hard piano hits softened."),
            row ("Instruments", "Piano Pedal Clean", false, { { "sustain", -6.0f }, { "speed", 2.0f } }, "piano pedal dry",
                 "Pedal blur and ring between chords reduced."),
            row ("Instruments", "E-Piano Bark", false, { { "attack", 5.0f }, { "bite", 30.0f } }, "epiano bark bite",
                 "Electric piano bark: more bite on the front of each note."),
            row ("Instruments", "Synth Pluck Snap", false, { { "attack", 6.0f }, { "sustain", -5.0f }, { "speed", 0.0f } },
                 "synth pluck", "Synth plucks and arps with a sharper, shorter note."),
            row ("Instruments", "Vocal De-room", true, { { "sustain", -7.0f } }, "vocal room dry",
                 "Room reflections between words pulled down on a roomy vocal."),
            row ("Instruments", "Vocal Consonants Soft", false,
                 { { "attack", -4.0f }, { "band", 2.0f }, { "focus", 3500.0f }, { "speed", 0.0f } }, "vocal consonants soft",
                 "Hard consonants softened; the tone of the voice stays."),
            row ("Instruments", "Vocal Presence", false, { { "attack", 3.0f }, { "band", 2.0f }, { "focus", 2000.0f } },
                 "vocal presence", "Words come forward: more front edge in the upper mids."),
            row ("Instruments", "Rap Vocal Punch", false, { { "attack", 5.0f }, { "sustain", -3.0f }, { "speed", 0.0f } },
                 "vocal rap punch", "Rap and spoken word with more punch on each syllable."),
            row ("Instruments", "Vocal Plosive Calm", false,
                 { { "attack", -6.0f }, { "band", 1.0f }, { "focus", 150.0f }, { "speed", 0.0f } }, "vocal plosive",
                 "Plosive thumps in the lows softened."),
            row ("Mix & FX", "Mix Gentle Punch", false, { { "attack", 2.0f }, { "sustain", -1.0f } }, "mix punch gentle",
                 "A light lift of the hits on a full mix."),
            row ("Mix & FX", "Mix Tame Peaks", false, { { "attack", -3.0f }, { "speed", 0.0f } }, "mix peaks soft",
                 "Peaky transients on a mix softened before a limiter."),
            row ("Mix & FX", "Mix Low Punch", false, { { "attack", 5.0f }, { "band", 1.0f }, { "focus", 120.0f } },
                 "mix low punch", "Kick and bass hits in the full mix come forward."),
            row ("Mix & FX", "Mix Open Up", false, { { "sustain", 3.0f }, { "speed", 2.0f } }, "mix open space",
                 "A squashed mix gets a little space and decay back."),
            row ("Mix & FX", "Drum Stem Lift", false, { { "attack", 3.0f }, { "sustain", -2.0f }, { "mix", 70.0f } },
                 "mix stem drums", "A drum stem lifted gently inside the mix."),
            row ("Mix & FX", "Gated Hits", false, { { "attack", 4.0f }, { "sustain", -24.0f }, { "speed", 0.0f } },
                 "creative gate", "Hits only: the tail cut away like a hard gate."),
            row ("Mix & FX", "Reverse Swell", false, { { "attack", -15.0f }, { "sustain", 12.0f }, { "speed", 2.0f } },
                 "creative swell reverse", "Hits taken away, tails swelled: a soft, backwards feel."),
            row ("Mix & FX", "Endless Room", false,
                 { { "attack", -6.0f }, { "sustain", 18.0f }, { "speed", 2.0f }, { "mix", 70.0f } }, "creative room ambience",
                 "Tails pushed far up: everything blooms into the room."),
            row ("Mix & FX", "Crushed Smack", false,
                 { { "attack", 15.0f }, { "sustain", -6.0f }, { "speed", 0.0f }, { "bite", 100.0f }, { "mix", 50.0f } },
                 "creative bite aggressive", "Full attack and full bite blended in: loud and aggressive."),
            row ("Mix & FX", "Side Tails", false,
                 { { "sustain", 8.0f }, { "speed", 2.0f }, { "sustainTone", 0.3f }, { "stmode", 2.0f } },
                 "creative wide stereo midside", "Mid and side shaped alone: the tails open the stereo image."),
            row ("Mix & FX", "Dark Hit Bright Tail", false,
                 { { "attack", 3.0f }, { "sustain", 3.0f }, { "attackTone", -0.6f }, { "sustainTone", 0.6f } },
                 "creative tone split", "Dark hits, bright tails: a tone split inside every note."),
        };
    }
}  // namespace

// The static is initialised once even if several threads call this together, and the returned
// reference stays valid for the rest of the program.
const std::vector<FactoryRow>& factoryPresetRows()
{
    static const std::vector<FactoryRow> rows = buildRows();
    return rows;
}

const juce::StringArray& factoryCategories()
{
    // This order sets the category order in factoryPresetList(). A row whose category is missing
    // here never appears in that list, though it stays in factoryPresetRows() and, if flagged, in
    // quickStartTiles(). Every row in buildRows() uses one of these seven names.
    static const juce::StringArray categories { "Kick", "Snare & Toms", "Cymbals & Room", "Drum Bus & Loops",
                                                "Bass", "Instruments",  "Mix & FX" };
    return categories;
}

const std::vector<FactoryEntry>& factoryPresetList()
{
    // An immediately called lambda lets the result be a const static built in several steps.
    static const std::vector<FactoryEntry> list = []
    {
        std::vector<FactoryEntry> entries;

        // No values at all: loading it returns every stored parameter to the parameter's own default.
        FactoryEntry init;
        init.category = "Init";
        init.name = "Default";
        init.description = "Every control at its default.";
        init.tags = { "default", "init" };
        // Init goes in first, so it is index 0: factoryIndex ("Default") returns 0 and Kick In
        // Punch returns 1.
        entries.push_back (init);

        // Categories are the outer loop and rows the inner one. Because buildRows() already lists
        // categories in this order, the result is Init followed by the rows as listed; Snare Top
        // Crack, after six Kick rows, is index 7. push_back copies only what a FactoryEntry holds.
        for (const auto& category : factoryCategories())
            for (const auto& r : factoryPresetRows())
                if (r.category == category)
                    entries.push_back (static_cast<const FactoryEntry&> (r));

        return entries;
    }();

    return list;
}

// Searches factoryPresetList() by exact, case-sensitive name and returns the first match, or -1
// for an unknown name. The index counts Init at 0, so it is one more than the row's position in
// factoryPresetRows().
int factoryIndex (const juce::String& name)
{
    const auto& list = factoryPresetList();

    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int> (i);

    return -1;
}

juce::StringArray factoryTags()
{
    // Unlike the other accessors, this is rebuilt on every call: the union of all entries' tags,
    // each kept once, Init's default and init included.
    juce::StringArray tags;

    for (const auto& entry : factoryPresetList())
        for (const auto& tag : entry.tags)
            tags.addIfNotAlreadyThere (tag);

    // true sorts ignoring case; the row tags are already lower-case from row().
    tags.sort (true);
    return tags;
}

const std::vector<QuickStartEntry>& quickStartTiles()
{
    static const std::vector<QuickStartEntry> tiles = []
    {
        std::vector<QuickStartEntry> entries;

        // Only rows with quickStart set, in buildRows() order. Each entry takes the upper-cased
        // name as its first member, then the description, then the name unchanged, so the last one
        // matches factoryIndex().
        for (const auto& r : factoryPresetRows())
            if (r.quickStart)
                entries.push_back ({ r.name.toUpperCase(), r.description, r.name });

        return entries;
    }();

    return tiles;
}

// Turns an entry's values into a NamedValueSet keyed by id, widening each float to double. Init
// has no values and yields an empty set; each row yields one value per factoryDefaults id. If an
// id appeared twice, set() would keep the later value.
juce::NamedValueSet targetFromFactoryEntry (const FactoryEntry& entry)
{
    juce::NamedValueSet values;

    for (const auto& value : entry.values)
        values.set (juce::Identifier (value.id), static_cast<double> (value.value));

    return values;
}
}  // namespace kelvor
