/*
 * Saves the processor's state to a binary blob, restores it, and checks which parameter values,
 * stored settings and undo steps come out. A blob is an 8-byte header (four magic characters and a
 * length), XML on one line and a closing zero byte; parameters are PARAM children of the root,
 * settings are EXTRA children. Tests get a blob from save() or build one from text with makeBlob,
 * pass it to setStateInformation or to a second host's restoreChunk, and then compare values,
 * settings and freshly saved bytes. A rejected blob must leave everything as it was, undo history
 * included, while an accepted one replaces the settings and clears that history.
 */
#include <gtest/gtest.h>

#include "support/Deadline.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"
#include "platform/HostLayer.h"
#include "common/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace StateBlobFixtures;

namespace
{
/** A processor under the AAX wrapper type: it loads no Default preset, so its state is the bare parameter tree. */
class StateTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the folder object exists before
    // the processor is created and until after it is gone. Moving it below the host would break
    // that.
    TemporaryDocumentsFolder documents;
    HostLayer host { juce::AudioProcessor::wrapperType_AAX };
    // Bound to the host's processor, so it has to be declared after the host. A processor of
    // another type makes the cast throw and the test fail during set-up.
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());

    juce::MemoryBlock save() { return host.saveChunk(); }

    // Gives the value in the parameter's own units, not in 0 to 1. JUCE returns a null pointer for
    // an unknown id, so only ids of existing parameters may be passed.
    float value (const juce::String& id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    // Takes a value in the parameter's own units and converts it to the 0 to 1 scale that
    // setValueNotifyingHost expects. The change takes the same way as one that is reported to the
    // host.
    void setValue (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // The default is kept on the 0 to 1 scale; converting it gives a number that can be compared
    // directly with value().
    float defaultOf (const juce::String& id)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    }

    // Skips the 8 header bytes and parses as many bytes as the length field names. The field is
    // taken at its word, so this suits blobs from save() and not the malformed ones. The result is
    // null when the text does not parse, hence the ASSERT_NE at the callers.
    static std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
    {
        return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                                       (int) lengthFieldOf (blob)));
    }
};

bool contains (const juce::MemoryBlock& blob, const char* text)
{
    return textOf (blob).find (text) != std::string::npos;
}

/** A seed of the state fuzzer's corpus. */
juce::MemoryBlock corpusSeed (const char* name)
{
    // loadFileAsData's result is not looked at: a seed that cannot be read leaves the block empty,
    // and the callers assert on the size before they use it.
    juce::MemoryBlock data;
    juce::File (K307_STATE_CORPUS_DIR).getChildFile (name).loadFileAsData (data);
    return data;
}
} // namespace

TEST_F (StateTest, FreshInstanceSavesTheGoldenBlob)
{
    const auto blob = save();
    // Nine bytes are the frame alone, 8 of header and 1 closing zero, so anything larger holds
    // some text. A blob of 109 bytes must carry the length 100.
    ASSERT_GT (blob.getSize(), 9u);

    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (lengthFieldOf (blob), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = textOf (blob);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // "starts with" check. The declaration and the root are separated by a space, since the text
    // must not contain a line break.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <K307>", 0), 0u) << text.substr (0, 80);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "K307");

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        // The order of the two attributes matters as well as their number: saved states are
        // compared byte for byte in other tests, so "id" has to come before "value".
        ASSERT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getNumChildElements(), 0);
        ids.add (child->getStringAttribute ("id"));
    }

    // One element per parameter and no stored setting.
    EXPECT_EQ (ids.size(), processor.getParameters().size());
    // The count alone would let a doubled child hide a missing one, so each id is looked up too.
    for (const auto& id : processor.parameterIds)
        EXPECT_TRUE (ids.contains (id)) << id;
    EXPECT_FALSE (contains (blob, "EXTRA"));
    EXPECT_FALSE (PluginProcessor::stateHasExtraNode (processor.getValueTreeState()));
}

