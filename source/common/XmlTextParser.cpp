#include "common/XmlTextParser.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
//==============================================================================
// Characters XML forbids even as references pass the parser as stand-ins, and are put back in attribute
// values and texts. The stand-ins are a block of characters that the text itself uses nowhere: the
// noncharacters from U+FDD0, or else a block of private-use characters.

constexpr int numStandIns = 30;
constexpr int numStandInBlocks = 16;

juce::uint32 startOfStandInBlock (int block) noexcept
{
    return block == 0 ? 0xfdd0u : 0x100000u + 32u * (juce::uint32) (block - 1);
}

/** The stand-in index of a character XML forbids but JUCE writes as a reference, or -1. */
int standInIndexOf (juce::uint32 c) noexcept
{
    if (c >= 1 && c <= 8)
        return (int) c - 1;
    if (c == 11 || c == 12)
        return (int) c - 3;
    if (c >= 14 && c <= 31)
        return (int) c - 4;
    if (c == 0xfffe || c == 0xffff)
        return (int) (c - 0xfffe) + 28;
    return -1;
}

juce::uint32 characterOfStandIn (int index) noexcept
{
    if (index < 8)
        return (juce::uint32) index + 1;
    if (index < 10)
        return (juce::uint32) index + 3;
    if (index < 28)
        return (juce::uint32) index + 4;
    return 0xfffeu + (juce::uint32) (index - 28);
}

void appendUtf8 (std::string& out, juce::uint32 c)
{
    char bytes[4];
    const auto length = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) c);
    juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) c);
    out.append (bytes, length);
}

/** Decodes the UTF-8 sequence at text[i]; returns its length, 0 when it is none. */
size_t characterAt (const char* text, size_t numBytes, size_t i, juce::uint32& character) noexcept
{
    const auto lead = (unsigned char) text[i];
    if (lead < 0x80)
    {
        character = lead;
        return 1;
    }

    const int extra = lead >= 0xf8 ? -1 : lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;
    if (extra < 0 || i + (size_t) extra >= numBytes)
        return 0;

    juce::uint32 c = lead & (0x3fu >> extra);
    for (int k = 1; k <= extra; ++k)
    {
        const auto next = (unsigned char) text[i + (size_t) k];
        if ((next & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3fu);
    }
    character = c;
    return (size_t) extra + 1;
}

/** Parses a character reference "&#N;" or "&#xH;" at text[i]; returns its length (0 when there is none) and
    the character. References with absurdly many digits are left to the parser to refuse. */
size_t characterReferenceAt (const char* text, size_t numBytes, size_t i, juce::uint32& character) noexcept
{
    if (i + 3 >= numBytes || text[i] != '&' || text[i + 1] != '#')
        return 0;

    size_t k = i + 2;
    const bool hex = text[k] == 'x';
    if (hex)
        ++k;

    const size_t firstDigit = k;
    juce::uint32 value = 0;
    while (k < numBytes && k < firstDigit + 8)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[k])
                               : (text[k] >= '0' && text[k] <= '9' ? text[k] - '0' : -1);
        if (digit < 0)
            break;
        value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
        ++k;
    }
    if (k == firstDigit || k >= numBytes || text[k] != ';')
        return 0;

    character = value;
    return k + 1 - i;
}

bool hasForbiddenReference (const char* text, size_t numBytes) noexcept
{
    for (size_t i = 0; i < numBytes; ++i)
    {
        juce::uint32 character = 0;
        if (text[i] == '&' && characterReferenceAt (text, numBytes, i, character) > 0
            && standInIndexOf (character) >= 0)
            return true;
    }
    return false;
}

/** The first block of stand-ins of which the text holds no character, written out or as a reference;
    -1 when it holds one of every block. */
int unusedStandInBlock (const char* text, size_t numBytes) noexcept
{
    juce::uint32 used = 0;
    for (size_t i = 0; i < numBytes;)
    {
        juce::uint32 c = 0;
        auto length = characterReferenceAt (text, numBytes, i, c);
        if (length == 0)
            length = characterAt (text, numBytes, i, c);
        if (length == 0)
        {
            ++i;
            continue;
        }
        i += length;

        if (c >= startOfStandInBlock (0))
            for (int block = 0; block < numStandInBlocks; ++block)
                if (c - startOfStandInBlock (block) < (juce::uint32) numStandIns)
                    used |= 1u << block;
    }

    for (int block = 0; block < numStandInBlocks; ++block)
        if ((used & (1u << block)) == 0)
            return block;
    return -1;
}

/** The text with every reference to a forbidden character replaced by its stand-in. */
std::string withStandIns (const char* text, size_t numBytes, juce::uint32 firstStandIn)
{
    std::string out;
    out.reserve (numBytes);
    for (size_t i = 0; i < numBytes; ++i)
    {
        juce::uint32 character = 0;
        const auto length = characterReferenceAt (text, numBytes, i, character);
        const int index = length > 0 ? standInIndexOf (character) : -1;
        if (index < 0)
        {
            out += text[i];
            continue;
        }
        appendUtf8 (out, firstStandIn + (juce::uint32) index);
        i += length - 1;
    }
    return out;
}

