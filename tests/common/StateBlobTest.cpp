/*
 * Checks the binary state format from both sides. The first test encodes an element tree full of
 * awkward characters and requires StateBlob::decode to agree with both JUCE's own parser and the
 * original tree. The second builds blobs by hand with makeBlob and varies the header and the end
 * of the text, to fix which irregular blobs still load.
 */
#include <gtest/gtest.h>

#include "common/StateBlob.h"
#include "support/StateBlobFixtures.h"

using namespace StateBlobFixtures;

namespace
{
/** Every character up to U+02FF, a few beyond, and the two that XML forbids but JUCE still writes. */
juce::StringArray valuesWithEveryCharacter()
{
    juce::StringArray values;
    juce::String run;
    // Starts at 1 because character 0 would end the string. The 767 characters make 19 runs of 40
    // and a rest of 7, which the add after the loop picks up.
    for (juce::juce_wchar c = 1; c < 0x300; ++c)
    {
        run += juce::String::charToString (c);
        if (run.length() == 40)
        {
            values.add (run);
            run.clear();
        }
    }
    values.add (run);
    for (const juce::juce_wchar c : { 0x7ff, 0x800, 0xd7ff, 0xe000, 0xfdd0, 0xfffd, 0xfffe, 0xffff, 0x10000, 0x10ffff })
        values.add ("<" + juce::String::charToString (c) + ">");
    values.add ({});
    // The value itself contains the characters "&amp;", so a reader that resolves references twice
    // would shorten it from 1000 characters to 200.
    values.add (juce::String::repeatedString ("&amp;", 200));
    return values;
}
} // namespace

TEST (StateBlobTest, TextsWrittenByJuceReadAsJuceReadsThem)
{
    juce::XmlElement root ("K307");
    int index = 0;
    for (const auto& value : valuesWithEveryCharacter())
    {
        // The tag is chosen before index is incremented on the next line, so key0 is a PARAM, key1
        // an EXTRA and so on.
        auto* child = root.createNewChildElement (index % 2 == 0 ? "PARAM" : "EXTRA");
        child->setAttribute ("id", "key" + juce::String (index++));
        child->setAttribute ("value", value);
    }
    root.createNewChildElement ("ABSlots")->createNewChildElement ("K307")->setAttribute ("value", 0.25);

    juce::MemoryBlock blob;
    StateBlob::encode (root, blob);

    const auto decoded = StateBlob::decode (blob.getData(), (int) blob.getSize());
    ASSERT_NE (decoded, nullptr);
    // The XML starts after an 8-byte header, and its length is taken from the header rather than
    // from the block size.
    const auto byJuce = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                                               (int) lengthFieldOf (blob)));
    ASSERT_NE (byJuce, nullptr);
    // Passing false makes the order of the attributes count as well.
    EXPECT_TRUE (decoded->isEquivalentTo (byJuce.get(), false));
    EXPECT_TRUE (decoded->isEquivalentTo (&root, false));
}

TEST (StateBlobTest, TextBoundaries)
{
    const auto text = presetText ("<EXTRA id=\"a\" value=\"1\"/>");
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool accepted;
    };
    // The length field may overshoot, here by 1000 bytes, but one byte too few cuts the root's end
    // tag and the blob is refused.
    const Case cases[] = {
        { "white space before the declaration", makeBlob (" \r\n\t" + text), true },
        { "length past the data", makeBlob (text, (juce::int64) text.size() + 1000), true },
        { "zero byte ends the text", makeBlob (text + std::string (1, '\0') + "junk"), true },
        { "zero byte inside the root", makeBlob (text.substr (0, text.size() - 3) + std::string (1, '\0') + "07>"),
          false },
        { "length shorter than the text", makeBlob (text, (juce::int64) text.size() - 1), false },
        { "other magic", [&] { auto b = makeBlob (text); static_cast<char*> (b.getData())[3] = 0; return b; }(),
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto xml = StateBlob::decode (c.data.getData(), (int) c.data.getSize());
        ASSERT_EQ (xml != nullptr, c.accepted);
        if (xml != nullptr)
        {
            // Looks at the child's value, so that a bare root without its content would not pass
            // as a successful load.
            EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("value"), "1");
        }
    }
}