TEST_F (StateTest, RoundTripIntoSecondInstanceBringsBackValuesAndSettings)
{
    setValue (Identifiers::input, 5.5f);
    setValue (Identifiers::hiss, 42.0f);
    setValue (Identifiers::tapeMode, 1.0f);
    setValue (Identifiers::delayLowPass, 1234.5f);
    processor.setExtraValue ("Vintage Warmth", Identifiers::presetName, Identifiers::extraTag);
    processor.setExtraValue (900, Identifiers::windowWidth, Identifiers::extraTag);
    const auto blob = save();

    HostLayer secondHost (juce::AudioProcessor::wrapperType_AAX);
    auto& second = dynamic_cast<PluginProcessor&> (secondHost.getProcessor());
    secondHost.restoreChunk (blob);

    // Compared exactly, without a tolerance: the number written to the XML has to read back as the
    // very same float.
    for (const auto& id : processor.parameterIds)
        EXPECT_EQ (second.getValueTreeState().getRawParameterValue (id)->load(), value (id)) << id;

    EXPECT_EQ (second.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), "Vintage Warmth");
    // The cast makes the check independent of whether the restored setting holds a number or the
    // text "900".
    EXPECT_EQ ((int) second.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag), 900);
    EXPECT_TRUE (PluginProcessor::stateHasExtraNode (second.getValueTreeState()));

    // The restored state saves to the same bytes.
    EXPECT_EQ (secondHost.saveChunk(), blob);
}

