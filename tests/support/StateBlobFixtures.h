#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Builders of host state blobs for tests: "VC2!", a little-endian length, the text, a zero byte. */
namespace StateBlobFixtures
{
/** A blob around the text; a length field other than the text's size can be given. */
inline juce::MemoryBlock makeBlob (const std::string& text, juce::int64 lengthField = -1, bool trailingZero = true)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) (lengthField < 0 ? (juce::int64) text.size() : lengthField));
    out.write (text.data(), text.size());
    if (trailingZero)
        out.writeByte (0);
    return out.getMemoryBlock();
}

/** The text of a blob without header and trailing zero. */
inline std::string textOf (const juce::MemoryBlock& blob)
{
    if (blob.getSize() < 9)
        return {};
    return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

inline juce::uint32 lengthFieldOf (const juce::MemoryBlock& blob)
{
    return blob.getSize() < 8 ? 0u : juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4);
}

inline bool writeBytes (const juce::File& file, const juce::MemoryBlock& data)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (data.getData(), data.getSize());
}

/** The bytes as a string, for comparisons that may involve empty blocks. */
inline std::string bytesOf (const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

inline juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** A preset text with a "K307" root, the given children (XML) and nothing else. */
inline std::string presetText (const std::string& children, const std::string& root = "K307")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}
} // namespace StateBlobFixtures