/** Puts back the characters that stand-ins replaced, in text the parser produced (valid UTF-8). */
std::string withoutStandIns (const char* text, size_t numBytes, juce::uint32 firstStandIn)
{
    std::string out;
    out.reserve (numBytes);
    for (size_t i = 0; i < numBytes;)
    {
        juce::uint32 c = 0;
        const auto length = juce::jmax ((size_t) 1, characterAt (text, numBytes, i, c));
        if (c - firstStandIn < (juce::uint32) numStandIns)
            appendUtf8 (out, characterOfStandIn ((int) (c - firstStandIn)));
        else
            out.append (text + i, length);
        i += length;
    }
    return out;
}

//==============================================================================
/** Builds the element tree from expat's events. Children are collected per open element and linked when
    it closes, so that building stays linear in the number of elements.

    Text between elements is no part of a state and is left out: the value tree ignores it, and JUCE's
    single-line writer dereferences a null line break when an element with long attributes follows a text
    element, so a preset file written back with its text could crash. */
class TreeBuilder
{
public:
    /** firstStandIn: the first stand-in of the text, 0 when it has none. */
    TreeBuilder (XML_Parser p, const XmlTextParser::Limits& l, juce::uint32 standIns)
        : parser (p), limits (l), firstStandIn (standIns)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &TreeBuilder::startElement, &TreeBuilder::endElement);
        XML_SetProcessingInstructionHandler (parser, &TreeBuilder::processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, &TreeBuilder::startDoctype);
        XML_SetEntityDeclHandler (parser, &TreeBuilder::entityDeclaration);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    std::unique_ptr<juce::XmlElement> takeRoot() { return failed ? nullptr : std::move (root); }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    juce::String textOf (const char* utf8, size_t numBytes) const
    {
        if (firstStandIn == 0)
            return juce::String::fromUTF8 (utf8, (int) numBytes);
        const auto restored = withoutStandIns (utf8, numBytes, firstStandIn);
        return juce::String::fromUTF8 (restored.data(), (int) restored.size());
    }

    bool countNodes (int count)
    {
        if (count > limits.maximumNodes - numNodes)
            return false;
        numNodes += count;
        return true;
    }

    void fail()
    {
        failed = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void onStart (const XML_Char* name, const XML_Char** attributes)
    {
        if (root != nullptr || (int) open.size() >= limits.maximumDepth)
            return fail();

        int numAttributes = 0;
        while (attributes[2 * numAttributes] != nullptr)
            ++numAttributes;
        if (numAttributes > limits.maximumAttributesPerElement || ! countNodes (1 + numAttributes))
            return fail();

        // Names as XmlElement takes them (expat's rules are no wider, so this only guards the assumption).
        const auto tag = juce::String::fromUTF8 (name);
        if (! juce::XmlElement::isValidXmlName (tag))
            return fail();

        auto element = std::make_unique<juce::XmlElement> (tag);
        for (int i = 0; i < numAttributes; ++i)
        {
            const auto attributeName = juce::String::fromUTF8 (attributes[2 * i]);
            if (! juce::XmlElement::isValidXmlName (attributeName))
                return fail();
            const auto* value = attributes[2 * i + 1];
            element->setAttribute (juce::Identifier (attributeName), textOf (value, std::strlen (value)));
        }
        open.push_back ({ std::move (element), {} });
    }

    void onEnd()
    {
        if (open.empty())
            return fail();

        auto closing = std::move (open.back());
        open.pop_back();
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement (child->release());

        if (open.empty())
            root = std::move (closing.element);
        else
            open.back().children.push_back (std::move (closing.element));
    }

    template <typename Function>
    static void guarded (void* userData, Function&& function)
    {
        auto& builder = *static_cast<TreeBuilder*> (userData);
        if (builder.failed)
            return;
        try
        {
            function (builder);
        }
        catch (...)
        {
            builder.fail();
        }
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        guarded (userData, [&] (TreeBuilder& b) { b.onStart (name, attributes); });
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        guarded (userData, [] (TreeBuilder& b) { b.onEnd(); });
    }

    /** A state holds no processing instruction but its declaration; one once the root has begun was never
        accepted and still is not. */
    static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        guarded (userData, [] (TreeBuilder& b)
        {
            if (b.root != nullptr || ! b.open.empty())
                b.fail();
        });
    }

    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        guarded (userData, [] (TreeBuilder& b) { b.fail(); });
    }

    static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        guarded (userData, [] (TreeBuilder& b) { b.fail(); });
    }

    XML_Parser parser;
    const XmlTextParser::Limits limits;
    const juce::uint32 firstStandIn;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    int numNodes = 0;
    bool failed = false;
};

struct ParserDeleter
{
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};
} // namespace

std::unique_ptr<juce::XmlElement> XmlTextParser::parse (const char* text, size_t numBytes, const Limits& limits)
{
    if (text == nullptr || numBytes == 0 || numBytes > (size_t) INT_MAX)
        return {};

    std::string substituted;
    juce::uint32 firstStandIn = 0;
    if (hasForbiddenReference (text, numBytes))
    {
        const int block = unusedStandInBlock (text, numBytes);
        if (block < 0)
            return {};
        firstStandIn = startOfStandInBlock (block);
        substituted = withStandIns (text, numBytes, firstStandIn);
        text = substituted.data();
        numBytes = substituted.size();
    }

    // The encoding given here overrides the document's own declaration.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get(), limits, firstStandIn);
    if (XML_Parse (parser.get(), text, (int) numBytes, XML_TRUE) != XML_STATUS_OK)
        return {};

    return builder.takeRoot();
}