TEST_F (StateTest, MalformedBlobsChangeNothing)
{
    setValue (Identifiers::input, 3.0f);
    // A setting is written through the undo manager, so this leaves an undo step whose survival
    // the loop below can check.
    processor.setExtraValue (1, Identifiers::presetModifiedState, Identifiers::extraTag);
    processor.getUndoManager().beginNewTransaction();
    const auto before = save();

    // This text would set the input to -7 if it were applied. Most cases below are built around
    // it, so a blob that is wrongly accepted, even in part, shows up as a value other than 3.
    const auto valid = makeBlob (presetText ("<PARAM id=\"" + Identifiers::input.toStdString() + "\" value=\"-7\"/>"));
    const auto validText = textOf (valid);

    // 20000 opening tags, none of them closed. A parser that calls itself for each level would
    // need 20000 nested calls before it found the end of the text.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<K307>";

    // The entity refers to itself twice, so each round of expansion doubles the references: 1, 2,
    // 4, and 1024 after ten rounds, without ever reaching plain text.
    const auto entityBomb = std::string ("<?xml version=\"1.0\"?><!DOCTYPE K307 [<!ENTITY a \"&a;&a;\">]>")
                            + "<K307><PARAM id=\"" + Identifiers::input.toStdString() + "\" value=\"&a;\"/></K307>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // The length field still names the whole text here, but not one byte of it follows the header.
    cases.push_back ({ "header only", juce::MemoryBlock (valid.getData(), 8) });
    cases.push_back ({ "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) });
    for (const char* cut : { "<K307", "<K307 ", "<K307/", "<K307><PARAM id=\"x\" value=\"1\"/>", "<K307>" })
        cases.push_back ({ "cut after the root", makeBlob (std::string ("<?xml version=\"1.0\"?> ") + cut) });
    {
        // Changed on a copy, because the valid blob is still needed in its original form.
        auto wrongMagic = valid;
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        cases.push_back ({ "wrong magic", wrongMagic });
    }
    cases.push_back ({ "length 0", makeBlob (validText, 0) });
    // As a signed 32-bit number, 0xffffffff is -1.
    cases.push_back ({ "negative length", makeBlob (validText, 0xffffffffLL) });
    // A length beyond the data is not by itself a reason for rejection: AcceptedBlobVariants
    // restores such a blob when its XML is complete. What makes this one fail is the text, which
    // lacks its last ten characters.
    cases.push_back ({ "length past data, cut XML",
                       makeBlob (validText.substr (0, validText.size() - 10), (juce::int64) validText.size() + 100,
                                 false) });
    cases.push_back ({ "not XML", makeBlob ("this is not a state at all") });
    cases.push_back ({ "foreign root", makeBlob (presetText ("<PARAM id=\"x\" value=\"1\"/>", "Other")) });
    cases.push_back ({ "nested too deep", makeBlob (deep) });
    cases.push_back ({ "document type with entities", makeBlob (entityBomb) });
    // Three bytes are fewer than the header has, so neither the magic nor the length can be read
    // in full.
    cases.push_back ({ "text only", juce::MemoryBlock ("VC2", 3) });
    // Each piece follows a well-formed PARAM that sets the input to -7. Applying children while
    // still parsing would therefore change the value before the error is reached; the text has to
    // be checked to its end first. The last reference names a number far above the highest Unicode
    // code point, 0x10FFFF.
    for (const char* inner : { "<?pi x?>text", "<EXTRA id=\"a\" value=\"&foo;\"/>", "&<PARAM id=\"x\" value=\"1\"/>;",
                               "<EXTRA id=\"a\" value=\"a & b\"/>", "<EXTRA id=\"a\" value=\"&#;\"/>",
                               "<EXTRA id=\"a\" value=\"&#x123456789;\"/>" })
        cases.push_back ({ "processing instruction or unknown reference",
                           makeBlob (presetText ("<PARAM id=\"" + Identifiers::input.toStdString() + "\" value=\"-7\"/>"
                                                 + std::string (inner))) });
    // The bytes are put in the middle of an attribute name, again after a well-formed PARAM, so
    // the whole text has to be checked and not just the values that are used.
    for (const char* bad : { "\xff\xff\xff\x05", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82" })
        cases.push_back ({ "invalid UTF-8",
                           makeBlob (presetText ("<PARAM id=\"" + Identifiers::input.toStdString() + "\" value=\"-7\"/>"
                                                 "<PARAM i" + std::string (bad) + "d=\"x\" value=\"1\"/>")) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Called on the processor directly, so the data reaches its restore code exactly as built
        // above.
        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (save(), before);
        EXPECT_EQ (value (Identifiers::input), 3.0f);
        // A rejected blob does not clear the undo history either.
        EXPECT_TRUE (processor.getUndoManager().canUndo());
    }
    // A null pointer has to be refused whatever the size says; the second call announces 100 bytes
    // that do not exist.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (save(), before);
}

TEST_F (StateTest, AcceptedBlobVariants)
{
    const auto input = Identifiers::input.toStdString();
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        float expected;
    };
    const auto text = presetText ("<PARAM id=\"" + input + "\" value=\"-7\"/>");
    // These deviations are tolerated: a root name in other letter case, a missing closing zero,
    // and a length greater than the data. With a length of 100000 the restore has to make do with
    // the bytes that are there.
    const Case cases[] = {
        { "plain", makeBlob (text), -7.0f },
        { "lower-case root", makeBlob (presetText ("<PARAM id=\"" + input + "\" value=\"4\"/>", "k307")), 4.0f },
        { "no trailing zero", makeBlob (presetText ("<PARAM id=\"" + input + "\" value=\"2\"/>"), -1, false), 2.0f },
        { "length past the data", makeBlob (presetText ("<PARAM id=\"" + input + "\" value=\"1\"/>"), 100000), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 9 differs from every expected result (-7, 4, 2 and 1), so a restore that did nothing
        // cannot pass.
        setValue (Identifiers::input, 9.0f);
        processor.setExtraValue (1, Identifiers::presetModifiedState, Identifiers::extraTag);
        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_FLOAT_EQ (value (Identifiers::input), c.expected);
        // The restored state replaces the stored settings and clears the undo history.
        EXPECT_EQ (processor.getExtraValue (Identifiers::presetModifiedState, Identifiers::extraTag).toString(),
                   "Invalid Tree!!");
        EXPECT_FALSE (processor.getUndoManager().canUndo());
        // Parameters missing from the blob keep a child of their own.
        auto xml = xmlOf (save());
        ASSERT_NE (xml, nullptr);
        // The blob names a single parameter, yet the next save has one child for each of them. The
        // equal count also shows that no EXTRA child is left over from before.
        EXPECT_EQ (xml->getNumChildElements(), processor.getParameters().size());
    }
}

TEST_F (StateTest, TextBeyondAsciiRoundTrips)
{
    // Holds characters of two, three and four bytes in UTF-8, so each multi-byte length passes
    // through the writer and the reader.
    const auto name = juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4rme \xe2\x99\xaa \xf0\x9f\x8e\x9b"));
    processor.setExtraValue (name, Identifiers::presetName, Identifiers::extraTag);
    const auto blob = save();

    HostLayer secondHost (juce::AudioProcessor::wrapperType_AAX);
    auto& second = dynamic_cast<PluginProcessor&> (secondHost.getProcessor());
    secondHost.restoreChunk (blob);
    EXPECT_EQ (second.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), name);
}

TEST_F (StateTest, EscapedCharactersRoundTrip)
{
    // Besides the five characters that XML reserves, this holds a tab, which a plain XML reader
    // turns into a space inside an attribute, and a control character that XML 1.0 does not allow
    // at all. Writer and reader have to agree on how both are written.
    const juce::String name ("a&b <c> \"d\" 'e' \t\x01");
    processor.setExtraValue (name, Identifiers::presetName, Identifiers::extraTag);
    const auto blob = save();

    HostLayer secondHost (juce::AudioProcessor::wrapperType_AAX);
    auto& second = dynamic_cast<PluginProcessor&> (secondHost.getProcessor());
    secondHost.restoreChunk (blob);
    // Settings are appended after the parameters, so the last 120 characters printed on failure
    // are where this one stands.
    EXPECT_EQ (second.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), name)
        << textOf (blob).substr (textOf (blob).size() - 120);

    // Decimal 65 is A, hexadecimal 42 is B and the named reference is an apostrophe, which
    // together give AB'.
    const auto decimal = makeBlob (presetText ("<EXTRA id=\"bv_k307_presetname\" value=\"&#65;&#x42;&apos;\"/>"));
    secondHost.restoreChunk (decimal);
    EXPECT_EQ (second.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), "AB'");
}

TEST_F (StateTest, ABSlotsChildNeverSurvivesSaveOrRestore)
{
    // Added straight to the live tree, so that leaving it out is up to the save.
    processor.getValueTreeState().state.appendChild (juce::ValueTree ("ABSlots"), nullptr);
    EXPECT_FALSE (contains (save(), "ABSlots"));

    const auto input = Identifiers::input.toStdString();
    // The child holds a nested root and comes before the parameter. The value 6 must still arrive,
    // so the restore has to step over this child and carry on with its siblings.
    const auto blob = makeBlob (presetText ("<ABSlots><K307/></ABSlots><PARAM id=\"" + input + "\" value=\"6\"/>"));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (value (Identifiers::input), 6.0f);
    EXPECT_FALSE (processor.getValueTreeState().state.getChildWithName ("ABSlots").isValid());
    EXPECT_FALSE (contains (save(), "ABSlots"));
}

TEST_F (StateTest, NonFiniteValuesRestoreAsDefaults)
{
    // Paired by index with the texts below; both arrays need the six entries the loop uses.
    const juce::String ids[] = { Identifiers::input, Identifiers::output, Identifiers::hiss, Identifiers::wow,
                                 Identifiers::flutter, Identifiers::bypass };
    // 1e400 looks like an ordinary number but exceeds the largest double, about 1.8e308, so a
    // plain conversion makes it infinite.
    const char* texts[] = { "nan", "inf", "-inf", "1e400", "NaN", "-nan" };

    std::string children;
    for (int i = 0; i < 6; ++i)
        children += "<PARAM id=\"" + ids[i].toStdString() + "\" value=\"" + texts[i] + "\"/>";
    children += "<PARAM id=\"" + Identifiers::delayFeedback.toStdString() + "\" value=\"12.5\"/>";
    // A later child bound to the same parameter carries the value that wins.
    children += "<EXTRA id=\"" + Identifiers::delayBlend.toStdString() + "\" value=\"inf\"/>";

    // Moves each parameter off its default first: to 1 where the default is 0, otherwise to 0.
    // Without this, a value that was ignored would look the same as one reset to the default.
    for (const auto& id : ids)
        setValue (id, defaultOf (id) == 0.0f ? 1.0f : 0.0f);
    setValue (Identifiers::delayBlend, 10.0f);

    const auto blob = makeBlob (presetText (children));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    for (const auto& id : ids)
        EXPECT_EQ (value (id), defaultOf (id)) << id;
    EXPECT_EQ (value (Identifiers::delayBlend), defaultOf (Identifiers::delayBlend));
    // One bad value must not spoil its neighbours: the finite 12.5 in the same blob is applied as
    // usual.
    EXPECT_FLOAT_EQ (value (Identifiers::delayFeedback), 12.5f);

    for (const auto& id : processor.parameterIds)
        EXPECT_TRUE (std::isfinite (value (id))) << id;
    EXPECT_FALSE (contains (save(), "value=\"inf"));
    EXPECT_FALSE (contains (save(), "value=\"-inf"));
    EXPECT_FALSE (contains (save(), "value=\"nan"));
}

TEST_F (StateTest, ExtraSettingTable)
{
    const auto& tag = Identifiers::extraTag;
    const auto& key = Identifiers::windowWidth;

    // Before any stored setting exists.
    EXPECT_EQ (processor.getExtraValue (key, tag).toString(), "Invalid Tree!!");
    // The marker text for a missing setting converts to 0, so a caller who reads an int cannot
    // tell a missing setting from a stored 0.
    EXPECT_EQ ((int) processor.getExtraValue (key, tag), 0);
    EXPECT_FALSE (PluginProcessor::treeHasExtraNode (processor.getValueTreeState().state));

    // A new key is appended after every child, "id" first and "value" second, through the undo manager.
    processor.getUndoManager().clearUndoHistory();
    processor.setExtraValue (784, key, tag);
    EXPECT_TRUE (processor.getUndoManager().canUndo());
    auto& state = processor.getValueTreeState().state;
    auto last = state.getChild (state.getNumChildren() - 1);
    EXPECT_EQ (last.getType().toString(), "EXTRA");
    ASSERT_EQ (last.getNumProperties(), 2);
    EXPECT_EQ (last.getPropertyName (0).toString(), "id");
    EXPECT_EQ (last.getPropertyName (1).toString(), "value");
    EXPECT_TRUE (contains (save(), "<EXTRA id=\"bv_k307_wwidth\" value=\"784\"/></K307>"));
    EXPECT_TRUE (PluginProcessor::treeHasExtraNode (state));

    // Letter case of the id and the tag does not matter: the child is updated, none added.
    const int children = state.getNumChildren();
    processor.setExtraValue (900, key.toUpperCase(), "extra");
    EXPECT_EQ (state.getNumChildren(), children);
    EXPECT_EQ ((int) processor.getExtraValue (key, tag), 900);
    EXPECT_EQ ((int) processor.getExtraValue (key.toUpperCase(), "EXTRA"), 900);
    // Reading needs a child whose type is exactly the tag before it compares without case.
    EXPECT_EQ (processor.getExtraValue (key, "Extra").toString(), "Invalid Tree!!");

    // A key that is not there, while others are.
    EXPECT_EQ (processor.getExtraValue (Identifiers::presetName, tag).toString(), "Invalid Tree!!");

    // Reading changes nothing.
    EXPECT_EQ (state.getNumChildren(), children);
}

TEST_F (StateTest, DuplicateExtraSettingsAreAllSetAndTheFirstIsRead)
{
    // The two ids differ in letter case only, so they count as the same key. The restore keeps
    // both children.
    const auto blob = makeBlob (presetText ("<EXTRA id=\"bv_k307_presetname\" value=\"first\"/>"
                                            "<EXTRA id=\"bv_k307_PRESETNAME\" value=\"second\"/>"));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (processor.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), "first");

    processor.setExtraValue ("both", Identifiers::presetName, Identifiers::extraTag);
    int found = 0;
    for (const auto& child : processor.getValueTreeState().state)
        if (child.getProperty ("id").toString().equalsIgnoreCase (Identifiers::presetName))
        {
            EXPECT_EQ (child.getProperty ("value").toString(), "both");
            ++found;
        }
    // Two means that the write updated both children: it neither merged them nor added a third.
    EXPECT_EQ (found, 2);
}

TEST_F (StateTest, ExtraChildCarryingAParameterIdBindsThatParameter)
{
    const auto hissDim = Identifiers::hissDim.toStdString();
    // The EXTRA child comes later and so wins over the PARAM with 0; its 2.0 is then limited to 1.
    const auto blob = makeBlob (presetText ("<PARAM id=\"" + hissDim + "\" value=\"0\"/><EXTRA id=\"" + hissDim
                                            + "\" value=\"2.0\"/>"));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (value (Identifiers::hissDim), 1.0f);
}

TEST_F (StateTest, StoredSettingsAndHostSaveRestoreFromTwoThreadsDoNotRace)
{
    // Stored before the blob is taken, so the name is present in every state that can be restored
    // below. That is why it can be checked at the end, whereas the window width may have been
    // dropped by a restore.
    processor.setExtraValue (1, Identifiers::presetName, Identifiers::extraTag);
    const auto blob = save();

    std::atomic<bool> stop { false };
    std::thread hostThread ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            // Even rounds restore the fixed blob, odd rounds what was saved a moment ago while the
            // other thread was writing, so such a state has to be restorable too.
            processor.setStateInformation (i % 2 == 0 ? blob.getData() : saved.getData(),
                                           (int) (i % 2 == 0 ? blob.getSize() : saved.getSize()));
        }
        stop = true;
    });

    int iterations = 0;
    // Runs until the host thread is done and at least 200 writes have been made. If that thread
    // ends after 50 writes, this loop still does the other 150.
    while (! stop || iterations < 200)
    {
        processor.setExtraValue (iterations, Identifiers::windowWidth, Identifiers::extraTag);
        (void) processor.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag);
        ++iterations;
        if (stop && iterations >= 200)
            break;
    }
    // Joined before the last checks, so that they read a state no other thread is changing.
    hostThread.join();

    EXPECT_TRUE (PluginProcessor::stateHasExtraNode (processor.getValueTreeState()));
    EXPECT_EQ (processor.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), "1");
}

