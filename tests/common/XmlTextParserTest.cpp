/*
 * Defines which XML texts XmlTextParser accepts, what tree it builds from them and how much work
 * it may be made to do. The tests go through the parse helper, which hands over a string with its
 * size and, unless told otherwise, the default limits. Refusal shows as a null pointer, so the
 * tables of accepted and refused documents differ mainly in that one check. The remaining tests
 * generate texts with nested and elementWithAttributes to probe the limits and the running time.
 */
#include <gtest/gtest.h>

#include "common/XmlTextParser.h"

#include <chrono>
#include <string>

namespace
{
// The size is passed explicitly, so the parser gets the whole string and need not look for a
// terminating zero.
std::unique_ptr<juce::XmlElement> parse (const std::string& text, XmlTextParser::Limits limits = {})
{
    return XmlTextParser::parse (text.data(), text.size(), limits);
}

// The space at the end matches what JUCE's single-line writer puts between declaration and root,
// as the write-back test shows.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

// Names run on from firstName: count 2 with firstName 200 gives a200 and a201. Callers can
// therefore make many elements without repeating a name.
std::string elementWithAttributes (int count, int firstName = 0)
{
    std::string text = "<e";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (firstName + i) + "=\"\"";
    return text + "/>";
}

// The result is thrown away, so a text that is refused is timed just like one that is accepted.
double secondsToParse (const std::string& text)
{
    const auto start = std::chrono::steady_clock::now();
    (void) parse (text);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (XmlTextParserTest, BuildsTheElementTreeInDocumentOrder)
{
    const auto xml = parse (declaration + "<K307><PARAM id=\"a\" value=\"1.5\"/><!-- note --><EXTRA value=\"x\" id=\"b\">"
                                          "<![CDATA[<raw>]]></EXTRA>text &amp; more<PARAM/></K307>  <!-- after -->\n");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "K307");
    ASSERT_EQ (xml->getNumChildElements(), 3);

    const auto* first = xml->getChildElement (0);
    EXPECT_EQ (first->getTagName(), "PARAM");
    ASSERT_EQ (first->getNumAttributes(), 2);
    EXPECT_EQ (first->getAttributeName (0), "id");
    EXPECT_EQ (first->getAttributeValue (1), "1.5");

    // Attributes keep the order of the text: the option code reads them by position.
    const auto* second = xml->getChildElement (1);
    EXPECT_EQ (second->getAttributeName (0), "value");
    EXPECT_EQ (second->getAttributeName (1), "id");
    // Texts, comments and CDATA are left out.
    EXPECT_EQ (second->getNumChildElements(), 0);
    // The text "text & more" stands between EXTRA and this PARAM, so index 2 also proves that it
    // left no child behind.
    EXPECT_EQ (xml->getChildElement (2)->getTagName(), "PARAM");
}

TEST (XmlTextParserTest, ElementsAfterTextWriteBackSafely)
{
    // JUCE's single-line writer fails on an element with long attributes after a text element.
    const auto xml = parse ("<K307>text<EXTRA id=\"" + std::string (100, 'a') + "\" value=\"" + std::string (100, 'b')
                            + "\"><c/></EXTRA></K307>");
    ASSERT_NE (xml, nullptr);
    juce::MemoryOutputStream out;
    xml->writeTo (out, juce::XmlElement::TextFormat().singleLine());
    // The text in front of EXTRA is gone from the output, which is what keeps the writer away from
    // the failing case.
    EXPECT_EQ (out.toString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <K307><EXTRA id=\"" + juce::String (std::string (100, 'a'))
                                   + "\" value=\"" + juce::String (std::string (100, 'b')) + "\"><c/></EXTRA></K307>");
}

TEST (XmlTextParserTest, AcceptedDocuments)
{
    struct Case
    {
        const char* name;
        std::string text;
        juce::String expectedValue;
    };
    // Expected values are built from code points to be independent of the parser: &#64976; is
    // U+FDD0, and the bytes ef b7 ad are U+FDED. The literal "a\x01" ends before the b because a
    // hex escape would otherwise take b as another digit.
    const Case cases[] = {
        { "no declaration", "<K307 v=\"1\"/>", "1" },
        { "byte order mark", "\xef\xbb\xbf<K307 v=\"1\"/>", "1" },
        { "instruction before the root", "<?xml version=\"1.0\"?><?style x?><K307 v=\"1\"/>", "1" },
        { "text is UTF-8 whatever the declaration says",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><K307 v=\"W\xc3\xa4rme\"/>",
          juce::String (juce::CharPointer_UTF8 ("W\xc3\xa4rme")) },
        { "references", "<K307 v=\"&#65;&#x42;&lt;&gt;&amp;&quot;&apos;\"/>", "AB<>&\"'" },
        { "characters beyond the basic plane", "<K307 v=\"&#128512;\"/>",
          juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80")) },
        // JUCE writes control characters as references, which XML itself forbids.
        { "control characters as JUCE writes them", "<K307 v=\"a&#1;b&#9;&#31;&#x8;&#65535;\"/>",
          juce::String ("a\x01" "b\t\x1f\x08") + juce::String::charToString ((juce::juce_wchar) 0xffff) },
        { "noncharacters stay as they are", "<K307 v=\"&#64976;\xef\xb7\xad\"/>",
          juce::String::charToString ((juce::juce_wchar) 0xfdd0) + juce::String::charToString ((juce::juce_wchar) 0xfded) },
        { "noncharacters beside control characters", "<K307 v=\"&#64976;&#1;\xef\xb7\xad\xf4\x80\x80\x80\"/>",
          juce::String::charToString ((juce::juce_wchar) 0xfdd0) + "\x01" + juce::String::charToString ((juce::juce_wchar) 0xfded)
              + juce::String::charToString ((juce::juce_wchar) 0x100000) },
        { "literal white space in a value is a space", "<K307 v=\"a\tb\"/>", "a b" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto xml = parse (c.text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("v"), c.expectedValue);
    }
}

TEST (XmlTextParserTest, RefusedDocuments)
{
    // Fully expanded, c would be 8 * 10 * 10 = 800 characters. That is small, so the row tests the
    // refusal of declared entities and not a size limit.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE K307 [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                               "<K307 v=\"&c;\"/>";
    // The malformed UTF-8 rows each break one rule: c0 af is a two-byte form of "/", ed a0 80
    // encodes the surrogate D800, f4 90 80 80 is 110000 hex, one past the last code point, and e2
    // 82 lacks its third byte. Instructions are refused inside and after the root although they
    // are accepted before it. White space before the declaration is refused here, while
    // StateBlob::decode accepts it.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "white space only", "   " },
        { "no XML", "this is not a state" },
        { "cut inside the start tag", declaration + "<K307" },
        { "cut after the start tag", declaration + "<K307>" },
        { "cut inside a child", declaration + "<K307><PARAM id=\"x\" value=\"1\"" },
        { "cut before the end tag", declaration + "<K307><PARAM id=\"x\" value=\"1\"/>" },
        { "cut inside the end tag", declaration + "<K307></K30" },
        { "mismatched end tag", "<K307></K308>" },
        { "two roots", "<K307/><K307/>" },
        { "text after the root", "<K307/>x" },
        { "document type", "<!DOCTYPE K307><K307/>" },
        { "entity expansion", laughs },
        { "external entity", "<!DOCTYPE K307 [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><K307 v=\"&e;\"/>" },
        { "unknown entity", "<K307 v=\"&foo;\"/>" },
        { "bare ampersand", "<K307 v=\"a & b\"/>" },
        { "empty character reference", "<K307 v=\"&#;\"/>" },
        { "reference to character 0", "<K307 v=\"&#0;\"/>" },
        { "reference to a surrogate", "<K307 v=\"&#xD800;\"/>" },
        { "reference beyond Unicode", "<K307 v=\"&#x123456789;\"/>" },
        { "raw control character", "<K307 v=\"a\x01\"/>" },
        { "instruction inside the root", "<K307><?pi x?>text</K307>" },
        { "instruction after the root", "<K307/><?pi x?>" },
        { "duplicate attribute", "<K307 v=\"1\" v=\"2\"/>" },
        { "unquoted attribute", "<K307><PARAM id=Jbv value=\"1\"/></K307>" },
        { "less-than in a value", "<K307 v=\"<\"/>" },
        { "invalid UTF-8", "<K307 v=\"\xff\xff\"/>" },
        { "overlong UTF-8", "<K307 v=\"\xc0\xaf\"/>" },
        { "UTF-8 surrogate", "<K307 v=\"\xed\xa0\x80\"/>" },
        { "UTF-8 beyond Unicode", "<K307 v=\"\xf4\x90\x80\x80\"/>" },
        { "cut UTF-8 sequence", "<K307 v=\"\xe2\x82\"/>" },
        { "name starting with a digit", "<K307><1a/></K307>" },
        { "space before the declaration", " <?xml version=\"1.0\"?><K307/>" },
    };
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (parse (text), nullptr);
    }
    EXPECT_EQ (XmlTextParser::parse (nullptr, 10, {}), nullptr);

    // A control character in a text that holds a character of every block the parser could pass it as.
    std::string everyBlock = "<K307 v=\"&#1;&#xfdd0;";
    // Each reference lands in a different run of 32 code points, from U+10001D in steps of 32.
    // With U+FDD0 above, that occupies 16 blocks and leaves none for the control character.
    for (int block = 0; block < 15; ++block)
        everyBlock += "&#" + std::to_string (0x100000 + 32 * block + 29) + ";";
    EXPECT_EQ (parse (everyBlock + "\"/>"), nullptr);
    // Each reference is 10 characters long, such as &#1048605;, so this removes exactly the last
    // one. One block is then free and the same control character is accepted.
    EXPECT_NE (parse (everyBlock.substr (0, everyBlock.size() - 10) + "\"/>"), nullptr);
}

TEST (XmlTextParserTest, LimitsOfNestingElementsAndAttributes)
{
    // The bounds are taken from the defaults, so the test follows when a limit is changed.
    const XmlTextParser::Limits limits;

    EXPECT_NE (parse (nested (limits.maximumDepth)), nullptr);
    EXPECT_EQ (parse (nested (limits.maximumDepth + 1)), nullptr);
    // Far beyond the limit: the parser has to give up with a null result instead of exhausting the
    // stack.
    EXPECT_EQ (parse (nested (20000)), nullptr);

    EXPECT_NE (parse (elementWithAttributes (limits.maximumAttributesPerElement)), nullptr);
    EXPECT_EQ (parse (elementWithAttributes (limits.maximumAttributesPerElement + 1)), nullptr);

    // The root and its children with one attribute each count two nodes per child.
    auto children = [] (int count)
    {
        std::string text = "<K307>";
        for (int i = 0; i < count; ++i)
            text += "<c a=\"1\"/>";
        return text + "</K307>";
    };
    // The root takes one node and each child two. With a limit of 101, 50 children fill it exactly
    // (1 + 2 * 50) and 51 need 103; an even limit of 100 leaves one node unused at 49.
    const int fitting = (limits.maximumNodes - 1) / 2;
    const auto xml = parse (children (fitting));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), fitting);
    EXPECT_EQ (parse (children (fitting + 1)), nullptr);
}

TEST (XmlTextParserTest, WorkStaysBoundedForLargeTexts)
{
    // A megabyte of the shapes that make element trees costly: empty children, distinct attribute names
    // (each one becomes a pooled identifier), long values and deep nesting.
    const size_t size = 1024 * 1024;
    std::string children = "<K307>";
    while (children.size() < size)
        children += "<c/>";
    children += "</K307>";

    std::string names = "<K307>";
    // i moves on by the 200 names each element uses, so the second element starts at a200 and no
    // name occurs twice in the whole text.
    for (int i = 0; names.size() < size; i += 200)
        names += elementWithAttributes (200, i);
    names += "</K307>";

    std::string longValue = "<K307 v=\"" + std::string (size, 'x') + "\"/>";

    // About 350,000 start tags and no end tag. The text cannot be accepted; what counts is how
    // soon the parser stops.
    std::string deep;
    while (deep.size() < size)
        deep += "<e>";

    // Only the first 40 characters go into the failure message, which would otherwise print a
    // megabyte.
    for (const std::string* text : { &children, &names, &longValue, &deep })
        EXPECT_LT (secondsToParse (*text), 1.0) << text->substr (0, 40);
}
