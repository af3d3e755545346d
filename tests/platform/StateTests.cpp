/*
 * Checks how the processor saves and restores its state: the framework's binary-wrapped XML with a
 * VESK root, one PARAM per parameter in a fixed order, and a trailing MIDI map. The fixture wraps
 * save and restore around the processor and builds states from XML text. It also takes a text
 * snapshot of every normalised value, the preset identity and the UI scale, so a test can tell
 * whether a restore changed anything. Tests cover round trips, unknown entries carried along,
 * sanitising of bad values, refusal of malformed or costly data, and how a restore clears waiting
 * changes, slots and undo history.
 */
#include "platform/Platform.h"
#include "processor/ParameterLayout.h"
#include "processor/VeskProcessor.h"
#include "services/ScratchHome.h"
#include "support/Deadline.h"
#include "support/HostileInputs.h"
#include "PlatformFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
using namespace kelvor;
using vesk::test::ScratchHome;

using vesk::test::fakeNowMs;

// The order in which a save writes its PARAM children; the first test compares child i with entry
// i, so this list has to follow the save's order exactly.
const char* const parameterOrder[] = { "attack", "sustain", "attackTone", "sustainTone", "speed",    "band",
                                       "focus",  "mix",     "output",     "clip",        "autoGain", "extSc",
                                       "scGain", "bypass",  "stmode",     "delta",       "bite",     "autoSet" };

/** A state as a host stores it, from XML text. */
juce::MemoryBlock binaryState (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    // A parse failure records a test failure but still returns an empty block, which a restore
    // then treats as data that is not a state.
    EXPECT_NE (xml, nullptr) << xmlText;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** The XML inside a stored state. */
std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& block)
{
    // Gives null when the bytes are not a readable binary XML block, so callers check for null
    // before using the result.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

class StateTest : public vesk::test::PlatformFixture
{
protected:
    juce::MemoryBlock saved()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    void restore (const juce::String& xmlText) { restore (binaryState (xmlText)); }

    /** Prepares the processor (a state may be restored before that) and plays one block. */
    void audioFlows()
    {
        // Preparing here, rather than in the constructor, lets a test restore a state before the
        // processor is ever prepared.
        prepare();
        PlatformFixture::audioFlows();
    }

    /** Every parameter's normalised value, the identity and the scale, to tell whether a restore
        changed anything. */
    juce::String snapshot()
    {
        juce::StringArray parts;
        for (auto* p : processor.getParameters())
            parts.add (juce::String (p->getValue(), 9));
        const auto i = platform.identity();
        parts.add (i.name + "/" + PresetBank::toText (i.bank) + "/" + juce::String (i.slot));
        parts.add (juce::String (platform.uiScale.load()));
        return parts.joinIntoString (" ");
    }
};

//==============================================================================
TEST_F (StateTest, AFreshInstanceWritesItsDefaultsAndIdentity)
{
    const auto block = saved();
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // The framework's binary XML: "VC2!", the text's length, the text on one line, a zero byte.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (juce::CharPointer_ASCII (reinterpret_cast<const char*> (bytes)), 4), "VC2!");
    // The length field counts only the text: 4 bytes of magic, 4 of length and 1 zero byte make 9,
    // so a 100-byte block holds 91 bytes of text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = stateXml (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VESK");
    // Exactly three attributes, with the version first, so a fresh instance writes nothing beyond
    // version, name and bank.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "stateVersion");
    EXPECT_EQ (xml->getAttributeValue (0), "1");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Default");
    EXPECT_EQ (xml->getStringAttribute ("presetBank"), "factory");

    // 18 PARAM children followed by the MIDI element make 19.
    ASSERT_EQ (xml->getNumChildElements(), 19);
    for (int i = 0; i < 18; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getStringAttribute ("id"), parameterOrder[i]);
        auto* p = processor.state.getParameter (parameterOrder[i]);
        // Stored values are in the parameter's own range, so the normalised default is converted
        // before the comparison.
        EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value"), p->convertFrom0to1 (p->getDefaultValue())) << parameterOrder[i];
    }

    const auto* midiChild = xml->getChildElement (18);
    EXPECT_EQ (midiChild->getTagName(), "MIDI");
    EXPECT_EQ (midiChild->getNumChildElements(), 0);
}