TEST_F (StateTest, FuzzFindingsRestoreQuicklyAndChangeNothing)
{
    setValue (Identifiers::input, 3.0f);
    processor.setExtraValue (1, Identifiers::presetModifiedState, Identifiers::extraTag);
    const auto before = save();

    // Found by the fuzzer: three made the restore loop for ever, one overflowed JUCE's number conversion.
    // None is well-formed XML.
    for (const char* name : { "regression-hang-1", "regression-hang-2", "regression-hang-3",
                              "regression-value-digits-overflow" })
    {
        SCOPED_TRACE (name);
        const auto data = corpusSeed (name);
        // A seed that could not be loaded would be empty, be rejected at once and pass without
        // testing anything.
        ASSERT_GT (data.getSize(), 1000u);

        // A regression would never return: the deadline ends the test within seconds.
        const auto start = std::chrono::steady_clock::now();
        Deadline::runWithin (std::chrono::seconds (10), std::string ("restoring ") + name,
                             [&] { processor.setStateInformation (data.getData(), (int) data.getSize()); });
        // Two limits apply: the deadline catches a restore that does not return, while this one
        // fails a restore that returns but takes a second or more.
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 1.0);

        EXPECT_EQ (save(), before);
        for (const auto& id : processor.parameterIds)
            EXPECT_TRUE (std::isfinite (value (id))) << id;
    }
}

