#include "common/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr juce::uint32 magicNumber = 0x21324356;

bool startsWith (const char* text, size_t remaining, const char* prefix) noexcept
{
    const auto length = std::strlen (prefix);
    return remaining >= length && std::memcmp (text, prefix, length) == 0;
}

/** Index just past the end marker, or numBytes when the marker never comes. */
size_t skipPast (const char* text, size_t numBytes, size_t from, const char* marker) noexcept
{
    const auto length = std::strlen (marker);
    for (size_t i = from; i + length <= numBytes; ++i)
        if (std::memcmp (text + i, marker, length) == 0)
            return i + length;
    return numBytes;
}

bool containsIgnoringCase (const char* text, size_t numBytes, const char* word) noexcept
{
    const auto length = std::strlen (word);
    for (size_t i = 0; i + length <= numBytes; ++i)
    {
        size_t k = 0;
        while (k < length && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[i + k])
                                 == (juce::juce_wchar) (unsigned char) word[k])
            ++k;
        if (k == length)
            return true;
    }
    return false;
}
/** Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), up to the first zero byte. */
bool isValidUtf8 (const unsigned char* text, size_t numBytes) noexcept
{
    size_t i = 0;
    while (i < numBytes && text[i] != 0)
    {
        const auto lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint32 codePoint = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
            codePoint = lead & 0x1fu;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            codePoint = lead & 0x0fu;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            codePoint = lead & 0x07u;
        }
        else
        {
            return false;
        }

        if (i + (size_t) extra >= numBytes)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = text[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        static constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }
    return true;
}

/** True when every '&' starts one of the references the XML writer produces: a predefined entity or a
    decimal or hexadecimal character reference. */
bool hasOnlyPlainReferences (const char* text, size_t numBytes) noexcept
{
    for (size_t i = 0; i < numBytes && text[i] != 0; ++i)
    {
        if (text[i] != '&')
            continue;

        const auto remaining = numBytes - i - 1;
        const char* after = text + i + 1;
        if (startsWith (after, remaining, "amp;") || startsWith (after, remaining, "lt;")
            || startsWith (after, remaining, "gt;") || startsWith (after, remaining, "quot;")
            || startsWith (after, remaining, "apos;"))
            continue;

        if (remaining < 3 || after[0] != '#')
            return false;

        const bool hex = after[1] == 'x' || after[1] == 'X';
        size_t k = hex ? 2 : 1;
        const size_t firstDigit = k;
        while (k < remaining && k < firstDigit + 8
               && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) after[k]) >= 0
                       : (after[k] >= '0' && after[k] <= '9')))
            ++k;
        if (k == firstDigit || k >= remaining || after[k] != ';')
            return false;
    }
    return true;
}
} // namespace

bool StateBlob::isSafeToParse (const char* text, size_t numBytes, int maximumDepth)
{
    // The parser expands entities declared in a document type without bound, and takes an unknown entity's
    // name as text to parse again.
    if (containsIgnoringCase (text, numBytes, "<!DOCTYPE") || ! hasOnlyPlainReferences (text, numBytes))
        return false;

    // The parser descends recursively into nested elements; count every opening tag, so that the count is
    // never below the parser's own depth.
    int depth = 0;
    bool seenElement = false;
    size_t i = 0;
    while (i < numBytes && text[i] != 0)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const auto remaining = numBytes - i;
        if (startsWith (text + i, remaining, "<!--"))
        {
            i = skipPast (text, numBytes, i + 4, "-->");
            continue;
        }
        if (startsWith (text + i, remaining, "<![CDATA["))
        {
            i = skipPast (text, numBytes, i + 9, "]]>");
            continue;
        }
        if (startsWith (text + i, remaining, "<?"))
        {
            // Inside an element the parser loops forever on a processing instruction followed by text; a state
            // has none but the declaration before its root.
            if (seenElement)
                return false;
            i = skipPast (text, numBytes, i + 2, "?>");
            continue;
        }
        if (startsWith (text + i, remaining, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            i = skipPast (text, numBytes, i + 2, ">");
            continue;
        }

        seenElement = true;
        if (++depth > maximumDepth)
            return false;

        // Walk the tag to its end; quoted attribute values may hold '>' and "/>".
        ++i;
        char quote = 0;
        char previous = 0;
        while (i < numBytes && text[i] != 0)
        {
            const char c = text[i++];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                if (previous == '/')
                    --depth;
                break;
            }
            previous = c;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> StateBlob::decode (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto textBytes = (size_t) juce::jmin (sizeInBytes - 8, length);

    // The UTF-8 decoder may look a few bytes past a cut multi-byte sequence: give the text a terminator.
    juce::HeapBlock<char> text (textBytes + 4, true);
    std::memcpy (text.get(), bytes + 8, textBytes);

    // The parser steps through the text by characters and by bytes alike; invalid UTF-8 sends it past the end.
    if (! isValidUtf8 (reinterpret_cast<const unsigned char*> (text.get()), textBytes)
        || ! isSafeToParse (text.get(), textBytes, maximumNestingDepth))
        return {};

    const auto decoded = juce::String::fromUTF8 (text.get(), (int) textBytes);

    // The parser returns what it read so far when the text ends inside the root's start tag; a complete
    // document ends with the '>' of its root (or of a trailing comment).
    if (! decoded.trimEnd().endsWithChar ('>'))
        return {};

    return juce::parseXML (decoded);
}

void StateBlob::encode (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary (element, destination);
}