TEST_F (StateTest, EverythingRoundTripsAndSavingAgainGivesTheSameState)
{
    // A factory preset is loaded first, so the saved identity is a factory one and program 20
    // shows up on the other side.
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    const std::pair<const char*, float> settings[] = {
        { "attack", 4.5f }, { "focus", 1234.0f }, { "speed", 2.0f },  { "stmode", 2.0f },
        { "clip", 0.0f },   { "delta", 1.0f },    { "bypass", 1.0f }, { "scGain", -7.25f },
    };
    for (const auto& [id, v] : settings)
        set (id, v);
    platform.setUiScale (1.25f);

    const auto first = saved();

    // A separate fresh instance reads the state, so nothing carries over from the instance that
    // saved it.
    VeskProcessor other;
    other.setStateInformation (first.getData(), static_cast<int> (first.getSize()));

    for (auto* id : parameterOrder)
        EXPECT_EQ (other.state.getParameter (id)->getValue(), processor.state.getParameter (id)->getValue()) << id;

    EXPECT_EQ (other.platform.identity(), (PresetIdentity { "Room Tame", PresetBank::factory, 0 }));
    EXPECT_EQ (other.getCurrentProgram(), 20);
    EXPECT_EQ (other.platform.uiScale.load(), 1.25f);

    juce::MemoryBlock second;
    other.getStateInformation (second);
    // The second instance's save must match the first byte for byte.
    EXPECT_EQ (second, first);

    // The restoring instance itself saves what it read, again and again.
    restore (first);
    // Two saves in a row, so reading a state leaves nothing behind that drifts from one save to
    // the next.
    EXPECT_EQ (saved(), first);
    EXPECT_EQ (saved(), first);
}

TEST_F (StateTest, TheMidiMapTravelsInTheStateAndAStateWithoutItClearsIt)
{
    // Learned from the controller itself, as a user does it.
    platform.midiMap.startLearn ("mix");
    // Learn mode binds the next controller message to "mix", here CC 74 on channel 3.
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 64), 0);
    platform.midiMap.processMidi (midi);
    platform.midiMap.startLearn ("attack");
    midi.clear();
    // A controller value of 0 still binds "attack", so learning does not depend on the value sent.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    platform.midiMap.processMidi (midi);

    const auto block = saved();
    const auto xml = stateXml (block);
    const auto* stored = xml->getChildByName ("MIDI");
    ASSERT_NE (stored, nullptr);
    // The MIDI element must be the root's last child.
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1), stored);
    ASSERT_EQ (stored->getNumChildElements(), 2);
    // attack (CC 7) is stored before mix (CC 74), even though it was learned second.
    EXPECT_EQ (stored->getChildElement (0)->getIntAttribute ("cc"), 7);
    EXPECT_EQ (stored->getChildElement (0)->getStringAttribute ("param"), "attack");
    EXPECT_EQ (stored->getChildElement (1)->getIntAttribute ("cc"), 74);
    EXPECT_EQ (stored->getChildElement (1)->getStringAttribute ("param"), "mix");

    VeskProcessor other;
    other.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (other.platform.midiMap.ccForParam ("mix"), 74);
    EXPECT_EQ (other.platform.midiMap.ccForParam ("attack"), 7);

    // The map is the platform's, not the parameters': it never reaches the value tree.
    EXPECT_FALSE (other.state.state.getChildWithName ("MIDI").isValid());

    // A state with no MIDI element clears the learned mappings instead of keeping them.
    restore (R"(<VESK presetName="No Map"><PARAM id="attack" value="1"/></VESK>)");
    EXPECT_TRUE (platform.midiMap.mappings().empty());
}