TEST_F (StateTest, WellFormedOverflowingValuesRestoreAsCheckedNumbers)
{
    const auto data = corpusSeed ("regression-value-digits-well-formed");
    ASSERT_FALSE (data.isEmpty());
    // Set to the opposite of its default, so that the check below can tell a reset from a value
    // left alone.
    setValue (Identifiers::modulationActive, defaultOf (Identifiers::modulationActive) == 0.0f ? 1.0f : 0.0f);
    setValue (Identifiers::hissDim, 1.0f);

    processor.setStateInformation (data.getData(), (int) data.getSize());

    // 90 digits and a 40-digit exponent: no number, so the default.
    EXPECT_EQ (value (Identifiers::modulationActive), defaultOf (Identifiers::modulationActive));
    // 18 is the upper end of the input's range.
    EXPECT_EQ (value (Identifiers::input), 18.0f);
    EXPECT_EQ (value (Identifiers::hissDim), defaultOf (Identifiers::hissDim));
    // The literal is split because a hexadecimal escape takes in every hex digit that follows:
    // written in one piece, "\x01b" would be the single character 0x1b.
    EXPECT_EQ (processor.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), "a\x01" "b\t");
    for (const auto& id : processor.parameterIds)
        EXPECT_TRUE (std::isfinite (value (id))) << id;
}

