#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The binary form of a saved state, shared by the host's project and the preset files: the four bytes
    "VC2!", a 32-bit little-endian length L of the XML text, the UTF-8 text on one line, a zero byte.

    Decoding follows the host's rules (more than 8 bytes, the magic number, L > 0, the text cut at the end of
    the data or at its first zero byte) and reads the text with XmlTextParser, within limits no state comes
    near: nesting, number of elements and attributes.
*/
class StateBlob
{
public:
    /** Deepest element nesting accepted; a state has its root and one level of children. */
    static constexpr int maximumNestingDepth = 64;

    /** The element held by the blob, or null when the data is no valid blob. */
    static std::unique_ptr<juce::XmlElement> decode (const void* data, int sizeInBytes);

    /** Writes the blob of an element into the destination, replacing its content. */
    static void encode (const juce::XmlElement& element, juce::MemoryBlock& destination);

private:
    StateBlob() = delete;
};