TEST_F (StateTest, RestoredTextsAreWrittenBackUntilTheParameterMoves)
{
    // Values are written with extra digits and in exponent form, to check that their exact text
    // survives a save.
    restore (R"(<VESK stateVersion="1" presetName="Mine" presetBank="user" uiSize="0.9">
                  <PARAM id="attack" value="3.50000001"/>
                  <PARAM id="mix" value="50"/>
                  <PARAM id="focus" value="1.2e3"/>
                  <MIDI/>
                </VESK>)");

    // The parameter holds the number, with 3.50000001 reading as 3.5 in float, while the saved
    // text keeps every digit.
    EXPECT_FLOAT_EQ (value ("attack"), 3.5f);
    EXPECT_FLOAT_EQ (value ("focus"), 1200.0f);
    EXPECT_EQ (platform.identity(), (PresetIdentity { "Mine", PresetBank::user, 0 }));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (platform.uiScale.load(), 0.9f);

    auto xml = stateXml (saved());
    const auto valueOf = [&xml] (const char* id)
    {
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                return child->getStringAttribute ("value");
        return juce::String ("(missing)");
    };

    EXPECT_EQ (valueOf ("attack"), "3.50000001");
    EXPECT_EQ (valueOf ("mix"), "50");
    EXPECT_EQ (valueOf ("focus"), "1.2e3");
    EXPECT_EQ (valueOf ("sustain"), "0.0");  // missing from the state: the default, written as a double

    // Moving mix replaces its stored text with a freshly formatted double, while attack, left
    // alone, keeps its text.
    set ("mix", 25.0f);
    xml = stateXml (saved());
    EXPECT_EQ (valueOf ("mix"), "25.0");
    EXPECT_EQ (valueOf ("attack"), "3.50000001");
}

TEST_F (StateTest, EntriesThisVersionDoesNotKnowAreCarriedAlong)
{
    // PARAM entries with unknown ids keep their extra attributes and children, but the non-PARAM
    // EXTRA element is not kept.
    restore (R"(<VESK presetName="Old" presetBank="file">
                  <PARAM id="retired" value="7" unit="ms"/>
                  <PARAM id="attack" value="2"/>
                  <EXTRA data="dropped"/>
                  <PARAM id="future"><DETAIL x="1"/></PARAM>
                </VESK>)");

    const auto xml = stateXml (saved());
    ASSERT_NE (xml, nullptr);
    // 18 known PARAMs, 2 unknown PARAMs and MIDI make 21.
    ASSERT_EQ (xml->getNumChildElements(), 21);

    // Unknown PARAMs follow the 18 known ones in the order they appeared, and come before MIDI.
    const auto* retired = xml->getChildElement (18);
    EXPECT_EQ (retired->getStringAttribute ("id"), "retired");
    EXPECT_EQ (retired->getStringAttribute ("value"), "7");
    EXPECT_EQ (retired->getStringAttribute ("unit"), "ms");

    const auto* future = xml->getChildElement (19);
    EXPECT_EQ (future->getStringAttribute ("id"), "future");
    ASSERT_NE (future->getChildByName ("DETAIL"), nullptr);

    EXPECT_EQ (xml->getChildElement (20)->getTagName(), "MIDI");
    EXPECT_EQ (xml->getChildByName ("EXTRA"), nullptr);
    EXPECT_FLOAT_EQ (value ("attack"), 2.0f);

    // A state without name or bank restores "Default", factory.
    restore (R"(<VESK><PARAM id="attack" value="1"/></VESK>)");
    EXPECT_EQ (platform.identity(), (PresetIdentity { "Default", PresetBank::factory, 0 }));
}