TEST_F (StateTest, ValueTextsReachTheParametersAsCheckedNumbers)
{
    const auto input = Identifiers::input;         // -18 to 18
    const auto lowPass = Identifiers::delayLowPass; // 500 to 21000
    const float inputBefore = 7.0f;
    const float lowPassBefore = 1234.5f;
    // The starting values must differ from the defaults, or falling back to the default could not
    // be told from changing nothing.
    ASSERT_NE (defaultOf (input), inputBefore);
    ASSERT_NE (defaultOf (lowPass), lowPassBefore);

    struct Case
    {
        std::string text;
        bool isDefault;
        float input;
        float lowPass;
    };
    // Numbers are limited to each parameter's range: 1e3 becomes 18 for the input but stays 1000
    // for the low-pass. 1e-400 is too small for a double and counts as 0, while 1e400 counts as no
    // number. So does a run of 100 sevens, although a double could hold its size. Hexadecimal,
    // empty text and a space on either side are refused too, as the whole text has to be a decimal
    // number. The zeros in those rows are not used.
    const Case cases[] = {
        { "0.5", false, 0.5f, 500.0f },
        { "-3", false, -3.0f, 500.0f },
        { "1e3", false, 18.0f, 1000.0f },
        { "1e-400", false, 0.0f, 500.0f },
        { "1e400", true, 0, 0 },
        { std::string (100, '7'), true, 0, 0 },
        { "5555555555555555555", false, 18.0f, 21000.0f },
        { "0x10", true, 0, 0 },
        { "nan", true, 0, 0 },
        { "inf", true, 0, 0 },
        { "", true, 0, 0 },
        { " 1", true, 0, 0 },
        { "1 ", true, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("\"" + c.text + "\"");
        setValue (input, inputBefore);
        setValue (lowPass, lowPassBefore);

        const auto blob = makeBlob (presetText ("<PARAM id=\"" + input.toStdString() + "\" value=\"" + c.text + "\"/>"
                                                "<PARAM id=\"" + lowPass.toStdString() + "\" value=\"" + c.text + "\"/>"));
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (value (input), c.isDefault ? defaultOf (input) : c.input);
        EXPECT_FLOAT_EQ (value (lowPass), c.isDefault ? defaultOf (lowPass) : c.lowPass);

        // The parameter tree found numbers, never the text.
        for (const auto& id : { input, lowPass })
        {
            // The restore has to replace the attribute's text with a double before the parameter
            // tree sees it, for refused texts as well, which then carry the default.
            const auto stored = processor.getValueTreeState().state.getChildWithProperty ("id", id).getProperty ("value");
            EXPECT_TRUE (stored.isDouble()) << id;
        }
    }
}

TEST_F (StateTest, SavedStatesWithEveryKindOfValueRestoreToTheSameBytes)
{
    // Every parameter at a value of its own, and settings holding every character the writer escapes.
    int index = 0;
    // Steps of 0.29 wrapped at 1 give 0.37, 0.66, 0.95, 0.24 and so on, which spreads the values
    // over the range.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (std::fmod (0.37f + 0.29f * (float) index++, 1.0f));

    juce::String controls;
    // Starts at 1 because a zero character would end the string.
    for (juce::juce_wchar c = 1; c < 32; ++c)
        controls += juce::String::charToString (c);
    // The last two code points are not allowed in XML 1.0, so like the control characters they
    // only survive if writer and reader treat them alike.
    const auto special = juce::String (juce::CharPointer_UTF8 ("&<>\"' \xc3\xa4\xe2\x99\xaa\xf0\x9f\x8e\x9b"))
                         + juce::String::charToString ((juce::juce_wchar) 0xfffe)
                         + juce::String::charToString ((juce::juce_wchar) 0xffff);
    processor.setExtraValue (controls, Identifiers::presetName, Identifiers::extraTag);
    processor.setExtraValue (special, Identifiers::version, Identifiers::extraTag);
    processor.setExtraValue (juce::String::repeatedString ("x", 5000), Identifiers::meterTheme, Identifiers::extraTag);
    processor.setExtraValue (784, Identifiers::windowWidth, Identifiers::extraTag);
    // 0.1 has no exact binary form, so equal bytes after a restore show that its text stays
    // stable.
    processor.setExtraValue (0.1, Identifiers::vuScrew, Identifiers::extraTag);
    const auto blob = save();

    HostLayer secondHost (juce::AudioProcessor::wrapperType_AAX);
    auto& second = dynamic_cast<PluginProcessor&> (secondHost.getProcessor());
    secondHost.restoreChunk (blob);
    EXPECT_EQ (bytesOf (secondHost.saveChunk()), bytesOf (blob));
    EXPECT_EQ (second.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), controls);
    EXPECT_EQ (second.getExtraValue (Identifiers::version, Identifiers::extraTag).toString(), special);
    for (const auto& id : processor.parameterIds)
        EXPECT_EQ (second.getValueTreeState().getRawParameterValue (id)->load(), value (id)) << id;

    // Restored over itself, too.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (bytesOf (save()), bytesOf (blob));
}

