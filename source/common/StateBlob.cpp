#include "common/StateBlob.h"

#include "common/XmlTextParser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace
{
constexpr juce::uint32 magicNumber = 0x21324356;

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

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

    // A length past the data takes the trailing zero into the text: the text ends at its first zero byte.
    const char* text = bytes + 8;
    auto textBytes = (size_t) juce::jmin (sizeInBytes - 8, length);
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, textBytes)))
        textBytes = (size_t) (zero - text);

    // White space before the declaration was always accepted.
    while (textBytes > 0 && isSpace (*text))
    {
        ++text;
        --textBytes;
    }

    XmlTextParser::Limits limits;
    limits.maximumDepth = maximumNestingDepth;
    return XmlTextParser::parse (text, textBytes, limits);
}

void StateBlob::encode (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary (element, destination);
}