TEST_F (StateTest, ValuesAParameterCannotHoldAreSanitised)
{
    struct Case
    {
        const char* id;
        const char* stored;
        float restored;
    };
    // Each row gives the stored text and the value the parameter must read after the restore;
    // speed rounds 1.6 to 2, and clip reads 0.4 as 0.
    const Case cases[] = {
        { "attack", "40", 15.0f },  // above the range: the upper end
        { "attack", "-40", -15.0f },
        { "attack", "nan", 0.0f },  // not a number: the default
        { "attack", "-inf", 0.0f },
        { "attack", "1e39", 0.0f },  // beyond float: infinite, so the default
        { "attack", "soft", 0.0f },  // a word reads as 0
        { "focus", "soft", 60.0f },  // ...which is below the range here
        { "focus", "20000", 8000.0f },
        { "speed", "1.6", 2.0f },
        { "speed", "-3", 0.0f },
        { "clip", "0.4", 0.0f },
        { "mix", "", 0.0f },
        { "attack", "1e99999999999", 0.0f },  // JUCE alone would overflow reading this exponent
        { "attack", "5e-000000000000000001", 0.5f },
    };

    for (const auto& c : cases)
    {
        // The value set first differs from every expected result, so a restore that left the
        // parameter alone fails; focus gets 1000 because 1 lies below its range and would read as
        // 60, which is one case's answer.
        set (c.id, juce::String (c.id) == "focus" ? 1000.0f : 1.0f);
        restore (juce::String ("<VESK><PARAM id=\"") + c.id + "\" value=\"" + c.stored + "\"/></VESK>");
        EXPECT_FLOAT_EQ (value (c.id), c.restored) << c.id << " " << c.stored;
    }

    // Every child that names a parameter is cleaned, whatever its type and place.
    restore (R"(<VESK><PARAM id="mix" value="50"/><OTHER id="mix" value="nan"/><PARAM id="mix" value="1e999"/></VESK>)");
    // The value read is the first entry's 50; neither the OTHER entry nor the infinite third one
    // overrides it.
    EXPECT_FLOAT_EQ (value ("mix"), 50.0f);
    // The value tree is walked afterwards, so every entry naming mix, and not only the one read,
    // must hold a finite value.
    for (const auto& child : processor.state.state)
    {
        if (child["id"] == juce::var ("mix"))
        {
            EXPECT_TRUE (std::isfinite (static_cast<double> (child["value"]))) << child.toXmlString();
        }
    }

    // A sanitised value is what a save writes.
    restore (R"(<VESK><PARAM id="attack" value="40"/><PARAM id="sustain" value="nan"/></VESK>)");
    const auto xml = stateXml (saved());
    // The save writes the clamped 15 and the default 0, not the texts 40 and nan, unlike the
    // untouched texts kept in the earlier test.
    EXPECT_EQ (xml->getChildElement (0)->getDoubleAttribute ("value"), 15.0);
    EXPECT_EQ (xml->getChildElement (1)->getDoubleAttribute ("value"), 0.0);
}

TEST_F (StateTest, TheRootTagIsComparedWithoutRegardToCase)
{
    // A lower-case root is accepted, and the next save writes the upper-case tag.
    restore (R"(<vesk presetName="Lower"><PARAM id="attack" value="5"/></vesk>)");
    EXPECT_FLOAT_EQ (value ("attack"), 5.0f);
    EXPECT_EQ (platform.currentName(), "Lower");
    EXPECT_EQ (stateXml (saved())->getTagName(), "VESK");

    const auto before = snapshot();
    // Other root names, including one that merely starts with VESK, change nothing.
    restore (R"(<OTHER presetName="Other"><PARAM id="attack" value="9"/></OTHER>)");
    restore (R"(<VESKX presetName="Other"><PARAM id="attack" value="9"/></VESKX>)");
    EXPECT_EQ (snapshot(), before);
}