TEST_F (StateTest, OnOffValuesComeBackExactlyAndActAsTheSwitchTheyStandFor)
{
    // What the state holds for Bypass, what the parameter then holds and whether the plug-in is bypassed. A
    // state that holds 0 or 1 (every state saved before values in between were kept) loads as it always did.
    const auto bypass = Identifiers::bypass.toStdString();
    // Values between 0 and 1 are kept as they are, and the switch counts as on from 0.5 upwards:
    // 0.4999 is off, 0.5 is on. Values outside are limited first, so 2 is kept as 1 and -1 as 0.
    const struct
    {
        const char* stored;
        float kept;
        bool on;
    } cases[] = { { "0", 0.0f, false },      { "1", 1.0f, true },        { "0.0", 0.0f, false },
                  { "1.0", 1.0f, true },     { "0.397", 0.397f, false }, { "0.4999", 0.4999f, false },
                  { "0.5", 0.5f, true },     { "0.603", 0.603f, true },  { "2", 1.0f, true },
                  { "-1", 0.0f, false } };
    auto* parameter = processor.getValueTreeState().getParameter (Identifiers::bypass);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The starting points lie on both sides of 0.5. Going from 0.3 to 0.397 leaves the switch
        // off, yet the stored number has to change all the same.
        for (const float before : { 0.0f, 0.3f, 0.9f, 1.0f })
        {
            parameter->setValueNotifyingHost (before);
            const auto blob = makeBlob (presetText ("<PARAM id=\"" + bypass + "\" value=\"" + c.stored + "\"/>"));
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
            EXPECT_EQ (parameter->getValue(), c.kept) << "set to " << before << " before";
            // Two views of one parameter: getValue gives the number that was kept, params.bypass
            // only the switch position, 0 or 1.
            EXPECT_EQ (processor.params.bypass.load(), c.on ? 1.0f : 0.0f) << "set to " << before << " before";
            EXPECT_EQ (parameter->getCurrentValueAsText(), c.on ? "ON" : "OFF");

            // Saved again, it reads back as the same number.
            const auto saved = save();
            // Thrown to the other switch position between save and restore, so the number found
            // afterwards must come from the saved blob.
            parameter->setValueNotifyingHost (c.on ? 0.0f : 1.0f);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (parameter->getValue(), c.kept) << "set to " << before << " before";
        }
    }

    // A state saved with every switch at 0 or 1 loads and saves back byte for byte.
    for (auto* s : processor.switchParameters)
        s->setValueNotifyingHost (s->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    const auto old = save();
    HostLayer secondHost (juce::AudioProcessor::wrapperType_AAX);
    secondHost.restoreChunk (old);
    EXPECT_EQ (bytesOf (secondHost.saveChunk()), bytesOf (old));
}