TEST_F (StateTest, DataThatIsNotAStateChangesNothing)
{
    set ("attack", 4.0f);
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    platform.setUiScale (1.5f);
    const auto good = binaryState (R"(<VESK presetName="Good"><PARAM id="attack" value="9"/></VESK>)");

    // Builds a block with a chosen magic and length field before the text, so each case can break
    // one part of the header while the rest stays well formed.
    const auto withHeader = [] (std::uint32_t magic, std::uint32_t length, const std::string& text)
    {
        juce::MemoryBlock block;
        block.append (&magic, 4);
        block.append (&length, 4);
        block.append (text.data(), text.size());
        return block;
    };

    const std::string text = R"(<VESK presetName="Bad"><PARAM id="attack" value="9"/></VESK>)";
    std::string deep;
    // 40000 nested opening tags; the length field covers these plus the 6 bytes of the leading
    // root tag.
    for (int i = 0; i < 40000; ++i)
        deep += "<PARAM>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", withHeader (0x21324357, static_cast<std::uint32_t> (text.size()), text) },
        { "zero length", withHeader (0x21324356, 0, text) },
        { "length with the top bit set", withHeader (0x21324356, 0x80000010, text) },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "not XML", withHeader (0x21324356, 20, "just some words here") },
        { "a repeated attribute", withHeader (0x21324356, 52, "<VESK><PARAM id=\"mix\" value=\"5\" id=\"attack\"/></VESK>") },
        { "not UTF-8",
          withHeader (0x21324356, 64, "<VESK presetName=\"\xff\xfe\xc3\"><PARAM id=\"attack\" value=\"9\"/></VESK>") },
        { "cut inside a character", withHeader (0x21324356, 11, "<VESK a=\"\xe2\x86") },
        { "cut inside the root's attributes", withHeader (0x21324356, 30, "<VESK presetName=\"Bad\" uiSiz") },
        { "nested too deep", withHeader (0x21324356, static_cast<std::uint32_t> (deep.size() + 6), "<VESK>" + deep) },
        // JUCE's parser would loop forever on this one.
        { "processing instruction inside", withHeader (0x21324356, 50, "<VESK presetName=\"Bad\"><?pi x?>text<PARAM/></VESK>") },
        { "random bytes",
          []
          {
              juce::MemoryBlock b (4096);
              std::mt19937 rng (7);
              for (size_t i = 0; i < b.getSize(); ++i)
                  b[i] = static_cast<char> (rng());
              return b;
          }() },
    };

    // Every case below must leave this snapshot exactly as it is.
    const auto before = snapshot();

    for (const auto& c : cases)
    {
        restore (c.data);
        EXPECT_EQ (snapshot(), before) << c.name;
    }

    // Null data and a negative size must also leave everything unchanged.
    platform.setState (nullptr, 100);
    platform.setState (good.getData(), -5);
    EXPECT_EQ (snapshot(), before);

    // A length field past the end of the data reads what is there.
    auto overstated = good;
    // The second 32-bit word, which follows the four-byte magic, is the length field; it is set
    // far past the block's end, yet the restore still loads "Good".
    static_cast<std::uint32_t*> (overstated.getData())[1] = 0x7fffffff;
    restore (overstated);
    EXPECT_EQ (platform.currentName(), "Good");
    EXPECT_FLOAT_EQ (value ("attack"), 9.0f);
}

// Reading a state costs time in proportion to its size. These took a second to minutes (by the
// square or the cube of their attributes, or the square of a value's pieces) and are refused at
// once; so is anything over the size limit. A state with a few hundred attributes this version
// does not know still loads.
TEST_F (StateTest, StatesWhoseReadingWouldGrowFasterThanTheirSizeAreRefusedAtOnce)
{
    set ("attack", 4.0f);
    const auto before = snapshot();

    // 150000 pieces of six characters each make 900000 bytes of value, under a mebibyte, so this
    // case is refused for its references and not for its size.
    std::string references = R"(<VESK presetName=")";
    for (int i = 0; i < 150000; ++i)
        references += "a&#65;";
    references += R"("/>)";

    const std::pair<const char*, std::string> refused[] = {
        { "2,000 attributes of different names", vesk::test::elementWithAttributes ("VESK", 2000) },
        { "50,000 attributes of one name", vesk::test::elementWithAttributes ("VESK", 50000, true) },
        { "60,000 attributes of different names", vesk::test::elementWithAttributes ("VESK", 60000) },
        { "150,000 character references in one value", references },
        { "over a mebibyte", R"(<VESK presetName="Big"><PARAM id="attack" value="9"/></VESK>)" + std::string (1 << 20, ' ') },
    };

    for (const auto& [name, text] : refused)
    {
        // Each refused case runs under a ten-second deadline that carries the case's name.
        const vesk::test::Deadline deadline (name, std::chrono::seconds (10));
        const auto bytes = vesk::test::wrappedAsState (text);
        processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
        EXPECT_EQ (snapshot(), before) << name;
    }

    // 200 unknown root attributes must still load, far fewer than the 2,000 refused above.
    std::string known = R"(<VESK presetName="Many")";
    for (int i = 0; i < 200; ++i)
        known += " future" + std::to_string (i) + "=\"1\"";
    known += R"(><PARAM id="attack" value="9"/></VESK>)";
    const auto bytes = vesk::test::wrappedAsState (known);
    processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    EXPECT_EQ (platform.currentName(), "Many");
    EXPECT_FLOAT_EQ (value ("attack"), 9.0f);
}

// The framework turns an attribute "base64:value" into a second "value" (decoded): a value that
// is not a number would be removed and uncover the other one instead of giving the default. It
// counts as a repeated attribute.
TEST_F (StateTest, AnAttributeAndItsBase64FormTogetherAreARepeatedAttribute)
{
    set ("attack", 4.0f);
    const auto before = snapshot();
    juce::MemoryBlock nine ("9", 1);
    // The base64 form decodes to a second "value" attribute, so the whole state is refused and the
    // snapshot stays as it was.
    restore (R"(<VESK presetName="Twice"><PARAM id="attack" value="2" base64:value=")" + nine.toBase64Encoding()
             + R"("/></VESK>)");
    EXPECT_EQ (snapshot(), before);
}

TEST_F (StateTest, ARestoreEmptiesTheQueueTheSlotsAndTheHistory)
{
    const auto state = binaryState (R"(<VESK presetName="Restored"><PARAM id="attack" value="2"/></VESK>)");

    // Switching to slot B, changing mix and closing a transaction gives the restore slot data and
    // undo history to clear.
    platform.selectSlot (1);
    set ("mix", 30.0f);
    platform.startNewTransaction();
    ASSERT_TRUE (platform.canUndo());

    audioFlows();
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));  // waits for its fade
    ASSERT_EQ (platform.fader.requested.load(), 1);

    restore (state);

    // The waiting load is gone, and on the message thread the wait ends at once.
    EXPECT_EQ (platform.fader.applied.load(), 1);
    EXPECT_EQ (platform.getTimerInterval(), 33);
    platform.timerCallback();
    // The timer and the queue both run after the restore, to show that nothing queued before it
    // lands afterwards.
    platform.applyQueued();
    EXPECT_EQ (platform.currentName(), "Restored");
    // sustain keeps its default of 0 rather than Room Tame's -9, because the waiting load was
    // dropped.
    EXPECT_FLOAT_EQ (value ("sustain"), 0.0f);

    EXPECT_EQ (platform.activeSlot(), 0);
    EXPECT_FALSE (platform.canUndo());

    // Both slots are empty: visiting B copies the restored settings, without a fade.
    platform.selectSlot (1);
    // requested stays at 1, so visiting the empty slot B asks for no new fade.
    EXPECT_EQ (platform.fader.requested.load(), 1);
    EXPECT_FLOAT_EQ (value ("attack"), 2.0f);
    // mix is back at 100 after the 30 set in slot B, because slot B now copies the restored
    // settings.
    EXPECT_FLOAT_EQ (value ("mix"), 100.0f);
}