TEST_F (StateTest, EveryParameterARestoredStateLacksIsSavedWithItsValue)
{
    // A state without some parameters (an older preset, say): the parameter tree sets each of them to its
    // default and adds a child for it, which gets a value only when the parameter changed. A parameter already
    // at its default, or an on/off parameter already at the switch its default stands for, still saves its
    // value.
    processor.getValueTreeState().getParameter (Identifiers::polarity)->setValueNotifyingHost (0.3f);
    setValue (Identifiers::flutter, 55.0f);
    // The returned blob is not used. The state has thus been saved once with these values before
    // the restore replaces it.
    save();
    const auto blob = makeBlob (presetText ("<PARAM id=\"" + Identifiers::input.toStdString() + "\" value=\"2.5\"/>"));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    auto xml = xmlOf (save());
    ASSERT_NE (xml, nullptr);
    for (const auto& id : processor.parameterIds)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        // Checked separately because getDoubleAttribute returns 0 for a missing attribute, which
        // would go unnoticed for a parameter whose value is 0.
        ASSERT_TRUE (child->hasAttribute ("value")) << id;
        auto* parameter = processor.getValueTreeState().getParameter (id);
        // A switch saves the number it keeps, 0.3 for the polarity, and not the position it stands
        // for. The other parameters save their value in their own units, as value() reads it.
        const auto expected = dynamic_cast<SwitchParameter*> (parameter) != nullptr ? parameter->getValue() : value (id);
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), expected) << id;
    }
    EXPECT_FLOAT_EQ (value (Identifiers::input), 2.5f);
    EXPECT_FLOAT_EQ (value (Identifiers::flutter), defaultOf (Identifiers::flutter));
    // 0.3 stands for off, the same position as the default, so the restore leaves the number
    // alone. The flutter at 55 was away from its default and is reset.
    EXPECT_FLOAT_EQ (processor.getValueTreeState().getParameter (Identifiers::polarity)->getValue(), 0.3f);
}