TEST_F (StateTest, ARestoreOnAnotherThreadDropsTheQueueAndLeavesTheFadeToTheTimer)
{
    const auto state = binaryState (R"(<VESK presetName="Restored"><PARAM id="attack" value="2"/></VESK>)");

    audioFlows();
    ASSERT_TRUE (platform.loadFactoryPreset ("Room Tame"));
    std::thread host ([&] { platform.setState (state.getData(), static_cast<int> (state.getSize())); });
    host.join();

    EXPECT_EQ (platform.currentName(), "Restored");
    // From a host thread the restore drops the load but does not settle the fade; the timer does
    // that later.
    EXPECT_EQ (platform.fader.applied.load(), 0);  // still waiting...

    fakeNowMs += 500.0;  // ...until the timer gives up on it
    platform.timerCallback();
    EXPECT_EQ (platform.fader.applied.load(), 1);
    EXPECT_EQ (platform.currentName(), "Restored");
    EXPECT_FLOAT_EQ (value ("sustain"), 0.0f);
}

TEST_F (StateTest, AnyRestoreDropsAHostProgramChangeStillWaiting)
{
    // A valid state and 11 bytes that are not one; each must cancel a program change that is still
    // waiting.
    for (const char* data : { "<VESK presetName=\"Restored\"/>", "not a state" })
    {
        std::thread host ([this] { processor.setCurrentProgram (20); });
        host.join();
        ASSERT_TRUE (platform.isUpdatePending());

        if (juce::String (data).startsWith ("<"))
            restore (juce::String (data));
        else
            platform.setState (data, 11);

        EXPECT_FALSE (platform.isUpdatePending()) << data;
        // Running the async update after the restore must not apply program 20.
        platform.handleAsyncUpdate();
        EXPECT_NE (platform.currentName(), "Room Tame") << data;
    }
}

TEST_F (StateTest, DamagedCopiesOfAStateNeverLeaveABrokenInstance)
{
    ASSERT_TRUE (platform.loadFactoryPreset ("Crushed Smack"));
    platform.setUiScale (1.1f);
    const auto good = saved();
    const auto goodBytes = static_cast<const unsigned char*> (good.getData());

    // A fixed seed, so any failing round can be replayed.
    std::mt19937 rng (20240611);

    for (int round = 0; round < 3000; ++round)
    {
        std::vector<unsigned char> bytes (goodBytes, goodBytes + good.getSize());

        // Each round applies one of four kinds of damage to a fresh copy of the good state.
        switch (rng() % 4)
        {
            case 0:  // flip a few bits
                for (int i = 0, n = 1 + static_cast<int> (rng() % 8); i < n; ++i)
                    bytes[rng() % bytes.size()] ^= static_cast<unsigned char> (1u << (rng() % 8));
                break;
            case 1:  // cut it short
                // The cut can leave zero bytes.
                bytes.resize (rng() % bytes.size());
                break;
            case 2:  // overwrite a run with random bytes
            {
                const auto at = rng() % bytes.size();
                // A run of up to 31 bytes, cut short at the block's end.
                for (auto i = at; i < std::min (bytes.size(), at + rng() % 32); ++i)
                    bytes[i] = static_cast<unsigned char> (rng());
                break;
            }
            default:  // splice in a copy of some other part
            {
                const auto from = rng() % bytes.size(), to = rng() % bytes.size();
                // The copy length is limited so that from + n stays within the data.
                const auto n = std::min (bytes.size() - from, static_cast<size_t> (rng() % 64));
                bytes.insert (bytes.begin() + static_cast<long> (to), bytes.begin() + static_cast<long> (from),
                              bytes.begin() + static_cast<long> (from + n));
                break;
            }
        }

        platform.setState (bytes.data(), static_cast<int> (bytes.size()));

        for (auto* p : processor.getParameters())
        {
            const float v = p->getValue();
            // Every normalised value must stay finite and within 0 to 1 after any damaged restore.
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "round " << round;
        }

        // Whatever was restored saves and restores again.
        const auto again = saved();
        // Whatever was restored must still save as readable XML.
        ASSERT_NE (stateXml (again), nullptr) << "round " << round;
    }
}
}  // namespace
